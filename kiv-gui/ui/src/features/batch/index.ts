// What the main window uses of the converting feature.
export { useBatchRun, totalSavedBytes, type ConversionFileList } from "./use-batch";
export { ContextMenu, useContextMenuState, type MenuItem, type OpenMenu } from "./context-menu";
export { ToastStack, useToasts, type Toast, type PushToast } from "./toasts";
export { FooterStatus } from "./footer-status";
export { playDoneChime } from "./chime";
export type { BatchPhase, PhaseProgress } from "./phase";
