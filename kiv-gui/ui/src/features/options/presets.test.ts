import { describe, expect, it } from "vitest";
import type { PipelineOptions, Preset } from "../../lib/types";
import { chooseFormat, chooseResizeMode, setColorMember, setRotate, setAutoOrient } from "./edits";
import {
  activePresetName,
  applyPreset,
  combinePresets,
  presetForSaving,
  presetMatches,
  presetNameFromAnswer,
  tileMark,
} from "./presets";
import { builtinPresets } from "../../testing/fixtures";
import { startRecord } from "./testing/records";

const builtin = builtinPresets();
const start = startRecord();

describe("presetMatches over the built-in presets", () => {
  it("the start record matches none", () => {
    expect(builtin.filter((p) => presetMatches(p, start))).toEqual([]);
    expect(activePresetName(builtin, start)).toBeNull();
  });

  it.each(builtin.map((p) => [p.name, p] as const))("%s applied matches itself and only itself", (name, preset) => {
    const applied = applyPreset(start, preset);
    expect(builtin.filter((p) => presetMatches(p, applied)).map((p) => p.name)).toEqual([name]);
  });

  it("a colour slider moved off and back", () => {
    const applied = applyPreset(start, builtin[5]);
    const moved = setColorMember(applied, "saturation", 12);
    expect(activePresetName(builtin, moved)).toBeNull();
    expect(activePresetName(builtin, setColorMember(moved, "saturation", 0))).toBe("web-max");
  });

  it("rotation and EXIF orientation play no part", () => {
    const applied = setAutoOrient(setRotate(applyPreset(start, builtin[0]), "flip-v"), false);
    expect(activePresetName(builtin, applied)).toBe("insta-square");
  });

  it("the same values in another key order do not match", () => {
    const p = builtin[5];
    const reordered: PipelineOptions = {
      ...applyPreset(start, p),
      save: { quality: 85, format: "jpeg", png_compression: null, target_size_kb: null },
    };
    expect(presetMatches(p, reordered)).toBe(false);
  });

  it("a target switched off by choosing PNG and back leaves a match possible", () => {
    const naver = builtin[4];
    const back = chooseFormat(chooseFormat(applyPreset(start, naver), "png"), "jpeg");
    expect(presetMatches(naver, back)).toBe(false);
    const webMax = applyPreset(start, builtin[5]);
    expect(presetMatches(builtin[5], chooseFormat(chooseFormat(webMax, "png"), "jpeg"))).toBe(true);
  });

  it("a mode clicked again keeps a pixel preset matching", () => {
    const applied = applyPreset(start, builtin[6]);
    expect(activePresetName(builtin, chooseResizeMode(applied, "longest-edge"))).toBe("4k");
  });
});

describe("the combined list", () => {
  const user: Preset = { ...builtin[0], description: null };
  it("built-in first, then the user's; the first match names every tile of that name", () => {
    const list = combinePresets(builtin, [user]);
    expect(list.map((p) => p.name).slice(-2)).toEqual(["thumb", "insta-square"]);
    expect(activePresetName(list, applyPreset(start, user))).toBe("insta-square");
  });

  it("tile marks", () => {
    expect([tileMark(true, false), tileMark(false, true), tileMark(true, true), tileMark(false, false)]).toEqual([
      "✓",
      "●",
      null,
      null,
    ]);
  });
});

describe("applying and saving", () => {
  it("applying keeps rotation, EXIF orientation and key order", () => {
    const p = setRotate(setAutoOrient(start, false), "cw180");
    const applied = applyPreset(p, builtin[8]);
    expect(JSON.stringify(applied)).toBe(
      `{"resize":{"mode":{"kind":"fill","width":400,"height":400},"filter":"lanczos3","no_upscale":true},` +
        `"effects":{"color":{"brightness":0,"contrast":0,"saturation":0,"sharpen":0},"round_radius":16,"text_watermark":null,"image_watermark":null},` +
        `"save":{"format":"png","quality":null,"png_compression":6,"target_size_kb":null},"auto_orient":false,"rotate":"cw180"}`,
    );
  });

  it("prompt answers", () => {
    const cases: [string | null, string | null][] = [
      ["  my  ", "my"],
      ["한글 프리셋", "한글 프리셋"],
      ["", null],
      ["   \t ", null],
      [null, null],
    ];
    for (const [answer, name] of cases) expect(presetNameFromAnswer(answer)).toBe(name);
  });

  it("the saved preset holds the pipeline's three records and no rotation", () => {
    const now = new Date(2026, 11, 16, 9, 5, 7);
    const saved = presetForSaving("my", setRotate(start, "cw90"), now);
    const rest = JSON.stringify(saved).replace(/"description":"[^"]*",/, "");
    expect(rest).toBe(
      `{"name":"my","resize":{"mode":{"kind":"width","px":1080},"filter":"lanczos3","no_upscale":true},` +
        `"effects":{"round_radius":null,"text_watermark":null},"save":{"format":"jpeg","quality":85,"png_compression":null}}`,
    );
    expect(saved.description).toBe(`Saved ${now.toLocaleString()}`);
  });
});
