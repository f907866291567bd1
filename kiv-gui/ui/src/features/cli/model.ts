// The command-line tab's rules and texts: the name box's filter, the result lines of each
// action and the fixed usage example.
import { errorText } from "../../lib/format";
import type { CliStatus } from "../../lib/types";

/** The one-click name, and the command the context-menu entries run. */
export const defaultCommandName = "kiv";

export interface CliNotice {
  kind: "ok" | "err";
  /** May hold a line break. */
  text: string;
}

/** What the name box keeps of a typed text: lower case, only a-z, 0-9, "_" and "-". */
export function filterCommandName(text: string): string {
  return text.toLowerCase().replace(/[^a-z0-9_-]/g, "");
}

/** Whether the context-menu switch may be used: only while the default name is registered. */
export function menuSwitchAllowed(status: CliStatus | null): boolean {
  return status !== null && status.installed.includes(defaultCommandName);
}

/** Whether the one-click registration is offered. */
export function oneClickOffered(status: CliStatus | null): boolean {
  return status !== null && !status.installed.includes(defaultCommandName);
}

export const notices = {
  installed: (name: string, path: string): CliNotice => ({
    kind: "ok",
    text: `✓ '${name}' 등록 완료 → ${path}\n새 cmd/PowerShell 창을 열어야 적용됩니다.`,
  }),
  removed: (name: string): CliNotice => ({ kind: "ok", text: `✓ '${name}' 제거됨` }),
  menuInstalled: (): CliNotice => ({
    kind: "ok",
    text: "✓ 우클릭 메뉴 등록 완료\n폴더 우클릭 → 'kiv로 처리'에서 빠른 압축/인스타/웹/썸네일 사용 가능",
  }),
  menuRemoved: (): CliNotice => ({ kind: "ok", text: "✓ 우클릭 메뉴 제거됨" }),
  failed: (err: unknown): CliNotice => ({ kind: "err", text: errorText(err) }),
};

export const removeQuestion = (name: string) => `'${name}' 명령어를 제거할까요?`;

export const menuNeedsToolTitle = "먼저 'kiv' 명령어를 등록하세요";

// Each command padded so that every "#" stands in the 27th column.
const example = (command: string, comment: string) => `${command.padEnd(26)}# ${comment}`;

export const usageLines: readonly string[] = [
  "cd C:\\photos",
  example("kiv", "현재 폴더 → ./resized/"),
  example("kiv -w 1080", "가로 1080"),
  example("kiv --preset insta", "인스타 1080×1080"),
  example("kiv --target-kb 500", "자동 압축 500KB 이하"),
  'kiv -w 1080 --round 24 --wm "© 2026"',
];
