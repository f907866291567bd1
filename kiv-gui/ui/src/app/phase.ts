// How scans move the window's phase (nothing, scanning, a running batch, or its summary).
import type { BatchPhase } from "../lib/types";

export type { BatchPhase };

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
