import { describe, expect, it } from "vitest";
import { arrowTarget, isTextTarget, matchShortcut, type KeyPress, type ShortcutState } from "./shortcuts";

const key = (k: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  key: k,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  altKey: false,
  ...mods,
});

const listed: ShortcutState = { helpOpen: false, fileCount: 3, running: false, hasSelection: true };
const empty: ShortcutState = { helpOpen: false, fileCount: 0, running: false, hasSelection: false };

describe("matchShortcut", () => {
  it.each<[string, KeyPress, ShortcutState, string | null]>([
    ["Escape closes an open help dialog", key("Escape"), { ...listed, helpOpen: true }, "close-help"],
    ["Escape without the dialog does nothing", key("Escape"), listed, null],
    ["Enter runs the batch", key("Enter"), listed, "run-batch"],
    ["Enter with an empty list keeps its default", key("Enter"), empty, null],
    ["Enter during a batch keeps its default", key("Enter"), { ...listed, running: true }, null],
    ["Ctrl+Enter is no batch", key("Enter", { ctrlKey: true }), listed, null],
    ["Shift+Enter is no batch", key("Enter", { shiftKey: true }), listed, null],
    ["Alt+Enter is no batch", key("Enter", { altKey: true }), listed, null],
    ["Delete removes the selection", key("Delete"), listed, "remove-selected"],
    ["Delete without a selection does nothing", key("Delete"), { ...listed, hasSelection: false }, null],
    ["Ctrl+O picks files", key("o", { ctrlKey: true }), empty, "pick-files"],
    ["Meta+O picks files too", key("o", { metaKey: true }), empty, "pick-files"],
    ["Ctrl+Shift+O picks a folder", key("O", { ctrlKey: true, shiftKey: true }), empty, "pick-folder"],
    ["Ctrl+O in capitals (caps lock) picks files", key("O", { ctrlKey: true }), empty, "pick-files"],
    ["a plain O does nothing", key("o"), listed, null],
    ["Ctrl+L clears", key("l", { ctrlKey: true }), listed, "clear-list"],
    ["Ctrl+Shift+L clears as well", key("L", { ctrlKey: true, shiftKey: true }), listed, "clear-list"],
    ["Ctrl+F focuses the search", key("f", { ctrlKey: true }), listed, "focus-search"],
    ["? toggles the help", key("?", { shiftKey: true }), listed, "toggle-help"],
    ["Shift with / toggles the help", key("/", { shiftKey: true }), listed, "toggle-help"],
    ["a plain / does nothing", key("/"), listed, null],
    ["? closes an open help dialog through the toggle", key("?"), { ...listed, helpOpen: true }, "toggle-help"],
    ["ArrowDown selects the next", key("ArrowDown"), listed, "select-next"],
    ["ArrowUp selects the previous", key("ArrowUp"), listed, "select-previous"],
    ["arrows in an empty list do nothing", key("ArrowDown"), empty, null],
    ["other keys do nothing", key("a"), listed, null],
  ])("%s", (_name, press, state, expected) => {
    expect(matchShortcut(press, state)).toBe(expected);
  });
});

describe("arrowTarget", () => {
  const paths = ["/a.jpg", "/b.jpg", "/c.jpg"];
  it.each<[string | null, 1 | -1, string | null]>([
    [null, 1, "/a.jpg"],
    [null, -1, "/a.jpg"],
    ["/gone.jpg", 1, "/a.jpg"],
    ["/gone.jpg", -1, "/a.jpg"],
    ["/a.jpg", 1, "/b.jpg"],
    ["/b.jpg", -1, "/a.jpg"],
    ["/a.jpg", -1, "/a.jpg"],
    ["/c.jpg", 1, "/c.jpg"],
  ])("from %j by %i selects %j", (selected, step, expected) => {
    expect(arrowTarget(paths, selected, step)).toBe(expected);
  });

  it("has nothing to select in an empty list", () => {
    expect(arrowTarget([], null, 1)).toBeNull();
  });
});

describe("isTextTarget", () => {
  it.each<[string, () => EventTarget | null, boolean]>([
    ["a text box", () => document.createElement("input"), true],
    ["a number field", () => Object.assign(document.createElement("input"), { type: "number" }), true],
    ["a text area", () => document.createElement("textarea"), true],
    ["a select box", () => document.createElement("select"), true],
    [
      "a span inside editable content",
      () => {
        const host = document.createElement("div");
        host.setAttribute("contenteditable", "true");
        const span = document.createElement("span");
        host.appendChild(span);
        return span;
      },
      true,
    ],
    ["a button", () => document.createElement("button"), false],
    ["the window", () => window, false],
    ["nothing", () => null, false],
  ])("%s: %s", (_name, make, expected) => {
    expect(isTextTarget(make())).toBe(expected);
  });
});
