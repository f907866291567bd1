// Records the options column's tests start from.
import type { PipelineOptions } from "../../../lib/types";

/** The record a window starts with (default settings). */
export function startRecord(): PipelineOptions {
  return {
    resize: { mode: { kind: "width", px: 1080 }, filter: "lanczos3", no_upscale: true },
    effects: { round_radius: null, text_watermark: null },
    save: { format: "jpeg", quality: 85, png_compression: null },
    auto_orient: true,
    rotate: "none",
  };
}
