import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, uninstallFakeBridge } from "../../testing/fake-bridge";
import { helpSections, openHelpLink, shortcutList } from "./model";

describe("help tables", () => {
  it("has the five sections in order, starting with the quick start", () => {
    expect(helpSections.map((s) => `${s.icon} ${s.label}`)).toEqual([
      "🚀 빠른 시작",
      "⭐ 주요 기능",
      "⌨️ 단축키",
      "💡 자주 묻는 질문",
      "👤 개발자",
    ]);
  });
  it("lists the nine shortcut rows", () => {
    expect(shortcutList.map((r) => `${r.keys.join("+")} ${r.label}`)).toEqual([
      "Enter 변환 시작",
      "Esc 이 창 닫기",
      "Ctrl+O 파일 추가",
      "Ctrl+Shift+O 폴더 추가",
      "Ctrl+L 목록 비우기",
      "Ctrl+F 검색 포커스",
      "Delete 선택 파일 제거",
      "↑+↓ 파일 선택 이동",
      "? 이 도움말 열기",
    ]);
  });
});

describe("openHelpLink", () => {
  afterEach(() => {
    uninstallFakeBridge();
    vi.restoreAllMocks();
  });

  it("asks the shell service to open the target with no program", async () => {
    const bridge = installFakeBridge();
    await openHelpLink("mailto:support@quellorn.example");
    expect(bridge.sent()).toEqual([{ kind: "service", name: "shell.open", args: '{"path":"mailto:support@quellorn.example"}' }]);
  });

  it("writes a refusal to the console as the bare error and resolves", async () => {
    installFakeBridge().service("shell.open", () => {
      throw new Error("the target is not allowed to be opened: file:///etc");
    });
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    await expect(openHelpLink("file:///etc")).resolves.toBeUndefined();
    expect(logged).toHaveBeenCalledTimes(1);
    expect(logged.mock.calls[0]).toHaveLength(1);
    expect(String(logged.mock.calls[0][0])).toContain("the target is not allowed to be opened");
  });
});
