// What the main window uses of the converting feature.
export { useBatchRun, totalSavedBytes, type ConversionFileList } from "./use-batch";
export { FooterStatus } from "./footer-status";
export { playDoneChime } from "./chime";
export type { BatchPhase, PhaseProgress } from "./phase";
