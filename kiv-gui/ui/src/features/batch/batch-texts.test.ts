import { describe, expect, it } from "vitest";
import type { BatchSummary } from "../../lib/types";
import {
  batchDoneToast,
  batchFailedToast,
  progressPercent,
  savedSizeText,
  secondsText,
  singleDoneToast,
  singleFailedToast,
} from "./batch-texts";

describe("progressPercent", () => {
  it.each([
    [5, 10, 50],
    [4, 10, 40],
    [0, 0, 0],
    [3, 0, 300],
    [1, 8, 13],
    [29, 200, 15],
    [1, 3, 33],
    [10, 10, 100],
  ])("%i / %i is %i %%", (done, total, p) => {
    expect(progressPercent({ done, total })).toBe(p);
  });
});

describe("savedSizeText and secondsText", () => {
  it.each([
    [1048576, "1.00 MB"],
    [1048575, "1024.0 KB"],
    [1536, "1.5 KB"],
    [1, "0.0 KB"],
    [5 * 1048576 + 524288, "5.50 MB"],
  ])("%i bytes read %s", (bytes, text) => {
    expect(savedSizeText(bytes)).toBe(text);
  });
  it.each([
    [0, "0.00"],
    [1234, "1.23"],
    [61005, "61.01"],
  ])("%i ms read %s", (ms, text) => {
    expect(secondsText(ms)).toBe(text);
  });
});

const summary = (processed: number, failed: number, elapsed_ms: number): BatchSummary => ({
  processed,
  failed,
  skipped: 0,
  elapsed_ms,
  errors: [],
});

describe("batchDoneToast", () => {
  it.each([
    [
      "a failure wins over successes",
      summary(3, 1, 2500),
      5000,
      { kind: "error", message: "1장 실패", sub: "3장 완료 · 2.50초" },
    ],
    ["only failures", summary(0, 2, 40), 0, { kind: "error", message: "2장 실패", sub: "0장 완료 · 0.04초" }],
    [
      "success with saved bytes",
      summary(4, 0, 1234),
      1048576,
      { kind: "success", message: "✓ 4장 변환 완료", sub: "1.00 MB 절약 · 1.23초" },
    ],
    [
      "success, a little saved",
      summary(1, 0, 500),
      2048,
      { kind: "success", message: "✓ 1장 변환 완료", sub: "2.0 KB 절약 · 0.50초" },
    ],
    ["success without saved bytes", summary(2, 0, 990), 0, { kind: "success", message: "✓ 2장 변환 완료", sub: "0.99초" }],
  ])("%s", (_, report, saved, toast) => {
    expect(batchDoneToast(report, saved)).toEqual(toast);
  });
  it("says nothing when nothing was processed and nothing failed", () => {
    expect(batchDoneToast(summary(0, 0, 10), 0)).toBeNull();
  });
});

describe("single conversion and refused batch notices", () => {
  const long = "x".repeat(100) + "y".repeat(50);
  it.each([
    [singleDoneToast("a.jpg", 1500), { kind: "success", message: "a.jpg 변환 완료", sub: "1.50초" }],
    [singleFailedToast("a.jpg", long), { kind: "error", message: "a.jpg 실패", sub: "x".repeat(100) }],
    [singleFailedToast("사진.png", "other: 실패"), { kind: "error", message: "사진.png 실패", sub: "other: 실패" }],
    [batchFailedToast("missing field `resize`"), { kind: "error", message: "변환 실패", sub: "missing field `resize`" }],
    [batchFailedToast(long), { kind: "error", message: "변환 실패", sub: "x".repeat(100) }],
  ])("%j", (toast, expected) => {
    expect(toast).toEqual(expected);
  });
});
