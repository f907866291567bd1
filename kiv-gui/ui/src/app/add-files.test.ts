import { afterEach, describe, expect, it, vi } from "vitest";
import type { FileInfo } from "../lib/types";
import { pathsOfDroppedFiles, pickedPaths, scanDroppedPaths } from "./add-files";

const info = (path: string): FileInfo => ({ path, name: path.split("/").pop() ?? "", size_bytes: 1, width: 1, height: 1 });

afterEach(() => vi.restoreAllMocks());

describe("scanDroppedPaths", () => {
  it("scans one path after the other and keeps going past a failure", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const order: string[] = [];
    let active = 0;
    const scan = async (path: string) => {
      active += 1;
      expect(active).toBe(1);
      order.push(path);
      await Promise.resolve();
      active -= 1;
      if (path === "/bad") throw "path does not exist: /bad";
      if (path === "/dir") return [info("/dir/a.png"), info("/dir/sub/b.png")];
      if (path === "/notes.txt") return [];
      return [info(path)];
    };
    const got = await scanDroppedPaths(["/dir", "/bad", "/c.jpg", "/notes.txt"], scan);
    expect(order).toEqual(["/dir", "/bad", "/c.jpg", "/notes.txt"]);
    expect(got.map((f) => f.path)).toEqual(["/dir/a.png", "/dir/sub/b.png", "/c.jpg"]);
    expect(log).toHaveBeenCalledWith("scan failed", "/bad", "path does not exist: /bad");
  });
});

describe("pickedPaths", () => {
  it.each([
    [null, []],
    [undefined, []],
    ["/a.jpg", ["/a.jpg"]],
    [
      ["/a.jpg", "/b.jpg"],
      ["/a.jpg", "/b.jpg"],
    ],
  ])("%j gives %j", (answer, expected) => {
    expect(pickedPaths(answer as string | string[] | null | undefined)).toEqual(expected);
  });
});

describe("pathsOfDroppedFiles", () => {
  it("takes the paths the file objects carry and skips those without", () => {
    const withPath = Object.assign(new File([], "a.png"), { path: "C:\\in\\a.png" });
    const bare = new File([], "b.png");
    const blank = Object.assign(new File([], "c.png"), { path: "" });
    expect(pathsOfDroppedFiles([withPath, bare, blank])).toEqual(["C:\\in\\a.png"]);
    expect(pathsOfDroppedFiles(null)).toEqual([]);
  });
});
