// The file list of the main window: one state shared by the list, the preview, the batch run and
// the single conversion, changed only through the operations below.
import { useCallback, useMemo, useReducer, useRef } from "react";
import type { FileInfo, FileStatus } from "../../lib/types";
import {
  emptyFileList,
  fileListReducer,
  type EntryChange,
  type FileListAction,
  type FileListState,
  type FileResult,
} from "./file-list-state";

export interface FileList extends FileListState {
  setSelectedPath: (path: string | null) => void;
  /** Appends the records whose path is not listed yet; selects the first given when nothing is. */
  add: (files: readonly FileInfo[]) => void;
  /** Drops the file, its status and its result; a removed selection selects nothing. */
  remove: (path: string) => void;
  clear: () => void;
  /** Sets a path's status, listed or not. */
  setStatus: (path: string, status: FileStatus) => void;
  setResult: (path: string, result: FileResult) => void;
  /** Every listed file becomes "queued" and every result is dropped. */
  markAllQueued: () => void;
}

export function useFileList(): FileList {
  const [state, dispatch] = useReducer(fileListReducer, emptyFileList);
  // Status and result changes made in a row (a batch's events come many to a script) reach the
  // state as one change, so a long list's maps are copied once for them, not once each. Any
  // other operation hands them on first, so every change keeps its order.
  const pending = useRef<EntryChange[]>([]);
  const flush = useCallback(() => {
    if (pending.current.length === 0) return;
    const entries = pending.current;
    pending.current = [];
    dispatch({ type: "set-entries", entries });
  }, []);
  const change = useCallback(
    (entry: EntryChange) => {
      if (pending.current.push(entry) === 1) queueMicrotask(flush);
    },
    [flush],
  );
  const send = useCallback(
    (action: FileListAction) => {
      flush();
      dispatch(action);
    },
    [flush],
  );
  const setSelectedPath = useCallback((path: string | null) => send({ type: "select", path }), [send]);
  const add = useCallback((files: readonly FileInfo[]) => send({ type: "add", files }), [send]);
  const remove = useCallback((path: string) => send({ type: "remove", path }), [send]);
  const clear = useCallback(() => send({ type: "clear" }), [send]);
  const setStatus = useCallback((path: string, status: FileStatus) => change({ type: "set-status", path, status }), [change]);
  const setResult = useCallback((path: string, result: FileResult) => change({ type: "set-result", path, result }), [change]);
  const markAllQueued = useCallback(() => send({ type: "mark-all-queued" }), [send]);
  return useMemo(
    () => ({ ...state, setSelectedPath, add, remove, clear, setStatus, setResult, markAllQueued }),
    [state, setSelectedPath, add, remove, clear, setStatus, setResult, markAllQueued],
  );
}
