import { describe, expect, it } from "vitest";
import type { PipelineOptions } from "../../lib/types";
import {
  activeColorCount,
  chooseFormat,
  chooseResizeMode,
  formatChoice,
  imageWatermarkOn,
  resetColor,
  scalePercent,
  setAllowUpscale,
  setAutoOrient,
  setBoxSide,
  setColorMember,
  setFilter,
  setImageWatermark,
  setImageWatermarkMember,
  setModePx,
  setQuality,
  setRotate,
  setRoundRadius,
  setScalePercent,
  setTargetSize,
  setTextWatermark,
  setTextWatermarkMember,
  switchResizeMode,
  textWatermarkOn,
} from "./edits";
import { startRecord } from "./testing/records";

const start = startRecord();
const RESIZE = `"resize":{"mode":{"kind":"width","px":1080},"filter":"lanczos3","no_upscale":true}`;
const EFFECTS = `"effects":{"round_radius":null,"text_watermark":null}`;
const SAVE = `"save":{"format":"jpeg","quality":85,"png_compression":null}`;
const TAIL = `"auto_orient":true,"rotate":"none"`;

function withMode(mode: PipelineOptions["resize"]["mode"]): PipelineOptions {
  return { ...start, resize: { ...start.resize, mode } };
}
const fitBox = withMode({ kind: "fit", width: 800, height: 600 });
const scaled = withMode({ kind: "scale", factor: 0.25 });
const exact = withMode({ kind: "exact", width: 640, height: 480 });
const withText = setTextWatermark(start, textWatermarkOn());
const withImage = setImageWatermark(start, imageWatermarkOn("C:\\logo.png"));
const jpegTarget = setTargetSize(start, 700);
const noSave: PipelineOptions = { resize: start.resize };

