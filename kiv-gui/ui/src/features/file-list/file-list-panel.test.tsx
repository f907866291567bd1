import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as format from "../../lib/format";
import type { FileInfo, FileResult, FileStatus } from "../../lib/types";
import { FileListPanel } from "./file-list-panel";

// Every drawing of a row asks for its status badge once: the count of those calls is the count
// of rows drawn.
vi.mock("../../lib/format", async (importOriginal) => {
  const actual = await importOriginal<typeof import("../../lib/format")>();
  return { ...actual, fileStatusBadge: vi.fn(actual.fileStatusBadge) };
});
const rowsDrawn = () => vi.mocked(format.fileStatusBadge).mock.calls.length;

afterEach(cleanup);
beforeEach(() => vi.mocked(format.fileStatusBadge).mockClear());

const files: FileInfo[] = ["cat.png", "dog.png", "cow.jpg", "bird.png", "cod.webp"].map((name) => ({
  path: `/z/${name}`,
  name,
  size_bytes: 1000,
  width: 10,
  height: 10,
}));

interface Change {
  statuses?: Map<string, FileStatus>;
  results?: Map<string, FileResult>;
  selected?: string | null;
}
let change: (c: Change) => void = () => {};

// The panel as the main window holds it: state changed from outside, callbacks that stay the same.
function Window() {
  const [state, setState] = useState<Required<Change>>({ statuses: new Map(), results: new Map(), selected: null });
  change = (c) => setState((s) => ({ ...s, ...c }));
  return (
    <FileListPanel
      files={files}
      statuses={state.statuses}
      results={state.results}
      selectedPath={state.selected}
      onSelect={select}
      onRemove={remove}
      onReveal={reveal}
      onConvertOne={convertOne}
      onContextMenu={contextMenu}
    />
  );
}
const select = vi.fn();
const remove = vi.fn();
const reveal = vi.fn();
const convertOne = vi.fn();
const contextMenu = vi.fn();

describe("the rows drawn again on a change", () => {
  const search = (text: string) => fireEvent.change(screen.getByTestId("file-search"), { target: { value: text } });
  it.each<[string, () => void, number]>([
    ["a keystroke that hides rows draws none of the others", () => search("co"), 0],
    ["a keystroke that changes nothing draws nothing", () => search("."), 0],
    ["one file's new status draws its row", () => change({ statuses: new Map([["/z/dog.png", "running"]]) }), 1],
    ["one file's result draws its row", () => change({ results: new Map([["/z/cow.jpg", { error: "broken" }]]) }), 1],
    ["a new selection draws the row it leaves and the row it takes", () => change({ selected: "/z/bird.png" }), 2],
  ])("%s", (_, act_, drawn) => {
    render(<Window />);
    act(() => change({ selected: "/z/cat.png" }));
    vi.mocked(format.fileStatusBadge).mockClear();
    act(act_);
    expect(rowsDrawn()).toBe(drawn);
  });

  it("rows shown again after a search come back whole, and each row still acts for its own file", () => {
    render(<Window />);
    search("co");
    expect(screen.getAllByRole("listitem").map((r) => r.getAttribute("data-path"))).toEqual(["/z/cow.jpg", "/z/cod.webp"]);
    search("");
    const rows = screen.getAllByRole("listitem");
    expect(rows.map((r) => r.getAttribute("data-path"))).toEqual(files.map((f) => f.path));
    fireEvent.click(rows[3]);
    fireEvent.contextMenu(rows[2], { clientX: 5, clientY: 6 });
    fireEvent.click(screen.getAllByTitle("목록에서 제거")[4]);
    fireEvent.click(screen.getAllByTitle("이 파일만 변환")[1]);
    expect(select.mock.calls).toEqual([["/z/bird.png"], ["/z/cow.jpg"]]);
    expect(contextMenu.mock.calls).toEqual([["/z/cow.jpg", 5, 6]]);
    expect(remove.mock.calls).toEqual([["/z/cod.webp"]]);
    expect(convertOne.mock.calls).toEqual([["/z/dog.png"]]);
  });
});
