// The records that travel between the page and the backend, spelled as they are on the wire.
// Optional members the backend writes as null are `T | null`; members a sender may leave out are
// optional (`?`). The UI builds these as plain JSON-shaped objects and never reorders their keys.
import type { OutputFormat } from "./contract";

export type { OutputFormat };

export type ResizeFilter = "nearest" | "bilinear" | "hamming" | "catmull-rom" | "mitchell" | "lanczos3";

export type ResizeMode =
  | { kind: "width"; px: number }
  | { kind: "height"; px: number }
  | { kind: "longest-edge"; px: number }
  | { kind: "shortest-edge"; px: number }
  | { kind: "scale"; factor: number }
  | { kind: "exact"; width: number; height: number }
  | { kind: "fit"; width: number; height: number }
  | { kind: "fill"; width: number; height: number };

export type ResizeModeKind = ResizeMode["kind"];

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

export type WatermarkPosition =
  | "top-left"
  | "top-center"
  | "top-right"
  | "center-left"
  | "center"
  | "center-right"
  | "bottom-left"
  | "bottom-center"
  | "bottom-right";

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

export type Rotation = "none" | "cw90" | "cw180" | "cw270" | "flip-h" | "flip-v";

export interface PipelineOptions {
  resize: ResizeOptions;
  effects?: Effects | null;
  save?: SaveOptions | null;
  auto_orient?: boolean | null;
  rotate?: Rotation | null;
}

export type NamingMode =
  { kind: "keep-original" } | { kind: "suffix" } | { kind: "numbered"; prefix: string; start: number; padding: number };

export type ConflictPolicy = "overwrite" | "skip" | "append-number";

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