describe("each change gives the exact record", () => {
  const TEXT_ON =
    `"text_watermark":{"text":"© 2026","font_size_pct":4,"position":"bottom-right","opacity":0.85,` +
    `"padding":24,"color":[255,255,255],"shadow":true,"tile":false}`;
  const cases: [string, () => PipelineOptions, string][] = [
    ["rotate cw90", () => setRotate(start, "cw90"), `{${RESIZE},${EFFECTS},${SAVE},"auto_orient":true,"rotate":"cw90"}`],
    [
      "filter",
      () => setFilter(start, "mitchell"),
      `{"resize":{"mode":{"kind":"width","px":1080},"filter":"mitchell","no_upscale":true},${EFFECTS},${SAVE},${TAIL}}`,
    ],
    [
      "allow upscale on",
      () => setAllowUpscale(start, true),
      `{"resize":{"mode":{"kind":"width","px":1080},"filter":"lanczos3","no_upscale":false},${EFFECTS},${SAVE},${TAIL}}`,
    ],
    [
      "pixel value",
      () => setModePx(start, 1500),
      `{"resize":{"mode":{"kind":"width","px":1500},"filter":"lanczos3","no_upscale":true},${EFFECTS},${SAVE},${TAIL}}`,
    ],
    ["pixel value on a box mode changes nothing", () => setModePx(fitBox, 1500), JSON.stringify(fitBox)],
    [
      "percent 250",
      () => setScalePercent(start, 250),
      `{"resize":{"mode":{"kind":"scale","factor":2.5},"filter":"lanczos3","no_upscale":true},${EFFECTS},${SAVE},${TAIL}}`,
    ],
    [
      "box height keeps width",
      () => setBoxSide(fitBox, "height", 100000),
      `{"resize":{"mode":{"kind":"fit","width":800,"height":100000},"filter":"lanczos3","no_upscale":true},${EFFECTS},${SAVE},${TAIL}}`,
    ],
    [
      "exact box width",
      () => setBoxSide(exact, "width", 10),
      `{"resize":{"mode":{"kind":"exact","width":10,"height":480},"filter":"lanczos3","no_upscale":true},${EFFECTS},${SAVE},${TAIL}}`,
    ],
    ["box side on a pixel mode changes nothing", () => setBoxSide(start, "width", 5), JSON.stringify(start)],
    [
      "first colour slider starts from neutral",
      () => setColorMember(start, "contrast", -20),
      `{${RESIZE},"effects":{"round_radius":null,"text_watermark":null,"color":{"brightness":0,"contrast":-20,"saturation":0,"sharpen":0}},${SAVE},${TAIL}}`,
    ],
    [
      "colour reset",
      () => resetColor(setColorMember(start, "sharpen", 40)),
      `{${RESIZE},"effects":{"round_radius":null,"text_watermark":null,"color":{"brightness":0,"contrast":0,"saturation":0,"sharpen":0}},${SAVE},${TAIL}}`,
    ],
    [
      "round corners on",
      () => setRoundRadius(start, 20),
      `{${RESIZE},"effects":{"round_radius":20,"text_watermark":null},${SAVE},${TAIL}}`,
    ],
    [
      "round corners at 0 stays on",
      () => setRoundRadius(setRoundRadius(start, 20), 0),
      `{${RESIZE},"effects":{"round_radius":0,"text_watermark":null},${SAVE},${TAIL}}`,
    ],
    ["text watermark on", () => withText, `{${RESIZE},"effects":{"round_radius":null,${TEXT_ON}},${SAVE},${TAIL}}`],
    ["text watermark off", () => setTextWatermark(withText, null), JSON.stringify(start)],
    [
      "text watermark tile",
      () => setTextWatermarkMember(withText, "tile", true),
      JSON.stringify(withText).replace(`"tile":false`, `"tile":true`),
    ],
    [
      "text watermark opacity 50",
      () => setTextWatermarkMember(withText, "opacity", 50 / 100),
      JSON.stringify(withText).replace(`"opacity":0.85`, `"opacity":0.5`),
    ],
    ["text member while off changes nothing", () => setTextWatermarkMember(start, "text", "x"), JSON.stringify(start)],
    [
      "image watermark on",
      () => withImage,
      `{${RESIZE},"effects":{"round_radius":null,"text_watermark":null,"image_watermark":{"path":"C:\\\\logo.png","scale_pct":15,"position":"bottom-right","opacity":0.9,"padding":24}},${SAVE},${TAIL}}`,
    ],
    [
      "another watermark file keeps the rest",
      () => setImageWatermarkMember(setImageWatermarkMember(withImage, "padding", 60), "path", "/b.png"),
      `{${RESIZE},"effects":{"round_radius":null,"text_watermark":null,"image_watermark":{"path":"/b.png","scale_pct":15,"position":"bottom-right","opacity":0.9,"padding":60}},${SAVE},${TAIL}}`,
    ],
    [
      "quality",
      () => setQuality(start, 70),
      `{${RESIZE},${EFFECTS},"save":{"format":"jpeg","quality":70,"png_compression":null},${TAIL}}`,
    ],
    [
      "target size on",
      () => jpegTarget,
      `{${RESIZE},${EFFECTS},"save":{"format":"jpeg","quality":85,"png_compression":null,"target_size_kb":700},${TAIL}}`,
    ],
    [
      "PNG drops a target size",
      () => chooseFormat(jpegTarget, "png"),
      `{${RESIZE},${EFFECTS},"save":{"format":"png","quality":85,"png_compression":null,"target_size_kb":null},${TAIL}}`,
    ],
    [
      "keeping the input's format drops it too",
      () => chooseFormat(jpegTarget, "original"),
      `{${RESIZE},${EFFECTS},"save":{"format":null,"quality":85,"png_compression":null,"target_size_kb":null},${TAIL}}`,
    ],
    ["JPEG keeps a target size", () => chooseFormat(jpegTarget, "jpeg"), JSON.stringify(jpegTarget)],
    [
      "PNG without a target adds no member",
      () => chooseFormat(start, "webp"),
      `{${RESIZE},${EFFECTS},"save":{"format":"webp","quality":85,"png_compression":null},${TAIL}}`,
    ],
    ["format into a record without save", () => chooseFormat(noSave, "png"), `{${RESIZE},"save":{"format":"png"}}`],
    [
      "EXIF orientation off",
      () => setAutoOrient(start, false),
      `{${RESIZE},${EFFECTS},${SAVE},"auto_orient":false,"rotate":"none"}`,
    ],
  ];
  it.each(cases)("%s", (_, change, json) => {
    const before = JSON.stringify(start);
    expect(JSON.stringify(change())).toBe(json);
    expect(JSON.stringify(start)).toBe(before);
  });
});

