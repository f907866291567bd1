import { describe, expect, it } from "vitest";
import { autoOutputDir, shortFolderText } from "./output-dir";

describe("autoOutputDir", () => {
  it.each([
    // first path, suffix setting, whether the host is Windows, folder
    ["/home/me/pics/a.jpg", "_resized", false, "/home/me/pics/resized"],
    // only "/" separates folders here: a backslash belongs to the name
    ["/home/u/my\\pics/a.jpg", "_resized", false, "/home/u/my\\pics/resized"],
    ["my\\pics\\a.jpg", "_resized", false, null],
    ["C:\\photos\\a.jpg", "_resized", true, "C:\\photos\\resized"],
    // on Windows a backslash anywhere makes it the separator, even with slashes about
    ["C:/mixed\\dir\\a.jpg", "_out", true, "C:/mixed\\dir\\out"],
    ["C:/photos/a.jpg", "_resized", true, "C:/photos/resized"],
    ["/a.jpg", "_resized", false, "/resized"],
    ["a.jpg", "_resized", false, null],
    ["", "_resized", false, null],
    // only leading underscores go, then the rest is trimmed
    ["/p/a.jpg", "__", false, "/p/resized"],
    ["/p/a.jpg", " _web", false, "/p/_web"],
    ["/p/a.jpg", "_web_", false, "/p/web_"],
    ["/p/a.jpg", "", false, "/p/resized"],
    ["/p/a.jpg", "   ", false, "/p/resized"],
    ["/p/a.jpg", "_ 사진 ", false, "/p/사진"],
  ])("%j with suffix %j (Windows: %j) gives %j", (path, suffix, windows, expected) => {
    expect(autoOutputDir(path as string, suffix as string, windows as boolean)).toBe(expected);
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
