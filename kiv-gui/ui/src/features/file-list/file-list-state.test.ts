import { describe, expect, it } from "vitest";
import type { FileInfo, FileStatus } from "../../lib/types";
import {
  emptyFileList,
  fileListReducer,
  filterFiles,
  statusCounts,
  type FileListAction,
  type FileListState,
} from "./file-list-state";

const info = (path: string, name = path.slice(path.lastIndexOf("/") + 1)): FileInfo => ({
  path,
  name,
  size_bytes: 100,
  width: 10,
  height: 10,
});

function run(...actions: FileListAction[]): FileListState {
  return actions.reduce(fileListReducer, emptyFileList);
}

// A readable picture of a state: paths, selection, and the map entries.
function view(s: FileListState) {
  return {
    files: s.files.map((f) => f.path),
    selected: s.selectedPath,
    statuses: Object.fromEntries(s.statuses),
    results: Object.fromEntries(s.results),
  };
}

const a = info("/in/a.jpg");
const b = info("/in/b.jpg");
const c = info("/in/c.jpg");

describe("fileListReducer", () => {
  it.each<[string, FileListAction[], ReturnType<typeof view>]>([
    [
      "add appends in order and selects the first given",
      [{ type: "add", files: [a, b] }],
      { files: ["/in/a.jpg", "/in/b.jpg"], selected: "/in/a.jpg", statuses: {}, results: {} },
    ],
    [
      "a path listed already, or twice in one call, is listed once",
      [
        { type: "add", files: [a] },
        { type: "add", files: [b, a, b, c] },
      ],
      { files: ["/in/a.jpg", "/in/b.jpg", "/in/c.jpg"], selected: "/in/a.jpg", statuses: {}, results: {} },
    ],
    [
      "paths differing in letter case are two files",
      [{ type: "add", files: [a, info("/in/A.jpg")] }],
      { files: ["/in/a.jpg", "/in/A.jpg"], selected: "/in/a.jpg", statuses: {}, results: {} },
    ],
    [
      "with nothing selected, a listed first record is selected",
      [
        { type: "add", files: [a, b] },
        { type: "select", path: null },
        { type: "add", files: [b, c] },
      ],
      { files: ["/in/a.jpg", "/in/b.jpg", "/in/c.jpg"], selected: "/in/b.jpg", statuses: {}, results: {} },
    ],
    [
      "an empty add keeps an empty selection",
      [
        { type: "add", files: [a] },
        { type: "select", path: null },
        { type: "add", files: [] },
      ],
      { files: ["/in/a.jpg"], selected: null, statuses: {}, results: {} },
    ],
    [
      "removing the selected file selects nothing",
      [
        { type: "add", files: [a, b] },
        { type: "set-status", path: "/in/a.jpg", status: "done" },
        { type: "set-result", path: "/in/a.jpg", result: { output_bytes: 5, output_path: "/o/a.jpg" } },
        { type: "remove", path: "/in/a.jpg" },
      ],
      { files: ["/in/b.jpg"], selected: null, statuses: {}, results: {} },
    ],
    [
      "removing another file keeps the selection",
      [
        { type: "add", files: [a, b] },
        { type: "remove", path: "/in/b.jpg" },
      ],
      { files: ["/in/a.jpg"], selected: "/in/a.jpg", statuses: {}, results: {} },
    ],
    [
      "clear empties everything",
      [{ type: "add", files: [a, b] }, { type: "set-status", path: "/in/a.jpg", status: "failed" }, { type: "clear" }],
      { files: [], selected: null, statuses: {}, results: {} },
    ],
    [
      "statuses and results are kept by path, listed or not",
      [
        { type: "add", files: [a] },
        { type: "set-status", path: "/gone.jpg", status: "running" },
        { type: "set-result", path: "/in/a.jpg", result: { error: "first" } },
        { type: "set-result", path: "/in/a.jpg", result: { error: "second" } },
      ],
      {
        files: ["/in/a.jpg"],
        selected: "/in/a.jpg",
        statuses: { "/gone.jpg": "running" },
        results: { "/in/a.jpg": { error: "second" } },
      },
    ],
    [
      "changes given together apply in their order, as one by one",
      [
        { type: "add", files: [a] },
        { type: "set-result", path: "/in/b.jpg", result: { error: "kept" } },
        {
          type: "set-entries",
          entries: [
            { type: "set-status", path: "/in/a.jpg", status: "running" },
            { type: "set-result", path: "/in/a.jpg", result: { error: "first" } },
            { type: "set-status", path: "/gone.jpg", status: "queued" },
            { type: "set-status", path: "/in/a.jpg", status: "failed" },
            { type: "set-result", path: "/in/a.jpg", result: { error: "second" } },
          ],
        },
      ],
      {
        files: ["/in/a.jpg"],
        selected: "/in/a.jpg",
        statuses: { "/in/a.jpg": "failed", "/gone.jpg": "queued" },
        results: { "/in/b.jpg": { error: "kept" }, "/in/a.jpg": { error: "second" } },
      },
    ],
    [
      "markAllQueued queues every listed file, keeps other entries and drops every result",
      [
        { type: "add", files: [a, b] },
        { type: "set-status", path: "/in/a.jpg", status: "done" },
        { type: "set-status", path: "/gone.jpg", status: "failed" },
        { type: "set-result", path: "/in/a.jpg", result: { output_bytes: 1, output_path: "/o/a.jpg" } },
        { type: "mark-all-queued" },
      ],
      {
        files: ["/in/a.jpg", "/in/b.jpg"],
        selected: "/in/a.jpg",
        statuses: { "/in/a.jpg": "queued", "/gone.jpg": "failed", "/in/b.jpg": "queued" },
        results: {},
      },
    ],
  ])("%s", (_name, actions, expected) => {
    expect(view(run(...actions))).toEqual(expected);
  });

  it("no changes given together leave the state as it was", () => {
    const before = run({ type: "add", files: [a] });
    expect(fileListReducer(before, { type: "set-entries", entries: [] })).toBe(before);
  });

  it("a listed record is never replaced by a later add", () => {
    const s = run({ type: "add", files: [a] }, { type: "add", files: [{ ...a, size_bytes: 999 }] });
    expect(s.files[0]).toBe(a);
  });

  it("never alters the state it was given", () => {
    const before = run({ type: "add", files: [a, b] }, { type: "set-status", path: "/in/a.jpg", status: "done" });
    const statuses = before.statuses;
    const files = before.files;
    fileListReducer(before, { type: "mark-all-queued" });
    fileListReducer(before, { type: "remove", path: "/in/a.jpg" });
    fileListReducer(before, { type: "set-entries", entries: [{ type: "set-status", path: "/in/a.jpg", status: "failed" }] });
    expect(before.statuses).toBe(statuses);
    expect(Object.fromEntries(statuses)).toEqual({ "/in/a.jpg": "done" });
    expect(before.files).toBe(files);
    expect(files.length).toBe(2);
  });
});

