// Small builders for test data: file records, presets and pipelines in the backend's exact form.
import builtinPresetList from "./fixtures/builtin-presets.json";
import { listedExtensions } from "../lib/contract";
import type { BatchItemEvent, BatchSummary, FileInfo, PipelineOptions, Preset } from "../lib/types";

/** The nine built-in presets exactly as the backend answers list_presets. */
export function builtinPresets(): Preset[] {
  return structuredClone(builtinPresetList) as Preset[];
}

function baseName(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? "";
}

/** A file record as make_files and scan_folder answer it; size and dimensions can be set. */
export function fileInfo(path: string, over: Partial<Omit<FileInfo, "path">> = {}): FileInfo {
  return {
    path,
    name: over.name ?? baseName(path),
    size_bytes: over.size_bytes ?? 204_800,
    width: over.width === undefined ? 1920 : over.width,
    height: over.height === undefined ? 1080 : over.height,
  };
}

/** Records for several paths at once. */
export function fileInfos(...paths: string[]): FileInfo[] {
  return paths.map((p) => fileInfo(p));
}

/** Whether make_files would list the path (a listed extension, any letter case). */
export function isSupportedImage(path: string): boolean {
  const dot = path.lastIndexOf(".");
  return dot >= 0 && (listedExtensions as readonly string[]).includes(path.slice(dot + 1).toLowerCase());
}

/** A user preset in the form list_user_presets answers (every key present). */
export function userPreset(name: string, over: Partial<Preset> = {}): Preset {
  const base = builtinPresets()[5]; // "web-max": longest edge 1920, JPEG 85
  return { ...base, description: null, ...over, name };
}

export function pipeline(over: Partial<PipelineOptions> = {}): PipelineOptions {
  return {
    resize: { mode: { kind: "longest-edge", px: 1920 }, filter: "lanczos3", no_upscale: true },
    save: { format: "jpeg", quality: 85 },
    auto_orient: true,
    ...over,
  };
}

export function batchSummary(over: Partial<BatchSummary> = {}): BatchSummary {
  return { processed: 0, failed: 0, skipped: 0, elapsed_ms: 12, errors: [], ...over };
}

/** "batch:item-start" for an item that has begun. */
export function itemStarted(path: string, index: number, total: number, output_path: string): BatchItemEvent {
  return { path, index, total, status: "running", input_bytes: 1, output_path };
}

/** "batch:item-done" for a finished item. */
export function itemDone(
  path: string,
  index: number,
  total: number,
  output_path: string,
  input_bytes = 2000,
  output_bytes = 1000,
): BatchItemEvent {
  return { path, index, total, status: "done", input_bytes, output_bytes, output_path };
}

/** "batch:item-done" for a failed item. */
export function itemFailed(
  path: string,
  index: number,
  total: number,
  output_path: string,
  error: string,
  input_bytes = 2000,
): BatchItemEvent {
  return { path, index, total, status: "failed", input_bytes, output_path, error };
}

/** A 1×1 PNG as a data URL, what thumbnails and previews answer by default. */
export const tinyPng =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYGD4DwABBAEAwS2OUAAAAABJRU5ErkJggg==";

/** A promise with its resolve and reject outside, for answers a test gives when it likes. */
export function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
