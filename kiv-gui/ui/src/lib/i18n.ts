// The few texts of the main window that follow the language setting. Korean and English carry
// every key; Japanese and Chinese carry some, and a missing text falls back to English, then
// Korean, then the key itself.
import { useCallback } from "react";
import { writtenExtensions, type WrittenFormat } from "./contract";
import { useSettings } from "./settings";

export type MessageTable = Readonly<Record<string, string>>;

/** How the texts name each written format: in full, and in short where extensions are meant. */
const formatLabels: Readonly<Record<WrittenFormat, { full: string; short: string }>> = {
  jpeg: { full: "JPEG", short: "JPG" },
  png: { full: "PNG", short: "PNG" },
  webp: { full: "WebP", short: "WebP" },
  bmp: { full: "BMP", short: "BMP" },
  gif: { full: "GIF", short: "GIF" },
  tiff: { full: "TIFF", short: "TIFF" },
};

/** The written formats' labels in the order of the backend's format table. */
export function formatLabelList(form: "full" | "short"): string[] {
  return (Object.keys(writtenExtensions) as WrittenFormat[]).map((format) => formatLabels[format][form]);
}

const formatLine = formatLabelList("short").join(" · ");

const edition = "BETA";

const ko: MessageTable = {
  "header.vorn": edition,
  "toolbar.files": "파일",
  "toolbar.folder": "폴더",
  "toolbar.clear": "비우기",
  "toolbar.shortcuts": "단축키",
  "files.count": "파일",
  "files.empty.title": "파일을 끌어다 놓으세요",
  "files.empty.hint": "또는 위쪽 파일 / 폴더 버튼",
  "files.empty.formats": formatLine,
  "files.search.placeholder": "파일 이름 검색…",
  "files.search.clear": "검색어 지우기",
  "files.search.empty": "와 일치하는 파일이 없습니다",
  "preview.empty.title": "이미지를 선택하세요",
  "preview.empty.hint": "목록에서 파일을 고르면 미리보기가 나타납니다",
  "preview.original": "원본",
  "preview.result": "결과",
  "preview.processing": "처리 중…",
  "options.preset": "프리셋",
  "options.preset.save": "프리셋 저장",
  "options.preset.customSettings": "사용자 설정",
  "options.size": "크기",
  "options.rotate": "회전",
  "options.effects": "효과",
  "options.color": "색 보정",
  "options.save": "저장 형식",
  "footer.outputDir": "출력 폴더",
  "footer.outputDir.label": "출력 위치",
  "footer.convert": "변환",
  "footer.processing": "처리 중",
  "footer.waiting": "대기 중",
  "footer.addFiles": "파일을 추가하세요",
  "footer.scanning": "폴더 검색 중…",
  "footer.saved": "절약",
  "drag.title": "여기에 놓으세요",
  "drag.hint": "이미지 파일이나 폴더를 놓으면 목록에 추가됩니다",
  "toast.batchDone": "일괄 변환 완료",
  "toast.batchFailed": "일괄 변환 실패",
  "toast.singleDone": "변환 완료",
  "toast.singleFailed": "변환 실패",
  "shortcuts.title": "키보드 단축키",
  "shortcuts.run": "변환 시작",
  "shortcuts.close": "닫기",
  "shortcuts.pickFiles": "파일 추가",
  "shortcuts.pickFolder": "폴더 추가",
  "shortcuts.clear": "목록 비우기",
  "shortcuts.remove": "선택한 파일 제거",
  "shortcuts.navigate": "목록 이동",
  "shortcuts.help": "도움말",
  "shortcuts.search": "파일 검색",
};

const en: MessageTable = {
  "header.vorn": edition,
  "toolbar.files": "Files",
  "toolbar.folder": "Folder",
  "toolbar.clear": "Clear",
  "toolbar.shortcuts": "Shortcuts",
  "files.count": "Files",
  "files.empty.title": "Drag files here",
  "files.empty.hint": "or use the Files / Folder button above",
  "files.empty.formats": formatLine,
  "files.search.placeholder": "Search file name…",
  "files.search.clear": "Clear search",
  "files.search.empty": "no files match",
  "preview.empty.title": "Pick an image",
  "preview.empty.hint": "Choose a file in the list to see its preview",
  "preview.original": "Original",
  "preview.result": "Result",
  "preview.processing": "Processing…",
  "options.preset": "Preset",
  "options.preset.save": "Save preset",
  "options.preset.customSettings": "Custom settings",
  "options.size": "Size",
  "options.rotate": "Rotate",
  "options.effects": "Effects",
  "options.color": "Colour",
  "options.save": "Output format",
  "footer.outputDir": "Output folder",
  "footer.outputDir.label": "Output to",
  "footer.convert": "Convert",
  "footer.processing": "Processing",
  "footer.waiting": "Waiting",
  "footer.addFiles": "Add files",
  "footer.scanning": "Scanning folder…",
  "footer.saved": "saved",
  "drag.title": "Drop here",
  "drag.hint": "Drop image files or folders to add them to the list",
  "toast.batchDone": "Batch finished",
  "toast.batchFailed": "Batch failed",
  "toast.singleDone": "Converted",
  "toast.singleFailed": "Conversion failed",
  "shortcuts.title": "Keyboard Shortcuts",
  "shortcuts.run": "Start converting",
  "shortcuts.close": "Close",
  "shortcuts.pickFiles": "Add files",
  "shortcuts.pickFolder": "Add folder",
  "shortcuts.clear": "Clear the list",
  "shortcuts.remove": "Remove the selected file",
  "shortcuts.navigate": "Move through the list",
  "shortcuts.help": "Help",
  "shortcuts.search": "Search files",
};

const ja: MessageTable = {
  "header.vorn": edition,
  "toolbar.files": "ファイル",
  "toolbar.folder": "フォルダ",
  "toolbar.clear": "クリア",
  "files.empty.title": "ファイルをドロップ",
  "drag.title": "ここにドロップ",
  "preview.empty.title": "画像を選択",
  "shortcuts.title": "ショートカット",
};

const zh: MessageTable = {
  "header.vorn": edition,
  "toolbar.files": "文件",
  "toolbar.folder": "文件夹",
  "toolbar.clear": "清空",
  "files.empty.title": "拖放文件",
  "drag.title": "拖到这里",
  "preview.empty.title": "选择图像",
  "shortcuts.title": "快捷键",
};

export const uiMessages = { ko, en, ja, zh } as const;

export const languageTables: Readonly<Record<string, MessageTable>> = {
  ko,
  en,
  ja,
  "zh-CN": zh,
  "zh-TW": zh,
  es: en,
  fr: en,
  de: en,
  pt: en,
  ru: en,
  vi: en,
  th: en,
};

/** The key's text in a language; an unknown language reads Korean. */
export function translate(language: string, key: string): string {
  const table = Object.hasOwn(languageTables, language) ? languageTables[language] : ko;
  for (const t of [table, en, ko]) {
    if (Object.hasOwn(t, key)) return t[key];
  }
  return key;
}

/** A key-to-text function in the current language; the component follows language changes. */
export function useTranslate(): (key: string) => string {
  const [settings] = useSettings();
  const language = settings.language;
  return useCallback((key: string) => translate(language, key), [language]);
}
