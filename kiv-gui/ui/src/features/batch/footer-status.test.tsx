import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import { batchSummary } from "../../testing/fixtures";
import { FooterStatus, type FooterStatusProps } from "./footer-status";

afterEach(cleanup);

type BatchPhase = FooterStatusProps["status"];

const running = (done: number, total: number): BatchPhase => ({ kind: "running", progress: { done, total, current: null } });

it.each([
  ["idle with savings", { kind: "idle" }, 3, 1048576, "↓ 1.00 MB 절약됨"],
  ["idle with files", { kind: "idle" }, 3, 0, "3장 대기"],
  ["idle and empty", { kind: "idle" }, 0, 0, "파일을 추가하세요"],
  ["scanning", { kind: "scanning" }, 3, 0, " 스캔 중…"],
  ["running, a half rounded up", running(1, 8), 8, 0, "13%"],
  ["running with no total", running(0, 0), 0, 0, "0%"],
  ["done", { kind: "done", report: batchSummary({ processed: 3, elapsed_ms: 1234 }) }, 3, 0, "✓ 3장1.23초"],
  [
    "done with failures",
    { kind: "done", report: batchSummary({ processed: 3, failed: 1, elapsed_ms: 50 }) },
    4,
    0,
    "✓ 3장실패 10.05초",
  ],
] as [string, BatchPhase, number, number, string][])("%s", (_, status, totalFiles, saved, text) => {
  render(<FooterStatus status={status} totalFiles={totalFiles} totalSavedBytes={saved} />);
  expect(screen.getByTestId("footer-status").textContent).toBe(text);
});

it("fills the progress bar to the shown percentage", () => {
  render(<FooterStatus status={running(4, 10)} totalFiles={10} totalSavedBytes={0} />);
  expect(screen.getByTestId("progress-fill").style.width).toBe("40%");
});
