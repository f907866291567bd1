import { describe, expect, it } from "vitest";
import { languageTables, translate, uiMessages } from "./i18n";

describe("translate", () => {
  it.each([
    ["ko", "toolbar.clear", "비우기"],
    ["en", "toolbar.clear", "Clear"],
    ["ja", "toolbar.clear", "クリア"],
    ["zh-TW", "toolbar.folder", "文件夹"],
    ["ja", "files.search.empty", "no files match"], // not in Japanese: English
    ["zh-CN", "files.empty.hint", "or use the Files / Folder button above"],
    ["fr", "files.empty.title", "Drag files here"],
    ["xx", "toolbar.clear", "비우기"], // not one of the twelve: Korean
    ["", "drag.title", "여기에 놓으세요"],
    ["toString", "drag.title", "여기에 놓으세요"],
    ["en", "no.such.key", "no.such.key"],
    ["ko", "constructor", "constructor"],
  ])("%s / %s -> %s", (language, key, text) => {
    expect(translate(language, key)).toBe(text);
  });

  it("has 49 keys in Korean and English, the same ones, and 8 in Japanese and Chinese", () => {
    expect(Object.keys(uiMessages.ko)).toHaveLength(49);
    expect(Object.keys(uiMessages.en)).toEqual(Object.keys(uiMessages.ko));
    expect(Object.keys(uiMessages.ja)).toHaveLength(8);
    expect(Object.keys(uiMessages.zh)).toEqual(Object.keys(uiMessages.ja));
    expect(Object.keys(uiMessages.ja).every((k) => Object.hasOwn(uiMessages.ko, k))).toBe(true);
    expect(Object.keys(languageTables)).toHaveLength(12);
  });

  it("shows one capitalised edition word in every table", () => {
    const badges = Object.values(uiMessages).map((t) => t["header.vorn"]);
    expect(new Set(badges).size).toBe(1);
    expect(badges[0]).toMatch(/^[A-Z]+$/);
  });
});
