// The texts of a batch and a single conversion: progress, saved size, seconds and the notices.
import type { ToastKind } from "../../components/toast-stack";
import type { BatchProgress, BatchSummary } from "../../lib/types";

/** What a notice says; the toast list adds its id. */
export interface ToastText {
  kind: ToastKind;
  message: string;
  sub?: string;
}

/** Percentage of a progress, halves rounded up; a total of 0 counts as 1. */
export function progressPercent(progress: Pick<BatchProgress, "done" | "total">): number {
  return Math.floor((progress.done * 100) / Math.max(1, progress.total) + 0.5);
}

/** "1.00 MB" from one mebibyte up, else kibibytes with one decimal ("1024.0 KB"). */
export function savedSizeText(bytes: number): string {
  const mb = bytes / 1048576;
  if (mb >= 1) return `${mb.toFixed(2)} MB`;
  return `${(bytes / 1024).toFixed(1)} KB`;
}

export function secondsText(elapsedMs: number): string {
  return (elapsedMs / 1000).toFixed(2);
}

/** The notice at the end of a batch, or null when nothing was processed and nothing failed. */
export function batchDoneToast(report: BatchSummary, savedBytes: number): ToastText | null {
  const seconds = secondsText(report.elapsed_ms);
  if (report.failed > 0) {
    return {
      kind: "error",
      message: `${report.failed}장 실패`,
      sub: `${report.processed}장 완료 · ${seconds}초`,
    };
  }
  if (report.processed > 0) {
    return {
      kind: "success",
      message: `✓ ${report.processed}장 변환 완료`,
      sub: savedBytes > 0 ? `${savedSizeText(savedBytes)} 절약 · ${seconds}초` : `${seconds}초`,
    };
  }
  return null;
}

function firstChars(text: string, n: number): string {
  return Array.from(text).slice(0, n).join("");
}

export function singleDoneToast(name: string, elapsedMs: number): ToastText {
  return { kind: "success", message: `${name} 변환 완료`, sub: `${secondsText(elapsedMs)}초` };
}

export function singleFailedToast(name: string, error: string): ToastText {
  return { kind: "error", message: `${name} 실패`, sub: firstChars(error, 100) };
}

/** Shown when the backend refuses a batch or its task fails, so the queued rows are explained. */
export function batchFailedToast(error: string): ToastText {
  return { kind: "error", message: "변환 실패", sub: firstChars(error, 100) };
}
