// The fixed choices of the options column, with their texts, in the column's order. The values
// are the backend's wire names: beside each list, the compiler checks that it holds every name of
// its enumeration in the contract, and no other.
import type { ListsExactly } from "../../lib/type-checks";
import type { ColorAdjust, ResizeFilter, ResizeModeKind, Rotation, WatermarkPosition } from "../../lib/types";
import type { FormatChoice } from "./edits";

export const rotateOptions = [
  { value: "none", label: "원본", title: "변환 안 함" },
  { value: "cw90", label: "↻ 90°", title: "오른쪽으로 90도 회전" },
  { value: "cw180", label: "180°", title: "180도 회전" },
  { value: "cw270", label: "↺ 90°", title: "왼쪽으로 90도 회전" },
  { value: "flip-h", label: "⇄", title: "좌우 반전" },
  { value: "flip-v", label: "⇅", title: "상하 반전" },
] as const satisfies readonly { value: Rotation; label: string; title: string }[];
const everyRotation: ListsExactly<typeof rotateOptions, Rotation> = true;
void everyRotation;

/** The modes a button chooses: every mode but "exact", which only a preset brings. */
export type ChosenModeKind = Exclude<ResizeModeKind, "exact">;

export const sizeModeOptions = [
  { value: "width", label: "가로 고정", hint: "세로 자동" },
  { value: "height", label: "세로 고정", hint: "가로 자동" },
  { value: "longest-edge", label: "긴 변 ≤", hint: "비율 유지" },
  { value: "shortest-edge", label: "짧은 변 ≤", hint: "비율 유지" },
  { value: "scale", label: "비율 %", hint: "균등 축소/확대" },
  { value: "fit", label: "맞춤(여백)", hint: "박스 안에" },
  { value: "fill", label: "채움(크롭)", hint: "박스 가득" },
] as const satisfies readonly { value: ChosenModeKind; label: string; hint: string }[];
const everyChosenMode: ListsExactly<typeof sizeModeOptions, ChosenModeKind> = true;
void everyChosenMode;

export const filterOptions = [
  { value: "lanczos3", label: "Lanczos3 (기본·최고품질)" },
  { value: "catmull-rom", label: "Catmull-Rom" },
  { value: "mitchell", label: "Mitchell" },
  { value: "bilinear", label: "Bilinear (빠름)" },
  { value: "hamming", label: "Hamming" },
  { value: "nearest", label: "Nearest (픽셀아트)" },
] as const satisfies readonly { value: ResizeFilter; label: string }[];
const everyFilter: ListsExactly<typeof filterOptions, ResizeFilter> = true;
void everyFilter;

/** The format list: every save format the window offers, then "원본 유지" (a null format). */
export const formatOptions = [
  { value: "jpeg", label: "JPEG" },
  { value: "png", label: "PNG" },
  { value: "webp", label: "WebP (무손실)" },
  { value: "original", label: "원본 유지" },
] as const satisfies readonly { value: FormatChoice; label: string }[];
const everyFormatChoice: ListsExactly<typeof formatOptions, FormatChoice> = true;
void everyFormatChoice;

export const colorSliders: readonly { label: string; member: keyof ColorAdjust; min: number; max: number }[] = [
  { label: "밝기", member: "brightness", min: -100, max: 100 },
  { label: "대비", member: "contrast", min: -100, max: 100 },
  { label: "채도", member: "saturation", min: -100, max: 100 },
  { label: "샤프닝", member: "sharpen", min: 0, max: 100 },
];

export const positionOptions = [
  { value: "top-left", label: "↖" },
  { value: "top-center", label: "↑" },
  { value: "top-right", label: "↗" },
  { value: "center-left", label: "←" },
  { value: "center", label: "·" },
  { value: "center-right", label: "→" },
  { value: "bottom-left", label: "↙" },
  { value: "bottom-center", label: "↓" },
  { value: "bottom-right", label: "↘" },
] as const satisfies readonly { value: WatermarkPosition; label: string }[];
const everyPosition: ListsExactly<typeof positionOptions, WatermarkPosition> = true;
void everyPosition;

/** The image watermark's file dialog filter. */
export const watermarkFilter = { name: "Images (PNG 권장)", extensions: ["png", "jpg", "jpeg", "webp"] };
