import { describe, expect, it } from "vitest";
import { thumbnailEdge } from "./thumbnail";

describe("thumbnailEdge", () => {
  it.each<[unknown, number]>([
    [160, 160],
    [0, 160],
    [undefined, 160],
    ["200", 160],
    [40, 80],
    [80, 80],
    [320, 320],
    [1000, 320],
    [-5, 80],
  ])("%j gives %i", (setting, edge) => {
    expect(thumbnailEdge(setting)).toBe(edge);
  });
});
