// The window's phase is shared with the working screen; its declaration lives with the other
// shared records.
export type { BatchPhase, PhaseProgress } from "../../lib/types";
