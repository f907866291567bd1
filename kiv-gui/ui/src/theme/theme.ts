// Light, dark or following the system: the setting becomes the class "dark" and the attribute
// data-theme on the document root. A stored value outside the three reads as light, as the
// page's early script already drew it.
import type { ThemeSetting } from "../lib/settings";

export type ThemePreference = ThemeSetting;
export type EffectiveTheme = "light" | "dark";

const darkQuery = "(prefers-color-scheme: dark)";

export const themeCycle: Readonly<Record<ThemePreference, ThemePreference>> = {
  light: "dark",
  dark: "system",
  system: "light",
};

export const themeLabels: Readonly<Record<ThemePreference, string>> = {
  light: "라이트",
  dark: "다크",
  system: "시스템",
};

/** One of the three settings; anything else counts as "light". */
export function knownPreference(value: unknown): ThemePreference {
  return value === "dark" || value === "system" ? value : "light";
}

function systemIsDark(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia(darkQuery).matches;
}

export function resolveTheme(preference: ThemePreference | string): EffectiveTheme {
  if (preference === "system") return systemIsDark() ? "dark" : "light";
  return preference === "dark" ? "dark" : "light";
}

export function applyTheme(preference: ThemePreference | string): void {
  const effective = resolveTheme(preference);
  const root = document.documentElement;
  root.classList.toggle("dark", effective === "dark");
  root.setAttribute("data-theme", effective);
}

/** Calls back with the system's scheme at each change; answers the function that stops watching. */
export function watchSystemTheme(callback: (theme: EffectiveTheme) => void): () => void {
  if (typeof window.matchMedia !== "function") return () => {};
  const query = window.matchMedia(darkQuery);
  const listener = (e: MediaQueryListEvent) => callback(e.matches ? "dark" : "light");
  query.addEventListener("change", listener);
  return () => query.removeEventListener("change", listener);
}
