// The settings dialog's fixed tables (tabs, choices and their texts) and the small rules behind
// its labels, the processor count, the runtime name and the reset.
import {
  defaultSettings,
  type AppSettings,
  type DefaultFormat,
  type LanguageCode,
  type PreviewQuality,
  type ThemeSetting,
} from "../../lib/settings";
import { formatLabelList } from "../../lib/i18n";
import type { ListsExactly } from "../../lib/type-checks";

export type SettingsTabId = "general" | "appearance" | "defaults" | "cli" | "performance" | "about";

export interface SettingsTab {
  id: SettingsTabId;
  label: string;
  /** The tab's icon name; the same as its id. */
  icon: SettingsTabId;
}

export const settingsTabs: readonly SettingsTab[] = [
  { id: "general", label: "일반", icon: "general" },
  { id: "appearance", label: "외관", icon: "appearance" },
  { id: "defaults", label: "변환 기본값", icon: "defaults" },
  { id: "cli", label: "CLI 통합", icon: "cli" },
  { id: "performance", label: "성능", icon: "performance" },
  { id: "about", label: "정보", icon: "about" },
];

/** The tab every opening of the dialog starts on. */
export const firstTab: SettingsTabId = "general";

export const appVersion = __KIV_VERSION__;

// The build's date (YYYY-MM-DD), put in by the bundler; absent in a build that does not set it.
declare const __KIV_BUILD_DATE__: string | undefined;
const buildDate = typeof __KIV_BUILD_DATE__ === "string" ? __KIV_BUILD_DATE__ : "";

/** The build row: version, build date and what the program is built with. */
export const buildInfoText = [`v${appVersion}`, buildDate, "C++20 · React · TypeScript · Tailwind CSS"]
  .filter((part) => part !== "")
  .join(" · ");

export const languageOptions: readonly { value: LanguageCode; label: string }[] = [
  { value: "ko", label: "한국어" },
  { value: "en", label: "English" },
  { value: "ja", label: "日本語" },
  { value: "zh-CN", label: "中文 (简体)" },
  { value: "zh-TW", label: "中文 (繁體)" },
  { value: "es", label: "Español" },
  { value: "fr", label: "Français" },
  { value: "de", label: "Deutsch" },
  { value: "pt", label: "Português" },
  { value: "ru", label: "Русский" },
  { value: "vi", label: "Tiếng Việt" },
  { value: "th", label: "ไทย" },
];

export const themeCards: readonly { value: ThemeSetting; title: string; line: string }[] = [
  { value: "light", title: "라이트", line: "밝은 테마" },
  { value: "dark", title: "다크", line: "어두운 테마" },
  { value: "system", title: "시스템", line: "OS 설정 따라감" },
];

export const previewQualityButtons: readonly { value: PreviewQuality; label: string }[] = [
  { value: "fast", label: "빠름" },
  { value: "balanced", label: "균형" },
  { value: "high", label: "고품질" },
];

export const formatOptions = [
  { value: "jpeg", label: "JPEG" },
  { value: "png", label: "PNG" },
  { value: "webp", label: "WebP" },
  { value: "keep-original", label: "원본 유지" },
] as const satisfies readonly { value: DefaultFormat; label: string }[];
const everyDefaultFormat: ListsExactly<typeof formatOptions, DefaultFormat> = true;
void everyDefaultFormat;

export const thumbnailSlider = { min: 80, max: 320, step: 8 } as const;
export const qualitySlider = { min: 1, max: 100, step: 1 } as const;

export const supportedFormats = formatLabelList("full");

// Stored values are shown as stored, without repair.
export const thumbnailSizeLabel = (n: unknown) => `썸네일 크기  ·  ${String(n)}px`;
export const defaultQualityLabel = (n: unknown) => `기본 품질  ·  ${String(n)}`;

/** The logical processors the web view reports; 8 when it reports none or 0. */
export function processorCount(nav: { hardwareConcurrency?: number } | undefined): number {
  const n = nav?.hardwareConcurrency;
  return typeof n === "number" && n > 0 ? n : 8;
}

/** The thread row's label: "자동 (c)" for 0, else the stored number. */
export function threadLabel(numThreads: unknown, cpus: number): string {
  const value = numThreads === 0 ? `자동 (${cpus})` : String(numThreads);
  return `스레드 수  ·  ${value}`;
}

export function threadHint(cpus: number): string {
  return `이 시스템에서 감지된 CPU: ${cpus}개. 현재 자동(전체)로 동작 — 슬라이더는 추후 적용 예정`;
}

/** The slider's upper end: at least 1. */
export function threadSliderMax(cpus: number): number {
  return Math.max(1, cpus);
}

/** The last blank-separated word of the user agent; "—" when there is none. */
export function runtimeName(userAgent: string | undefined | null): string {
  const words = (userAgent ?? "").trim().split(/\s+/);
  const last = words[words.length - 1];
  return last ? last : "—";
}

export const resetQuestion = "모든 설정을 기본값으로 되돌릴까요?";

/**
 * Asks the yes/no question and, on yes, replaces the whole record with the defaults (which drops
 * every key outside them). A failed question counts as no.
 */
export async function resetAllSettings(
  ask: (question: string) => Promise<boolean>,
  update: (change: (current: AppSettings) => AppSettings) => void,
): Promise<boolean> {
  const yes = await ask(resetQuestion).then(
    (answer) => answer === true,
    () => false,
  );
  if (yes) update(() => ({ ...defaultSettings }));
  return yes;
}
