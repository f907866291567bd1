import { describe, expect, it } from "vitest";
import { rowTops, rowsBetween } from "./row-window";

describe("rowTops", () => {
  it("places each row below the one before it and one gap further, and ends at the list's height plus a gap", () => {
    expect(Array.from(rowTops([64, 80, 64], 1))).toEqual([0, 65, 146, 211]);
    expect(Array.from(rowTops([], 1))).toEqual([0]);
  });
});

describe("rowsBetween", () => {
  // Ten rows of 64 px, 1 px apart: row i spans 65 i .. 65 i + 65, its gap included.
  const tops = rowTops(
    Array.from({ length: 10 }, () => 64),
    1,
  );
  it.each<[string, number, number, [number, number]]>([
    ["the first rows", 0, 100, [0, 2]],
    ["a band inside one row", 70, 80, [1, 2]],
    ["a row owns the gap below it", 64.5, 131, [0, 3]],
    ["a band starting where the next row starts leaves the row above out", 65, 129, [1, 2]],
    ["a band ending exactly on a row's top leaves that row out", 0, 65, [0, 1]],
    ["a band beyond the end takes the last rows", 600, 900, [9, 10]],
    ["a band above the start", -300, -10, [0, 0]],
    ["a band far past the end", 2000, 2500, [10, 10]],
    ["a band over everything", -50, 5000, [0, 10]],
  ])("%s", (_, from, to, range) => {
    expect(rowsBetween(tops, from, to)).toEqual(range);
  });
});
