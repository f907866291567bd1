import { afterEach, describe, expect, it, vi } from "vitest";
import { hostIsWindows, isSeparator, lastComponent, separatorFor } from "./path-text";

afterEach(() => vi.unstubAllGlobals());

describe("the host's folder separators", () => {
  it.each([
    ["Linux x86_64", false],
    ["Win32", true],
    ["MacIntel", false],
    ["", false],
  ])("the platform %j is Windows: %j", (platform, windows) => {
    vi.stubGlobal("navigator", { platform });
    expect(hostIsWindows()).toBe(windows);
  });

  it.each([
    // path, whether the host is Windows, separator it continues with, last component
    ["/home/u/out\\2024", false, "/", "out\\2024"],
    ["my\\pics\\mark.png", false, "/", "my\\pics\\mark.png"],
    ["/logos/mark.png", false, "/", "mark.png"],
    ["C:\\logos\\mark.png", true, "\\", "mark.png"],
    ["C:/logos\\sub/mark.png", true, "\\", "mark.png"],
    ["C:/logos/mark.png", true, "/", "mark.png"],
    ["mark.png", true, "/", "mark.png"],
  ] as const)("%j (Windows: %j) continues with %j and ends in %j", (path, windows, sep, last) => {
    expect(separatorFor(path, windows)).toBe(sep);
    expect(lastComponent(path, windows)).toBe(last);
  });

  it("takes a backslash for a separator only on Windows", () => {
    expect([isSeparator("/", false), isSeparator("\\", false), isSeparator("a", false)]).toEqual([true, false, false]);
    expect([isSeparator("/", true), isSeparator("\\", true), isSeparator(undefined, true)]).toEqual([true, true, false]);
  });
});