describe("switchResizeMode", () => {
  const cases: [string, PipelineOptions["resize"]["mode"], Parameters<typeof switchResizeMode>[1], string][] = [
    ["width to longest edge keeps px", { kind: "width", px: 1080 }, "longest-edge", `{"kind":"longest-edge","px":1080}`],
    ["scale to width", { kind: "scale", factor: 0.5 }, "width", `{"kind":"width","px":1080}`],
    ["scale to longest edge", { kind: "scale", factor: 0.5 }, "longest-edge", `{"kind":"longest-edge","px":1920}`],
    ["box to shortest edge", { kind: "fit", width: 300, height: 200 }, "shortest-edge", `{"kind":"shortest-edge","px":1080}`],
    ["height to scale", { kind: "height", px: 700 }, "scale", `{"kind":"scale","factor":0.5}`],
    ["scale again keeps factor", { kind: "scale", factor: 1.25 }, "scale", `{"kind":"scale","factor":1.25}`],
    ["same pixel kind keeps px", { kind: "height", px: 640 }, "height", `{"kind":"height","px":640}`],
    [
      "fit to fill resets the box",
      { kind: "fit", width: 300, height: 200 },
      "fill",
      `{"kind":"fill","width":1080,"height":1080}`,
    ],
    ["fit again resets the box", { kind: "fit", width: 300, height: 200 }, "fit", `{"kind":"fit","width":1080,"height":1080}`],
    ["exact to width", { kind: "exact", width: 300, height: 200 }, "width", `{"kind":"width","px":1080}`],
  ];
  it.each(cases)("%s", (_, from, kind, json) => {
    expect(JSON.stringify(switchResizeMode(from, kind))).toBe(json);
  });

  it("keeps filter and no_upscale and the rest of the record", () => {
    const p = setAllowUpscale(setFilter(start, "nearest"), true);
    expect(JSON.stringify(chooseResizeMode(p, "fill"))).toBe(
      `{"resize":{"mode":{"kind":"fill","width":1080,"height":1080},"filter":"nearest","no_upscale":false},${EFFECTS},${SAVE},${TAIL}}`,
    );
  });
});

describe("what the controls show", () => {
  it("percent box shows the factor as a whole percentage", () => {
    expect(scalePercent(scaled.resize.mode)).toBe(25);
    expect(scalePercent({ kind: "scale", factor: 0.333 })).toBe(33);
  });

  it("format list entry", () => {
    const cases: [PipelineOptions["save"], string][] = [
      [undefined, "original"],
      [{ format: null }, "original"],
      [{}, "original"],
      [{ format: "keeporiginal" }, "original"],
      [{ format: "png" }, "png"],
      [{ format: "tiff" }, "other"],
    ];
    for (const [save, choice] of cases) expect(formatChoice(save)).toBe(choice);
  });

  it("active colour count", () => {
    expect(activeColorCount(start.effects)).toBe(0);
    expect(activeColorCount(setColorMember(start, "brightness", 5).effects)).toBe(1);
    const two = setColorMember(setColorMember(start, "brightness", 5), "sharpen", 1);
    expect(activeColorCount(two.effects)).toBe(2);
    expect(activeColorCount(setColorMember(two, "brightness", 0).effects)).toBe(1);
    expect(activeColorCount({ color: { saturation: -3 } })).toBe(1);
  });

  it("switching a watermark on again starts from the switched-on record", () => {
    const edited = setTextWatermarkMember(withText, "text", "mine");
    const again = setTextWatermark(setTextWatermark(edited, null), textWatermarkOn());
    expect(JSON.stringify(again)).toBe(JSON.stringify(withText));
  });
});
