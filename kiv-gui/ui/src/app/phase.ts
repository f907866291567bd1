// What the window is doing: nothing, scanning for files, running a batch, or showing its summary.
import type { BatchSummary } from "../lib/types";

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

// A scan that starts during a batch adds its files and leaves the phase alone: setting
// "scanning" (and then "idle") would enable the convert button over a running batch.

/** The phase once a scan starts. */
export function phaseAtScanStart(phase: BatchPhase): BatchPhase {
  return phase.kind === "running" ? phase : { kind: "scanning" };
}

/** The phase once a scan ends: back to idle only when nothing else has taken over meanwhile. */
export function phaseAtScanEnd(phase: BatchPhase): BatchPhase {
  return phase.kind === "scanning" ? { kind: "idle" } : phase;
}
