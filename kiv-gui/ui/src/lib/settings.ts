// The user's settings: one record cached for the page, stored whole as compact JSON under one
// local-storage key at every change, with every subscriber told synchronously.
import { useCallback, useEffect, useState } from "react";
import { defaultSuffix, type SaveFormatChoice } from "./contract";

export type ThemeSetting = "light" | "dark" | "system";
export type PreviewQuality = "fast" | "balanced" | "high";
/** The save format a new window starts with: one the window offers, or "keep-original" (a null format). */
export type DefaultFormat = SaveFormatChoice | "keep-original";
export type LanguageCode = "ko" | "en" | "ja" | "zh-CN" | "zh-TW" | "es" | "fr" | "de" | "pt" | "ru" | "vi" | "th";

export interface AppSettings {
  theme: ThemeSetting;
  defaultOutputDir: string | null;
  defaultSuffix: string;
  overwriteExisting: boolean;
  preserveStructure: boolean;
  openOutputAfterDone: boolean;
  previewQuality: PreviewQuality;
  thumbnailSize: number;
  useGpuPreview: boolean;
  autoOrient: boolean;
  stripExif: boolean;
  soundOnDone: boolean;
  numThreads: number;
  defaultFormat: DefaultFormat;
  defaultQuality: number;
  language: LanguageCode;
}

export const SETTINGS_KEY = "kiv.settings.v1";

/** The defaults, in the stored order. Shared: never modify it, copy it. */
export const defaultSettings: Readonly<AppSettings> = Object.freeze({
  theme: "system",
  defaultOutputDir: null,
  defaultSuffix,
  overwriteExisting: false,
  preserveStructure: true,
  openOutputAfterDone: false,
  previewQuality: "balanced",
  thumbnailSize: 160,
  useGpuPreview: false,
  autoOrient: true,
  stripExif: false,
  soundOnDone: false,
  numThreads: 0,
  defaultFormat: "jpeg",
  defaultQuality: 85,
  language: "ko",
});

type Subscriber = (settings: AppSettings) => void;

let cached: AppSettings | null = null;
const settingsSubscribers = new Set<Subscriber>();

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

/** Reads the stored record: the defaults overlaid with every stored member, extras kept after them. */
export function loadSettings(): AppSettings {
  let text: string | null;
  try {
    text = storage()?.getItem(SETTINGS_KEY) ?? null;
  } catch {
    return { ...defaultSettings };
  }
  if (!text) return { ...defaultSettings };
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { ...defaultSettings };
  }
  // Only an object has members to merge; a stored array, number or null counts as nothing stored.
  if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed)) return { ...defaultSettings };
  return { ...defaultSettings, ...(parsed as Partial<AppSettings>) };
}

// The sixteen keys first in their order, then whatever else the record carries in its own order.
function ordered(settings: AppSettings): AppSettings {
  const out: Record<string, unknown> = {};
  for (const key of Object.keys(defaultSettings)) {
    out[key] = Object.hasOwn(settings, key) ? settings[key as keyof AppSettings] : undefined;
  }
  for (const [key, value] of Object.entries(settings)) {
    if (!Object.hasOwn(out, key)) out[key] = value;
  }
  return out as unknown as AppSettings;
}

/** Stores the record whole (a failed write is ignored), caches it and tells every subscriber. */
export function saveSettings(settings: AppSettings): void {
  const record = ordered(settings);
  try {
    storage()?.setItem(SETTINGS_KEY, JSON.stringify(record));
  } catch {
    // Storage full or unavailable: the change still holds until the page reloads.
  }
  cached = record;
  for (const subscriber of [...settingsSubscribers]) subscriber(record);
}

/** The cached record, read from storage on first use. */
export function getSettings(): AppSettings {
  if (cached === null) cached = loadSettings();
  return cached;
}

/** Follows saves made anywhere; answers the function that stops following. */
export function subscribeSettings(subscriber: Subscriber): () => void {
  settingsSubscribers.add(subscriber);
  return () => {
    settingsSubscribers.delete(subscriber);
  };
}

export type SettingsUpdate = (change: (current: AppSettings) => AppSettings) => void;

/** The current settings and an update that stores the change at once. */
export function useSettings(): [AppSettings, SettingsUpdate] {
  const [settings, setSettings] = useState<AppSettings>(getSettings);
  useEffect(() => {
    const stop = subscribeSettings(setSettings);
    // A save between the first render and now would otherwise be missed.
    setSettings(getSettings());
    return stop;
  }, []);
  const update = useCallback<SettingsUpdate>((change) => saveSettings(change(getSettings())), []);
  return [settings, update];
}

/** Forgets the cached record, so the next read goes to storage again (tests only). */
export function resetSettingsCacheForTests(): void {
  cached = null;
  settingsSubscribers.clear();
}
