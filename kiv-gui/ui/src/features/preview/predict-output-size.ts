// The output size the pipeline will give a listed file, worked out in the UI by the library's
// rule for target dimensions, from the listed (stored, unturned) width and height.
import type { FileInfo, PipelineOptions } from "../../lib/types";

export interface PredictedSize {
  w: number;
  h: number;
}

// Halves go up; every value here is positive.
const nearest = (x: number) => Math.floor(x + 0.5);

/** The predicted width and height (each at least 1), or null without listed dimensions. */
export function predictOutputSize(
  file: Pick<FileInfo, "width" | "height">,
  pipeline: Pick<PipelineOptions, "resize">,
): PredictedSize | null {
  const w = file.width ?? 0;
  const h = file.height ?? 0;
  if (!(w > 0 && h > 0)) return null;
  const a = w / h;
  const mode = pipeline.resize.mode;
  let tw: number;
  let th: number;
  switch (mode.kind) {
    case "width":
      [tw, th] = [mode.px, nearest(mode.px / a)];
      break;
    case "height":
      [tw, th] = [nearest(mode.px * a), mode.px];
      break;
    case "longest-edge":
      [tw, th] = w >= h ? [mode.px, nearest(mode.px / a)] : [nearest(mode.px * a), mode.px];
      break;
    case "shortest-edge":
      [tw, th] = w <= h ? [mode.px, nearest(mode.px / a)] : [nearest(mode.px * a), mode.px];
      break;
    case "scale":
      [tw, th] = [nearest(w * mode.factor), nearest(h * mode.factor)];
      break;
    case "exact":
    case "fill":
      [tw, th] = [mode.width, mode.height];
      break;
    case "fit": {
      const s = Math.min(mode.width / w, mode.height / h);
      [tw, th] = [nearest(w * s), nearest(h * s)];
      break;
    }
    default:
      return null;
  }
  // An absent guard means the backend's default: on.
  if (pipeline.resize.no_upscale !== false) {
    tw = Math.min(tw, w);
    th = Math.min(th, h);
  }
  if (!Number.isFinite(tw) || !Number.isFinite(th)) return null;
  return { w: Math.max(1, tw), h: Math.max(1, th) };
}
