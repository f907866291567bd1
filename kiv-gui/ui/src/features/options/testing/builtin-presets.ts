// The nine built-in presets exactly as the backend answers `list_presets`: every key present,
// off options as null, keys in declaration order.
import type { Preset } from "../../../lib/types";

type Mode = Preset["resize"]["mode"];

function builtin(
  name: string,
  description: string,
  mode: Mode,
  save: { format: "jpeg" | "png"; quality: number | null; png_compression: number | null; target_size_kb: number | null },
  roundRadius: number | null = null,
): Preset {
  return {
    name,
    description,
    resize: { mode, filter: "lanczos3", no_upscale: true },
    effects: {
      color: { brightness: 0, contrast: 0, saturation: 0, sharpen: 0 },
      round_radius: roundRadius,
      text_watermark: null,
      image_watermark: null,
    },
    save,
  };
}

const fill = (width: number, height: number): Mode => ({ kind: "fill", width, height });
const jpeg = (quality: number, target: number | null = null) => ({
  format: "jpeg" as const,
  quality,
  png_compression: null,
  target_size_kb: target,
});

export function builtinPresets(): Preset[] {
  return [
    builtin("insta-square", "Instagram square 1080x1080", fill(1080, 1080), jpeg(90)),
    builtin("youtube", "YouTube 썸네일 1280×720", fill(1280, 720), jpeg(90)),
    builtin("facebook", "페이스북 공유 1200×630", fill(1200, 630), jpeg(88)),
    builtin("kakaotalk", "카카오톡 프로필 640×640", fill(640, 640), jpeg(88)),
    builtin("naver", "네이버 블로그 가로 900px (500KB ↓)", { kind: "width", px: 900 }, jpeg(85, 500)),
    builtin("web-max", "Web-optimized, longest edge 1920px", { kind: "longest-edge", px: 1920 }, jpeg(85)),
    builtin("4k", "4K 제한 (긴 변 3840px)", { kind: "longest-edge", px: 3840 }, jpeg(92)),
    builtin("email", "이메일 첨부 가로 1200 (1MB ↓)", { kind: "width", px: 1200 }, jpeg(82, 1000)),
    builtin(
      "thumb",
      "Thumbnail 400x400 with rounded corners",
      fill(400, 400),
      { format: "png", quality: null, png_compression: 6, target_size_kb: null },
      16,
    ),
  ];
}
