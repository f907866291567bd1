// Every change the options column makes to the pipeline record. Each function takes the current
// record and answers a new one: the records on the way to the changed member are copied with that
// member replaced, everything else (members and key order) stays as it was. Presets are recognised
// by comparing JSON texts, so a change must never reorder or add keys it does not mean to.
import { saveFormatChoices, type SaveFormatChoice } from "../../lib/contract";
import type {
  ColorAdjust,
  Effects,
  ImageWatermark,
  OutputFormat,
  PipelineOptions,
  ResizeFilter,
  ResizeMode,
  ResizeModeKind,
  Rotation,
  SaveOptions,
  TextWatermark,
} from "../../lib/types";

/** The colour values while the record has no `color`; also what the reset writes. */
export const neutralColorAdjust: Required<ColorAdjust> = { brightness: 0, contrast: 0, saturation: 0, sharpen: 0 };

export type ColorMember = keyof ColorAdjust;

/** Rounded corners switched on. */
export const roundRadiusOn = 20;

/** The text watermark as it is switched on. */
export function textWatermarkOn(): TextWatermark {
  return {
    text: "© 2026",
    font_size_pct: 4,
    position: "bottom-right",
    opacity: 0.85,
    padding: 24,
    color: [255, 255, 255],
    shadow: true,
    tile: false,
  };
}

/** The image watermark as it is switched on with the chosen file. */
export function imageWatermarkOn(path: string): ImageWatermark {
  return { path, scale_pct: 15, position: "bottom-right", opacity: 0.9, padding: 24 };
}

/** The target size the switch turns on, in kilobytes. */
export const targetSizeOn = 500;

function withMember<T extends object, K extends keyof T>(record: T | null | undefined, key: K, value: T[K]): T {
  return { ...(record ?? ({} as T)), [key]: value };
}

// ---- rotation and size ----------------------------------------------------------------------

export function setRotate(p: PipelineOptions, rotate: Rotation): PipelineOptions {
  return withMember(p, "rotate", rotate);
}

function setMode(p: PipelineOptions, mode: ResizeMode): PipelineOptions {
  return withMember(p, "resize", withMember(p.resize, "mode", mode));
}

/** The mode a click on a mode button builds from the chosen kind and the mode held so far. */
export function switchResizeMode(previous: ResizeMode, kind: ResizeModeKind): ResizeMode {
  switch (kind) {
    case "width":
    case "height":
    case "shortest-edge":
    case "longest-edge": {
      const fallback = kind === "longest-edge" ? 1920 : 1080;
      return { kind, px: "px" in previous ? previous.px : fallback };
    }
    case "scale":
      return { kind, factor: "factor" in previous ? previous.factor : 0.5 };
    case "exact":
    case "fit":
    case "fill":
      return { kind, width: 1080, height: 1080 };
  }
}

export function chooseResizeMode(p: PipelineOptions, kind: ResizeModeKind): PipelineOptions {
  return setMode(p, switchResizeMode(p.resize.mode, kind));
}

/** Writes `px` into a pixel mode; any other mode is left alone. */
export function setModePx(p: PipelineOptions, px: number): PipelineOptions {
  const mode = p.resize.mode;
  if (!("px" in mode)) return p;
  return setMode(p, { ...mode, px });
}

/** The percent box: the mode becomes a scale by the chosen percentage. */
export function setScalePercent(p: PipelineOptions, percent: number): PipelineOptions {
  return setMode(p, { kind: "scale", factor: percent / 100 });
}

/** What the percent box shows for the mode's factor. */
export function scalePercent(mode: ResizeMode): number {
  return "factor" in mode ? Math.round(mode.factor * 100) : 0;
}

/** Writes one side of a box mode (exact, fit, fill), keeping the other. */
export function setBoxSide(p: PipelineOptions, side: "width" | "height", value: number): PipelineOptions {
  const mode = p.resize.mode;
  if (!("width" in mode)) return p;
  return setMode(p, { ...mode, [side]: value });
}

export function setFilter(p: PipelineOptions, filter: ResizeFilter): PipelineOptions {
  return withMember(p, "resize", withMember(p.resize, "filter", filter));
}

