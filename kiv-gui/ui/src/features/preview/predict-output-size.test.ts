import { describe, expect, it } from "vitest";
import type { PipelineOptions, ResizeMode } from "../../lib/types";
import { predictOutputSize } from "./predict-output-size";

const pipeline = (mode: ResizeMode, extra: Partial<PipelineOptions["resize"]> = {}, rotate?: PipelineOptions["rotate"]) =>
  ({ resize: { mode, filter: "lanczos3", no_upscale: true, ...extra }, rotate }) as PipelineOptions;

describe("predictOutputSize", () => {
  it.each<[string, number | null, number | null, PipelineOptions, { w: number; h: number } | null]>([
    ["width on a landscape photo", 4000, 3000, pipeline({ kind: "width", px: 1080 }), { w: 1080, h: 810 }],
    // the listed sides are the unturned ones
    ["width with a quarter turn", 4000, 3000, pipeline({ kind: "width", px: 1080 }, {}, "cw90"), { w: 1080, h: 810 }],
    ["height", 4000, 3000, pipeline({ kind: "height", px: 600 }), { w: 800, h: 600 }],
    ["longest edge of a square", 1500, 1500, pipeline({ kind: "longest-edge", px: 1000 }), { w: 1000, h: 1000 }],
    ["longest edge of a portrait", 2000, 3000, pipeline({ kind: "longest-edge", px: 1500 }), { w: 1000, h: 1500 }],
    ["shortest edge of a landscape", 3000, 2000, pipeline({ kind: "shortest-edge", px: 1000 }), { w: 1500, h: 1000 }],
    ["shortest edge of a portrait", 2000, 3000, pipeline({ kind: "shortest-edge", px: 1000 }), { w: 1000, h: 1500 }],
    ["width over the source with the guard", 1000, 500, pipeline({ kind: "width", px: 2000 }), { w: 1000, h: 500 }],
    [
      "width over the source without the guard",
      1000,
      500,
      pipeline({ kind: "width", px: 2000 }, { no_upscale: false }),
      { w: 2000, h: 1000 },
    ],
    [
      "an absent guard counts as on",
      1000,
      500,
      { resize: { mode: { kind: "width", px: 2000 } } } as PipelineOptions,
      { w: 1000, h: 500 },
    ],
    ["fit inside a box", 4000, 3000, pipeline({ kind: "fit", width: 1000, height: 1000 }), { w: 1000, h: 750 }],
    ["fill is the box", 4000, 3000, pipeline({ kind: "fill", width: 1000, height: 1000 }), { w: 1000, h: 1000 }],
    ["exact is the box", 4000, 3000, pipeline({ kind: "exact", width: 640, height: 480 }), { w: 640, h: 480 }],
    // the guard limits each side on its own
    ["exact over one side", 800, 3000, pipeline({ kind: "exact", width: 1000, height: 1000 }), { w: 800, h: 1000 }],
    ["scale by a half", 1001, 501, pipeline({ kind: "scale", factor: 0.5 }), { w: 501, h: 251 }],
    ["scale up without the guard", 100, 50, pipeline({ kind: "scale", factor: 2.5 }, { no_upscale: false }), { w: 250, h: 125 }],
    // 3 / 2 = 1.5 and 1 × 1.5 = 1.5: halves go up
    ["a half height rounds up", 4, 2, pipeline({ kind: "width", px: 3 }), { w: 3, h: 2 }],
    ["a half width rounds up", 3, 2, pipeline({ kind: "height", px: 1 }), { w: 2, h: 1 }],
    ["each side at least 1", 10000, 10, pipeline({ kind: "width", px: 100 }), { w: 100, h: 1 }],
    ["no dimensions, no prediction", null, 300, pipeline({ kind: "width", px: 100 }), null],
    ["a zero side, no prediction", 400, 0, pipeline({ kind: "width", px: 100 }), null],
  ])("%s", (_name, width, height, p, expected) => {
    expect(predictOutputSize({ width, height }, p)).toEqual(expected);
  });
});
