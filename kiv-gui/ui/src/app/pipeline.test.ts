import { describe, expect, it } from "vitest";
import { defaultPipeline, withStartSettings } from "./pipeline";

describe("defaultPipeline", () => {
  it("is the record the window starts from, keys in their order", () => {
    expect(JSON.stringify(defaultPipeline)).toBe(
      '{"resize":{"mode":{"kind":"width","px":1080},"filter":"lanczos3","no_upscale":true},' +
        '"effects":{"round_radius":null,"text_watermark":null},' +
        '"save":{"format":"jpeg","quality":85,"png_compression":null},"auto_orient":true,"rotate":"none"}',
    );
  });
});

describe("withStartSettings", () => {
  it.each([
    ["jpeg", 85, true, '"save":{"format":"jpeg","quality":85,"png_compression":null},"auto_orient":true'],
    ["png", 70, false, '"save":{"format":"png","quality":70,"png_compression":null},"auto_orient":false'],
    // keep-original has no wire name: it becomes a null format, which keeps each input's format
    ["keep-original", 92, true, '"save":{"format":null,"quality":92,"png_compression":null},"auto_orient":true'],
  ] as const)("%s at %i, orient %s", (defaultFormat, defaultQuality, autoOrient, saveAndOrient) => {
    const p = withStartSettings(defaultPipeline, { defaultFormat, defaultQuality, autoOrient });
    expect(JSON.stringify(p)).toBe(
      '{"resize":{"mode":{"kind":"width","px":1080},"filter":"lanczos3","no_upscale":true},' +
        '"effects":{"round_radius":null,"text_watermark":null},' +
        saveAndOrient +
        ',"rotate":"none"}',
    );
    // The shared default is never changed.
    expect(defaultPipeline.save?.format).toBe("jpeg");
  });
});