describe("filterFiles", () => {
  const files = [info("/x/Photo.JPG"), info("/jpg/other.png"), info("/x/ÉTÉ.png"), info("/x/사진.webp")];
  it.each<[string, string[]]>([
    ["", ["Photo.JPG", "other.png", "ÉTÉ.png", "사진.webp"]],
    ["   ", ["Photo.JPG", "other.png", "ÉTÉ.png", "사진.webp"]],
    // trimmed and lower-cased; the path is not searched
    [" jpg ", ["Photo.JPG"]],
    ["PHOTO", ["Photo.JPG"]],
    ["été", ["ÉTÉ.png"]],
    ["사진", ["사진.webp"]],
    [".png", ["other.png", "ÉTÉ.png"]],
    ["nothing", []],
  ])("%j shows %j", (search, names) => {
    expect(filterFiles(files, search).map((f) => f.name)).toEqual(names);
  });
});

describe("statusCounts", () => {
  it("counts running, done and failed over every entry", () => {
    const statuses = new Map<string, FileStatus>([
      ["/a", "running"],
      ["/b", "done"],
      ["/c", "done"],
      ["/d", "failed"],
      ["/e", "queued"],
      ["/f", "idle"],
    ]);
    expect(statusCounts(statuses)).toEqual({ running: 1, done: 2, failed: 1 });
  });
});
