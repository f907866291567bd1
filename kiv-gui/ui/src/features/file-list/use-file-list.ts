// The file list of the main window: one state shared by the list, the preview, the batch run and
// the single conversion, changed only through the operations below.
import { useCallback, useMemo, useReducer } from "react";
import type { FileInfo, FileStatus } from "../../lib/types";
import { emptyFileList, fileListReducer, type FileListState, type FileResult } from "./file-list-state";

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
  const setSelectedPath = useCallback((path: string | null) => dispatch({ type: "select", path }), []);
  const add = useCallback((files: readonly FileInfo[]) => dispatch({ type: "add", files }), []);
  const remove = useCallback((path: string) => dispatch({ type: "remove", path }), []);
  const clear = useCallback(() => dispatch({ type: "clear" }), []);
  const setStatus = useCallback((path: string, status: FileStatus) => dispatch({ type: "set-status", path, status }), []);
  const setResult = useCallback((path: string, result: FileResult) => dispatch({ type: "set-result", path, result }), []);
  const markAllQueued = useCallback(() => dispatch({ type: "mark-all-queued" }), []);
  return useMemo(
    () => ({ ...state, setSelectedPath, add, remove, clear, setStatus, setResult, markAllQueued }),
    [state, setSelectedPath, add, remove, clear, setStatus, setResult, markAllQueued],
  );
}
