// The listed files, their statuses and results, and the selection, as one immutable state with
// its operations. Every change answers a new state; the list and the maps are never altered in
// place. Paths are compared as exact texts.
import type { FileInfo, FileResult, FileStatus } from "../../lib/types";

export type { FileResult };

export interface FileListState {
  files: readonly FileInfo[];
  /** A path without an entry counts as "idle". */
  statuses: ReadonlyMap<string, FileStatus>;
  results: ReadonlyMap<string, FileResult>;
  selectedPath: string | null;
}

export const emptyFileList: FileListState = {
  files: [],
  statuses: new Map(),
  results: new Map(),
  selectedPath: null,
};

/** One status or result change of a path, listed or not. */
export type EntryChange =
  { type: "set-status"; path: string; status: FileStatus } | { type: "set-result"; path: string; result: FileResult };

export type FileListAction =
  | EntryChange
  | { type: "add"; files: readonly FileInfo[] }
  | { type: "remove"; path: string }
  | { type: "clear" }
  | { type: "select"; path: string | null }
  /** Several status and result changes at once, in their order: each map is copied once. */
  | { type: "set-entries"; entries: readonly EntryChange[] }
  | { type: "mark-all-queued" };

function without<V>(map: ReadonlyMap<string, V>, key: string): ReadonlyMap<string, V> {
  if (!map.has(key)) return map;
  const next = new Map(map);
  next.delete(key);
  return next;
}

function withEntry<V>(map: ReadonlyMap<string, V>, key: string, value: V): ReadonlyMap<string, V> {
  const next = new Map(map);
  next.set(key, value);
  return next;
}

export function fileListReducer(state: FileListState, action: FileListAction): FileListState {
  switch (action.type) {
    case "add": {
      if (action.files.length === 0) return state;
      const listed = new Set(state.files.map((f) => f.path));
      const added: FileInfo[] = [];
      for (const f of action.files) {
        if (listed.has(f.path)) continue;
        listed.add(f.path);
        added.push(f);
      }
      // The first given record is selected when nothing is, even when it was listed already.
      const selectedPath = state.selectedPath ?? action.files[0].path;
      if (added.length === 0 && selectedPath === state.selectedPath) return state;
      return { ...state, files: added.length ? [...state.files, ...added] : state.files, selectedPath };
    }
    case "remove": {
      const files = state.files.filter((f) => f.path !== action.path);
      return {
        files: files.length === state.files.length ? state.files : files,
        statuses: without(state.statuses, action.path),
        results: without(state.results, action.path),
        // The selection does not move to a neighbour.
        selectedPath: state.selectedPath === action.path ? null : state.selectedPath,
      };
    }
    case "clear":
      return emptyFileList;
    case "select":
      return state.selectedPath === action.path ? state : { ...state, selectedPath: action.path };
    case "set-status":
      return { ...state, statuses: withEntry(state.statuses, action.path, action.status) };
    case "set-result":
      return { ...state, results: withEntry(state.results, action.path, action.result) };
    case "set-entries": {
      if (action.entries.length === 0) return state;
      let statuses: Map<string, FileStatus> | null = null;
      let results: Map<string, FileResult> | null = null;
      for (const e of action.entries) {
        if (e.type === "set-status") (statuses ??= new Map(state.statuses)).set(e.path, e.status);
        else (results ??= new Map(state.results)).set(e.path, e.result);
      }
      return { ...state, statuses: statuses ?? state.statuses, results: results ?? state.results };
    }
    case "mark-all-queued": {
      const statuses = new Map(state.statuses);
      for (const f of state.files) statuses.set(f.path, "queued");
      return { ...state, statuses, results: new Map() };
    }
  }
}

/** The status of a path; no entry is "idle". */
export function statusOf(state: Pick<FileListState, "statuses">, path: string): FileStatus {
  return state.statuses.get(path) ?? "idle";
}

/**
 * The rows the search shows: the text trimmed and lower-cased, matched as a substring of each
 * lower-cased name; an empty text shows every file. The path is not searched.
 */
export function filterFiles(files: readonly FileInfo[], search: string): readonly FileInfo[] {
  const needle = search.trim().toLowerCase();
  if (!needle) return files;
  return files.filter((f) => f.name.toLowerCase().includes(needle));
}

/** The running, done and failed counts over every status entry (never over the shown rows). */
export function statusCounts(statuses: ReadonlyMap<string, FileStatus>): { running: number; done: number; failed: number } {
  const counts = { running: 0, done: 0, failed: 0 };
  for (const s of statuses.values()) if (s === "running" || s === "done" || s === "failed") counts[s] += 1;
  return counts;
}