/** The "확대 허용" switch: on allows enlarging, which is `no_upscale` false. */
export function setAllowUpscale(p: PipelineOptions, allow: boolean): PipelineOptions {
  return withMember(p, "resize", withMember(p.resize, "no_upscale", !allow));
}

// ---- effects --------------------------------------------------------------------------------

function setEffect<K extends keyof Effects>(p: PipelineOptions, key: K, value: Effects[K]): PipelineOptions {
  return withMember(p, "effects", withMember(p.effects, key, value));
}

/** The colour values as the sliders show them. */
export function colorValues(effects: Effects | null | undefined): Required<ColorAdjust> {
  return { ...neutralColorAdjust, ...(effects?.color ?? {}) };
}

export function setColorMember(p: PipelineOptions, member: ColorMember, value: number): PipelineOptions {
  return setEffect(p, "color", withMember(p.effects?.color ?? neutralColorAdjust, member, value));
}

export function resetColor(p: PipelineOptions): PipelineOptions {
  return setEffect(p, "color", { ...neutralColorAdjust });
}

/** How many of the four colour values are not 0. */
export function activeColorCount(effects: Effects | null | undefined): number {
  const c = colorValues(effects);
  return [c.brightness, c.contrast, c.saturation, c.sharpen].filter((v) => v !== 0).length;
}

export function setRoundRadius(p: PipelineOptions, radius: number | null): PipelineOptions {
  return setEffect(p, "round_radius", radius);
}

export function setTextWatermark(p: PipelineOptions, mark: TextWatermark | null): PipelineOptions {
  return setEffect(p, "text_watermark", mark);
}

/** Changes one member of the text watermark that is switched on. */
export function setTextWatermarkMember<K extends keyof TextWatermark>(
  p: PipelineOptions,
  key: K,
  value: TextWatermark[K],
): PipelineOptions {
  const mark = p.effects?.text_watermark;
  if (!mark) return p;
  return setEffect(p, "text_watermark", withMember(mark, key, value));
}

export function setImageWatermark(p: PipelineOptions, mark: ImageWatermark | null): PipelineOptions {
  return setEffect(p, "image_watermark", mark);
}

/** Changes one member of the image watermark that is switched on. */
export function setImageWatermarkMember<K extends keyof ImageWatermark>(
  p: PipelineOptions,
  key: K,
  value: ImageWatermark[K],
): PipelineOptions {
  const mark = p.effects?.image_watermark;
  if (!mark) return p;
  return setEffect(p, "image_watermark", withMember(mark, key, value));
}

// ---- saving ---------------------------------------------------------------------------------

function setSave<K extends keyof SaveOptions>(p: PipelineOptions, key: K, value: SaveOptions[K]): PipelineOptions {
  return withMember(p, "save", withMember(p.save, key, value));
}

/** The format entries of the list: the save formats the window offers; "원본 유지" is the null format. */
export type FormatChoice = SaveFormatChoice | "original";

const isSaveFormatChoice = (f: OutputFormat): f is SaveFormatChoice => (saveFormatChoices as readonly string[]).includes(f);

/**
 * The format list. A target size only shows (and can only be switched off) while JPEG is chosen,
 * so choosing anything else drops it: an unseen target would keep deciding the output, and fails
 * every input whose own format takes no target.
 */
export function chooseFormat(p: PipelineOptions, choice: FormatChoice): PipelineOptions {
  const format: OutputFormat | null = choice === "original" ? null : choice;
  let next = setSave(p, "format", format);
  if (choice !== "jpeg" && next.save?.target_size_kb != null) next = setSave(next, "target_size_kb", null);
  return next;
}

/** Which entry the format list shows: "원본 유지" for a null or absent format. */
export function formatChoice(save: SaveOptions | null | undefined): FormatChoice | "other" {
  const f = save?.format;
  if (f == null || f === "keeporiginal") return "original";
  if (isSaveFormatChoice(f)) return f;
  return "other";
}

export function setQuality(p: PipelineOptions, quality: number): PipelineOptions {
  return setSave(p, "quality", quality);
}

export function setTargetSize(p: PipelineOptions, kb: number | null): PipelineOptions {
  return setSave(p, "target_size_kb", kb);
}

export function setAutoOrient(p: PipelineOptions, on: boolean): PipelineOptions {
  return withMember(p, "auto_orient", on);
}
