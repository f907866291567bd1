// The records that travel between the page and the backend, spelled as they are on the wire.
// Optional members the backend writes as null are `T | null`; members a sender may leave out are
// optional (`?`). The UI builds these as plain JSON-shaped objects and never reorders their keys.
// The enumerations' wire names come from the backend's contract, and so do the kinds of the two
// tagged records.
import type {
  ConflictPolicy,
  NamingKind,
  OutputFormat,
  ResizeFilter,
  ResizeModeKind,
  Rotation,
  WatermarkPosition,
} from "./contract";
import type { Same } from "./type-checks";

export type { ConflictPolicy, NamingKind, OutputFormat, ResizeFilter, ResizeModeKind, Rotation, WatermarkPosition };

/** A tagged record: one variant per kind, `kind` first, then the kind's own members. */
type Tagged<Kinds extends string, Members extends Record<Kinds, object>> = {
  [K in Kinds]: { kind: K } & Members[K];
}[Kinds];

type Pixels = { px: number };
type Box = { width: number; height: number };
/** The members of each resize mode, by kind. */
interface ResizeModeMembers {
  width: Pixels;
  height: Pixels;
  "longest-edge": Pixels;
  "shortest-edge": Pixels;
  scale: { factor: number };
  exact: Box;
  fit: Box;
  fill: Box;
}
const modeKindsMatch: Same<keyof ResizeModeMembers, ResizeModeKind> = true;
void modeKindsMatch;

export type ResizeMode = Tagged<ResizeModeKind, ResizeModeMembers>;

export interface ResizeOptions {
  mode: ResizeMode;
  filter?: ResizeFilter;
  no_upscale?: boolean;
}

export interface SaveOptions {
  format?: OutputFormat | null;
  quality?: number | null;
  png_compression?: number | null;
  target_size_kb?: number | null;
}

export interface ColorAdjust {
  brightness?: number;
  contrast?: number;
  saturation?: number;
  sharpen?: number;
}

/** Red, green and blue bytes. */
export type Rgb = [number, number, number];

export interface TextWatermark {
  text: string;
  font_size_pct: number;
  position: WatermarkPosition;
  opacity: number;
  padding: number;
  color?: Rgb | null;
  shadow?: boolean | null;
  tile?: boolean | null;
}

export interface ImageWatermark {
  path: string;
  scale_pct: number;
  position: WatermarkPosition;
  opacity: number;
  padding: number;
}

export interface Effects {
  color?: ColorAdjust | null;
  round_radius?: number | null;
  text_watermark?: TextWatermark | null;
  image_watermark?: ImageWatermark | null;
}

export interface PipelineOptions {
  resize: ResizeOptions;
  effects?: Effects | null;
  save?: SaveOptions | null;
  auto_orient?: boolean | null;
  rotate?: Rotation | null;
}

/** The members of each naming mode, by kind. */
interface NamingModeMembers {
  "keep-original": object;
  suffix: object;
  numbered: { prefix: string; start: number; padding: number };
}
const namingKindsMatch: Same<keyof NamingModeMembers, NamingKind> = true;
void namingKindsMatch;

export type NamingMode = Tagged<NamingKind, NamingModeMembers>;

/** The one argument of `resize_batch`: the batch's own members, then the pipeline's. */
export interface BatchInput {
  files: string[];
  output_dir: string | null;
  suffix: string | null;
  naming: NamingMode;
  conflict: ConflictPolicy;
  resize: ResizeOptions;
  effects?: Effects | null;
  save?: SaveOptions | null;
  auto_orient?: boolean | null;
  rotate?: Rotation | null;
}

export interface Preset {
  name: string;
  description: string | null;
  resize: ResizeOptions;
  effects?: Effects | null;
  save?: SaveOptions | null;
}

export interface FileInfo {
  path: string;
  name: string;
  size_bytes: number;
  width: number | null;
  height: number | null;
}

export interface ResizeStats {
  input_bytes: number;
  output_bytes: number;
  output_path: string;
  elapsed_ms: number;
}

/** "skipped" ends an item whose output name was taken while it ran, under the skip policy. */
export type BatchItemStatus = "running" | "done" | "failed" | "skipped";

export interface BatchItemEvent {
  path: string;
  index: number;
  total: number;
  status: BatchItemStatus;
  input_bytes?: number;
  output_bytes?: number;
  output_path?: string;
  error?: string;
}

export interface BatchProgress {
  done: number;
  total: number;
  current: string;
}

export interface BatchSummary {
  processed: number;
  failed: number;
  skipped: number;
  elapsed_ms: number;
  /** Pairs of input path and error text. */
  errors: [string, string][];
}

export interface CliStatus {
  installed: string[];
  bin_dir: string;
  on_path: boolean;
}

export interface AppDirs {
  config_dir: string;
  presets_dir: string;
  log_dir: string;
}

export interface PingReply {
  version: string;
  greeting: string;
}

/** A listed file's state in the UI. */
export type FileStatus = "idle" | "queued" | "running" | "done" | "failed";

/** A batch's progress as the window shows it; `current` is null until the first item reports. */
export interface PhaseProgress {
  done: number;
  total: number;
  current: string | null;
}

/** What the window is doing: nothing, scanning folders, running a batch, or showing its summary. */
export type BatchPhase =
  { kind: "idle" } | { kind: "scanning" } | { kind: "running"; progress: PhaseProgress } | { kind: "done"; report: BatchSummary };

/** What a conversion left for a file in the list: its output after a success, or the error text. */
export interface FileResult {
  output_bytes?: number;
  output_path?: string;
  elapsed_ms?: number;
  error?: string;
}
