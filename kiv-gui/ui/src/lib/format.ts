// Display helpers for the file rows: sizes, savings and status badges.
import type { FileStatus } from "./types";

/** The text of a rejection: the backend rejects with its error text, other code with an Error. */
export function errorText(err: unknown): string {
  if (err instanceof Error) return err.message;
  return typeof err === "string" ? err : String(err);
}

/** A 1024-based size text: "1023 B", "1.5 KB", "2.50 MB" (no unit above MB). */
export function formatBytes(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(2)} MB`;
}

/** The whole percentage saved, 0 to 100; halves round up. */
export function savingsPercent(inputBytes: number, outputBytes: number): number {
  if (inputBytes <= 0) return 0;
  const saved = inputBytes - outputBytes;
  if (saved <= 0) return 0;
  // In whole numbers, so an exact half rounds up: (1 - 17/40) * 100 is 57.49999… in floating point.
  return Math.floor((saved * 200 + inputBytes) / (2 * inputBytes));
}

export interface StatusBadge {
  icon: string;
  cls: string;
  label: string;
}

const badges: Record<string, StatusBadge> = {
  queued: { icon: "·", cls: "bg-zinc-700 text-zinc-300", label: "대기" },
  running: {
    icon: "▶",
    cls: "bg-brand-500/20 text-brand-300 ring-1 ring-brand-500/40 animate-pulse",
    label: "처리 중",
  },
  done: { icon: "✓", cls: "bg-emerald-500/20 text-emerald-300", label: "완료" },
  failed: { icon: "!", cls: "bg-red-500/20 text-red-300", label: "실패" },
};
const idleBadge: StatusBadge = { icon: "·", cls: "bg-zinc-800 text-zinc-500", label: "" };

/** The row badge of a status; "idle" and anything unknown get the idle badge. */
export function fileStatusBadge(status: FileStatus | string): StatusBadge {
  return Object.hasOwn(badges, status) ? badges[status] : idleBadge;
}
