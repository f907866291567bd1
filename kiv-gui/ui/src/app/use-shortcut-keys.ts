// The window's keyboard shortcuts: one listener for the window's life, which reads the state of
// the latest render.
import { useEffect, useLayoutEffect, useRef, type RefObject } from "react";
import type { FileInfo } from "../lib/types";
import type { BatchPhase } from "./phase";
import { arrowTarget, isTextTarget, matchShortcut } from "./shortcuts";

/** What the shortcuts read and call; taken anew at every render. */
export interface ShortcutState {
  phase: BatchPhase;
  helpOpen: boolean;
  runBatch: () => void;
  pickFiles: () => Promise<void>;
  pickFolder: () => Promise<void>;
  fileList: {
    files: readonly FileInfo[];
    selectedPath: string | null;
    remove: (path: string) => void;
    clear: () => void;
    setSelectedPath: (path: string | null) => void;
  };
}

export function useShortcutKeys(
  state: ShortcutState,
  setHelpOpen: (open: boolean | ((open: boolean) => boolean)) => void,
  searchInputRef: RefObject<HTMLInputElement | null>,
): void {
  // Keyboard shortcuts: one listener; it reads the state of the latest render.
  const keyState = useRef(state);
  // Updated before the browser paints, so a key pressed right after a change sees it.
  useLayoutEffect(() => {
    keyState.current = state;
  });
  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      if (isTextTarget(e.target)) return;
      const s = keyState.current;
      const action = matchShortcut(e, {
        helpOpen: s.helpOpen,
        fileCount: s.fileList.files.length,
        running: s.phase.kind === "running",
        hasSelection: s.fileList.selectedPath !== null,
      });
      if (action === null) return;
      if (action !== "close-help") e.preventDefault();
      switch (action) {
        case "close-help":
          setHelpOpen(false);
          break;
        case "run-batch":
          s.runBatch();
          break;
        case "remove-selected":
          if (s.fileList.selectedPath !== null) s.fileList.remove(s.fileList.selectedPath);
          break;
        case "pick-files":
          void s.pickFiles();
          break;
        case "pick-folder":
          void s.pickFolder();
          break;
        case "clear-list":
          s.fileList.clear();
          break;
        case "focus-search":
          searchInputRef.current?.focus();
          searchInputRef.current?.select();
          break;
        case "toggle-help":
          setHelpOpen((open) => !open);
          break;
        case "select-next":
        case "select-previous": {
          const paths = s.fileList.files.map((f: FileInfo) => f.path);
          const next = arrowTarget(paths, s.fileList.selectedPath, action === "select-next" ? 1 : -1);
          if (next !== null) s.fileList.setSelectedPath(next);
          break;
        }
      }
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [setHelpOpen, searchInputRef]);
}
