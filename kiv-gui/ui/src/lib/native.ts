// The native services the UI uses: file and folder pickers, message and yes/no dialogs, and the
// window's file-drop notifications.
import { callService, listen, type BridgeEvent } from "./bridge";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  multiple?: boolean;
  directory?: boolean;
  defaultPath?: string;
  filters?: DialogFilter[];
}

/** One path (directory or single pick), a list (multiple), or null when cancelled. */
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return callService("dialog.open", options);
}

export function saveDialog(options: { title?: string; defaultPath?: string; filters?: DialogFilter[] } = {}) {
  return callService<string | null>("dialog.save", options);
}

export function message(text: string, options: { title?: string; kind?: "info" | "warning" | "error" } = {}) {
  return callService<void>("dialog.message", { message: text, ...options });
}

/** A native yes/no question; resolves to the answer. */
export function confirm(text: string, options: { title?: string } = {}) {
  return callService<boolean>("dialog.confirm", { message: text, ...options });
}

// Opening links lives in ./shell (shellOpen, openExternal).

export interface DragPayload {
  paths?: string[];
  position?: { x: number; y: number };
}

export type DragKind = "enter" | "over" | "drop" | "leave";

/** Follows the window's file drags; resolves to the function that ends all four subscriptions. */
export async function onDragDrop(handler: (kind: DragKind, payload: DragPayload) => void): Promise<() => void> {
  const kinds: DragKind[] = ["enter", "over", "drop", "leave"];
  const stops = await Promise.all(
    kinds.map((kind) => listen<DragPayload>(`drag:${kind}`, (e: BridgeEvent<DragPayload>) => handler(kind, e.payload ?? {}))),
  );
  return () => stops.forEach((stop) => stop());
}
