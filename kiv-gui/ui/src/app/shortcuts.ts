// The window's keyboard shortcuts as one table: the first row whose key and condition match
// acts, and the rows after it are not tried.

export type ShortcutAction =
  | "close-help"
  | "run-batch"
  | "remove-selected"
  | "pick-files"
  | "pick-folder"
  | "clear-list"
  | "focus-search"
  | "toggle-help"
  | "select-next"
  | "select-previous";

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

/** What the conditions of the table look at. */
export interface ShortcutState {
  helpOpen: boolean;
  fileCount: number;
  running: boolean;
  hasSelection: boolean;
}

interface ShortcutRow {
  action: ShortcutAction;
  matches: (k: KeyPress, s: ShortcutState) => boolean;
}

// Ctrl also stands for the Meta key; letters match in either case.
const ctrl = (k: KeyPress) => k.ctrlKey || k.metaKey;
const letter = (k: KeyPress, l: string) => k.key.toLowerCase() === l;

export const shortcutTable: readonly ShortcutRow[] = [
  { action: "close-help", matches: (k, s) => k.key === "Escape" && s.helpOpen },
  {
    action: "run-batch",
    matches: (k, s) => k.key === "Enter" && !k.ctrlKey && !k.metaKey && !k.shiftKey && !k.altKey && s.fileCount > 0 && !s.running,
  },
  { action: "remove-selected", matches: (k, s) => k.key === "Delete" && s.hasSelection },
  { action: "pick-files", matches: (k) => ctrl(k) && !k.shiftKey && letter(k, "o") },
  { action: "pick-folder", matches: (k) => ctrl(k) && k.shiftKey && letter(k, "o") },
  { action: "clear-list", matches: (k) => ctrl(k) && letter(k, "l") },
  { action: "focus-search", matches: (k) => ctrl(k) && letter(k, "f") },
  { action: "toggle-help", matches: (k) => k.key === "?" || (k.shiftKey && k.key === "/") },
  { action: "select-next", matches: (k, s) => k.key === "ArrowDown" && s.fileCount > 0 },
  { action: "select-previous", matches: (k, s) => k.key === "ArrowUp" && s.fileCount > 0 },
];

/** The action of the first matching row, or null: then the key keeps its default action. */
export function matchShortcut(key: KeyPress, state: ShortcutState): ShortcutAction | null {
  for (const row of shortcutTable) if (row.matches(key, state)) return row.action;
  return null;
}

/** Keys typed into text fields, select boxes and editable content are never shortcuts. */
export function isTextTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable || target.closest('[contenteditable=""], [contenteditable="true"]')) return true;
  return target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement;
}

/**
 * The path the arrows select: one step from the selected file through the whole list in
 * insertion order; with nothing selected (or a selection that is not listed) both arrows go to
 * the first file, and at the ends the selection stays.
 */
export function arrowTarget(paths: readonly string[], selected: string | null, step: 1 | -1): string | null {
  if (paths.length === 0) return null;
  const i = selected === null ? -1 : paths.indexOf(selected);
  const next = step > 0 ? Math.min(paths.length - 1, i + 1) : Math.max(0, i - 1);
  return paths[next];
}
