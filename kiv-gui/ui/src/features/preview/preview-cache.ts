// Results of the preview for the whole page: at most 32 pictures, keyed by the file's path and
// the pipeline's compact JSON text. The entry inserted first leaves first; a hit does not renew
// an entry, and nothing is ever invalidated.
import type { PipelineOptions } from "../../lib/types";

export const previewCacheLimit = 32;

export function previewCacheKey(path: string, pipeline: PipelineOptions): string {
  return path + "::" + JSON.stringify(pipeline);
}

export class PreviewCache {
  private readonly entries = new Map<string, string>();

  constructor(private readonly limit = previewCacheLimit) {}

  get(key: string): string | undefined {
    return this.entries.get(key);
  }

  put(key: string, picture: string): void {
    if (!this.entries.has(key) && this.entries.size >= this.limit) {
      const oldest = this.entries.keys().next();
      if (!oldest.done) this.entries.delete(oldest.value);
    }
    this.entries.set(key, picture);
  }

  get size(): number {
    return this.entries.size;
  }
}

/** The one cache the preview pane uses while the page lives. */
export const previewCache = new PreviewCache();

/** The preview edge for the `previewQuality` setting. */
export function previewMaxEdge(quality: unknown): number {
  if (quality === "fast") return 480;
  if (quality === "high") return 1200;
  return 800;
}
