import { describe, expect, it } from "vitest";
import { errorText } from "../../lib/format";
import { filterCommandName, menuSwitchAllowed, notices, oneClickOffered, usageLines } from "./model";

describe("filterCommandName", () => {
  it.each([
    ["My Tool!", "mytool"],
    ["Photo_2", "photo_2"],
    ["kiv-r", "kiv-r"],
    ["  !!. ", ""],
    ["사진kiv", "kiv"],
    ["a/b\\c.exe", "abcexe"],
  ])("%j keeps %j", (typed, kept) => {
    expect(filterCommandName(typed)).toBe(kept);
  });
});

describe("context-menu switch and one-click button", () => {
  const status = (installed: string[]) => ({ installed, bin_dir: "/h/.kiv/bin", on_path: false });
  it.each([
    [null, false, false],
    [status([]), false, true],
    [status(["kivr", "picresize"]), false, true],
    [status(["kiv", "kivr"]), true, false],
    [status(["kiv2"]), false, true],
  ])("%j: switch %j, one-click %j", (s, switchAllowed, offered) => {
    expect(menuSwitchAllowed(s)).toBe(switchAllowed);
    expect(oneClickOffered(s)).toBe(offered);
  });
});

describe("notices", () => {
  it("a registration answers two lines naming the name and the installed file", () => {
    expect(notices.installed("kiv", "/home/u/.kiv/bin/kiv.exe")).toEqual({
      kind: "ok",
      text: "✓ 'kiv' 등록 완료 → /home/u/.kiv/bin/kiv.exe\n새 cmd/PowerShell 창을 열어야 적용됩니다.",
    });
  });
  it.each([
    [new Error("이름이 비어 있습니다"), "이름이 비어 있습니다"],
    ["복사 실패: denied", "복사 실패: denied"],
    [42, "42"],
  ])("a refusal %j shows %j in red", (err, text) => {
    expect(notices.failed(err)).toEqual({ kind: "err", text });
    expect(errorText(err)).toBe(text);
  });
});

describe("usage block", () => {
  it("holds the six fixed lines with every comment mark in column 27", () => {
    expect(usageLines).toEqual([
      "cd C:\\photos",
      "kiv                       # 현재 폴더 → ./resized/",
      "kiv -w 1080               # 가로 1080",
      "kiv --preset insta        # 인스타 1080×1080",
      "kiv --target-kb 500       # 자동 압축 500KB 이하",
      'kiv -w 1080 --round 24 --wm "© 2026"',
    ]);
    for (const line of usageLines.slice(1, 5)) expect(line.indexOf("#")).toBe(26);
  });
});
