// What the window is doing: nothing, scanning folders, running a batch, or showing its summary.
import type { BatchSummary } from "../../lib/types";

/** A batch's progress as the window shows it; `current` is null until the first item reports. */
export interface PhaseProgress {
  done: number;
  total: number;
  current: string | null;
}

export type BatchPhase =
  | { kind: "idle" }
  | { kind: "scanning" }
  | { kind: "running"; progress: PhaseProgress }
  | { kind: "done"; report: BatchSummary };
