import { describe, expect, it } from "vitest";
import { fileStatusBadge, formatBytes, savingsPercent } from "./format";

describe("formatBytes", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [1_048_575, "1024.0 KB"],
    [1_048_576, "1.00 MB"],
    [2_621_440, "2.50 MB"],
    [5 * 1024 ** 3, "5120.00 MB"],
  ])("%d bytes -> %s", (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });
});

describe("savingsPercent", () => {
  it.each([
    [8, 7, 13], // 12.5 rounds up
    [1000, 1200, 0], // grew: nothing saved
    [0, 100, 0],
    [-5, 1, 0],
    [1000, 0, 100],
    [1000, 1000, 0],
    [3, 2, 33],
    [200, 1, 100], // 99.5 rounds up
    // exact halves that floating-point division puts just below the half
    [40, 17, 58],
    [40, 37, 8],
    [80, 34, 58],
    [5_000_000_000, 2_125_000_000, 58],
  ])("%d -> %d bytes saves %d%%", (input, output, pct) => {
    expect(savingsPercent(input, output)).toBe(pct);
  });
});

describe("fileStatusBadge", () => {
  it.each([
    ["queued", "·", "대기"],
    ["running", "▶", "처리 중"],
    ["done", "✓", "완료"],
    ["failed", "!", "실패"],
    ["idle", "·", ""],
    ["constructor", "·", ""],
    ["whatever", "·", ""],
  ])("%s", (status, icon, label) => {
    const badge = fileStatusBadge(status);
    expect([badge.icon, badge.label]).toEqual([icon, label]);
  });

  it("gives any unknown status the idle classes", () => {
    expect(fileStatusBadge("nope").cls).toBe("bg-zinc-800 text-zinc-500");
    expect(fileStatusBadge("running").cls).toBe("bg-brand-500/20 text-brand-300 ring-1 ring-brand-500/40 animate-pulse");
  });
});
