import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { FileInfo } from "../../lib/types";
import { useFileList, type FileList } from "./use-file-list";

const info = (path: string): FileInfo => ({ path, name: path.slice(1), size_bytes: 1, width: 1, height: 1 });

describe("useFileList", () => {
  // Status and result changes made in a row reach the state together; the operations around
  // them must still see them in the order they were made.
  it.each<[string, (l: FileList) => void, { files: string[]; statuses: object; results: object }]>([
    [
      "changes in a row, then a clear",
      (l) => {
        l.add([info("/a"), info("/b")]);
        l.setStatus("/a", "running");
        l.setResult("/a", { error: "x" });
        l.clear();
        l.setStatus("/b", "failed");
      },
      { files: [], statuses: { "/b": "failed" }, results: {} },
    ],
    [
      "a remove between changes of the same path",
      (l) => {
        l.add([info("/a"), info("/b")]);
        l.setStatus("/a", "done");
        l.remove("/a");
        l.setStatus("/a", "queued");
      },
      { files: ["/b"], statuses: { "/a": "queued" }, results: {} },
    ],
    [
      "changes after markAllQueued stay, those before it are queued and their results dropped",
      (l) => {
        l.add([info("/a"), info("/b")]);
        l.setStatus("/a", "done");
        l.setResult("/a", { error: "old" });
        l.markAllQueued();
        l.setStatus("/b", "running");
        l.setResult("/b", { error: "new" });
      },
      { files: ["/a", "/b"], statuses: { "/a": "queued", "/b": "running" }, results: { "/b": { error: "new" } } },
    ],
  ])("%s", async (_name, steps, expected) => {
    const { result } = renderHook(() => useFileList());
    await act(async () => steps(result.current));
    const l = result.current;
    expect({
      files: l.files.map((f) => f.path),
      statuses: Object.fromEntries(l.statuses),
      results: Object.fromEntries(l.results),
    }).toEqual(expected);
  });
});
