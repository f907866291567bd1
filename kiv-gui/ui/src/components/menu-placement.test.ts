import { describe, expect, it } from "vitest";
import { placeMenu } from "./menu-placement";

describe("placeMenu", () => {
  const win = { width: 1280, height: 820 };
  const size = { w: 200, h: 300 };
  it.each([
    ["room to the right and below", { x: 100, y: 100 }, { x: 100, y: 100 }],
    ["bottom-right corner", { x: 1279, y: 819 }, { x: 1072, y: 512 }],
    ["exactly fitting with the margin", { x: 1072, y: 512 }, { x: 1072, y: 512 }],
    ["one pixel too far right", { x: 1073, y: 10 }, { x: 1072, y: 10 }],
    ["top-left corner", { x: 0, y: 0 }, { x: 8, y: 8 }],
  ])("%s", (_, point, expected) => {
    expect(placeMenu(point, size, win)).toEqual(expected);
  });
  it("keeps the margin at the top and left when the menu is taller than the window", () => {
    expect(placeMenu({ x: 50, y: 400 }, { w: 200, h: 900 }, win)).toEqual({ x: 50, y: 8 });
  });
});
