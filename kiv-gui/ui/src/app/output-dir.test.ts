import { describe, expect, it } from "vitest";
import { autoOutputDir, shortFolderText } from "./output-dir";

describe("autoOutputDir", () => {
  it.each([
    // first path, suffix setting, folder
    ["C:\\photos\\a.jpg", "_resized", "C:\\photos\\resized"],
    ["/home/me/pics/a.jpg", "_resized", "/home/me/pics/resized"],
    // a backslash anywhere makes it the separator, even with slashes about
    ["C:/mixed\\dir\\a.jpg", "_out", "C:/mixed\\dir\\out"],
    ["/a.jpg", "_resized", "/resized"],
    ["a.jpg", "_resized", null],
    ["", "_resized", null],
    // only leading underscores go, then the rest is trimmed
    ["/p/a.jpg", "__", "/p/resized"],
    ["/p/a.jpg", " _web", "/p/_web"],
    ["/p/a.jpg", "_web_", "/p/web_"],
    ["/p/a.jpg", "", "/p/resized"],
    ["/p/a.jpg", "   ", "/p/resized"],
    ["/p/a.jpg", "_ 사진 ", "/p/사진"],
  ])("%j with suffix %j gives %j", (path, suffix, expected) => {
    expect(autoOutputDir(path as string, suffix as string)).toBe(expected);
  });

  it("has no folder without a listed file", () => {
    expect(autoOutputDir(undefined, "_resized")).toBeNull();
    expect(autoOutputDir(null, "_resized")).toBeNull();
  });
});

describe("shortFolderText", () => {
  it("keeps 36 characters and cuts a longer text to an ellipsis and its last 35", () => {
    const exact = "C:\\" + "a".repeat(33);
    expect(shortFolderText(exact)).toBe(exact);
    const long = "C:\\사진\\" + "b".repeat(40);
    expect(shortFolderText(long)).toBe("…" + "b".repeat(35));
  });
});
