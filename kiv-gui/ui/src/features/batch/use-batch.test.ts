import { describe, expect, it } from "vitest";
import type { FileInfo, FileResult } from "../../lib/types";
import { folderToReveal, totalSavedBytes } from "./use-batch";

const file = (path: string, size_bytes: number): FileInfo => ({
  path,
  name: path.slice(path.search(/[^/\\]*$/)),
  size_bytes,
  width: 10,
  height: 10,
});

describe("totalSavedBytes", () => {
  const files = [file("/p/a.jpg", 1000), file("/p/b.jpg", 500), file("/p/c.jpg", 800), file("/p/d.jpg", 300)];
  it("adds what each listed file's latest result saved; larger outputs, errors and unlisted paths count 0", () => {
    const results = new Map<string, FileResult>([
      ["/p/a.jpg", { output_bytes: 400, output_path: "/o/a.jpg" }],
      ["/p/b.jpg", { output_bytes: 700, output_path: "/o/b.jpg" }],
      ["/p/c.jpg", { error: "other: broken" }],
      ["/gone/x.jpg", { output_bytes: 1, output_path: "/o/x.jpg" }],
      ["/p/d.jpg", { output_bytes: 0, output_path: "/o/d.jpg" }],
    ]);
    expect(totalSavedBytes(files, results)).toBe(600 + 300);
    expect(totalSavedBytes(files, new Map())).toBe(0);
  });
});

describe("folderToReveal", () => {
  const files = [file("/p/a.jpg", 1), file("C:\\p\\b.jpg", 1), file("/p/c.jpg", 1)];
  it.each([
    // what, output folder, results, whether the host is Windows, folder
    ["the output folder first", "/out", [["/p/c.jpg", "/x/c.jpg"]], false, "/out"],
    [
      "else the first listed result's folder",
      null,
      [
        ["/p/c.jpg", "/x/y/c.jpg"],
        ["C:\\p\\b.jpg", "D:\\r\\b.jpg"],
      ],
      true,
      "D:\\r",
    ],
    ["a backslash belongs to the name here", null, [["/p/c.jpg", "/x/my\\dir/c.jpg"]], false, "/x/my\\dir"],
    ["and separates nothing", null, [["/p/c.jpg", "my\\dir\\c.jpg"]], false, null],
    ["a result without a separator gives nothing", null, [["/p/a.jpg", "a_resized.jpg"]], false, null],
    ["no result, no folder", null, [], false, null],
  ] as [string, string | null, [string, string][], boolean, string | null][])("%s", (_, dir, outputs, windows, expected) => {
    const results = new Map<string, FileResult>(outputs.map(([p, o]) => [p, { output_bytes: 1, output_path: o }]));
    expect(folderToReveal(dir, files, results, windows)).toBe(expected);
  });
});
