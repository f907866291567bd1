// The help dialog's sections, its shortcut table and its one native call.
import { shellOpen } from "../../lib/shell";

export type HelpSectionId = "start" | "features" | "shortcuts" | "faq" | "about";

export const helpSections: readonly { id: HelpSectionId; label: string; icon: string }[] = [
  { id: "start", label: "빠른 시작", icon: "🚀" },
  { id: "features", label: "주요 기능", icon: "⭐" },
  { id: "shortcuts", label: "단축키", icon: "⌨️" },
  { id: "faq", label: "자주 묻는 질문", icon: "💡" },
  { id: "about", label: "개발자", icon: "👤" },
];

export const firstSection: HelpSectionId = "start";

/** Display only: the main window's key handling does what the rows say. */
export const shortcutList: readonly { keys: readonly string[]; label: string }[] = [
  { keys: ["Enter"], label: "변환 시작" },
  { keys: ["Esc"], label: "이 창 닫기" },
  { keys: ["Ctrl", "O"], label: "파일 추가" },
  { keys: ["Ctrl", "Shift", "O"], label: "폴더 추가" },
  { keys: ["Ctrl", "L"], label: "목록 비우기" },
  { keys: ["Ctrl", "F"], label: "검색 포커스" },
  { keys: ["Delete"], label: "선택 파일 제거" },
  { keys: ["↑", "↓"], label: "파일 선택 이동" },
  { keys: ["?"], label: "이 도움말 열기" },
];

export const productName = "Corvela";
export const helpVersion = __KIV_VERSION__;
export const copyrightLine = "© 2026 QUELLORN";

/** What the engine and the UI are built with. */
export const engineText = "C++20 · libjpeg-turbo · libpng · libwebp · libtiff · giflib · FreeType · oneTBB";
export const uiText = "React · TypeScript · Tailwind CSS";

/** Opens a link with the system; a failure is written to the console as the bare error. */
export async function openHelpLink(url: string): Promise<void> {
  try {
    await shellOpen(url);
  } catch (err) {
    console.error(err);
  }
}
