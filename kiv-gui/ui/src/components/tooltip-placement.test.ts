import { describe, expect, it } from "vitest";
import { placeTooltip, tooltipMargin } from "./tooltip-placement";

const window = { width: 1600, height: 1000 };

describe("placeTooltip", () => {
  it.each([
    ["centred under the pointer", 400, { top: 100, bottom: 132 }, { w: 120, h: 24 }, { x: 340, y: 138 }],
    ["moved left to end inside the right edge", 1590, { top: 10, bottom: 42 }, { w: 200, h: 24 }, { x: 1394, y: 48 }],
    ["moved right to start inside the left edge", 5, { top: 10, bottom: 42 }, { w: 200, h: 24 }, { x: tooltipMargin, y: 48 }],
    ["above the element when there is no room under it", 400, { top: 960, bottom: 990 }, { w: 120, h: 24 }, { x: 340, y: 930 }],
    // Taller than the room on either side: kept inside the bottom edge.
    ["inside the bottom edge when it fits on neither side", 400, { top: 20, bottom: 980 }, { w: 120, h: 40 }, { x: 340, y: 954 }],
  ])("%s", (_case, pointerX, anchor, size, expected) => {
    const at = placeTooltip(pointerX, anchor, size, window);
    expect(at).toEqual(expected);
    expect(at.x + size.w).toBeLessThanOrEqual(window.width - tooltipMargin);
    expect(at.y + size.h).toBeLessThanOrEqual(window.height - tooltipMargin);
  });
});
