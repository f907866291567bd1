import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  SETTINGS_KEY,
  defaultSettings,
  getSettings,
  loadSettings,
  resetSettingsCacheForTests,
  saveSettings,
  subscribeSettings,
  useSettings,
  type AppSettings,
} from "./settings";

const defaultsText =
  '{"theme":"system","defaultOutputDir":null,"defaultSuffix":"_resized","overwriteExisting":false,' +
  '"preserveStructure":true,"openOutputAfterDone":false,"previewQuality":"balanced","thumbnailSize":160,' +
  '"useGpuPreview":false,"autoOrient":true,"stripExif":false,"soundOnDone":false,"numThreads":0,' +
  '"defaultFormat":"jpeg","defaultQuality":85,"language":"ko"}';

beforeEach(() => {
  localStorage.clear();
  resetSettingsCacheForTests();
});
afterEach(() => {
  vi.restoreAllMocks();
});

describe("loadSettings", () => {
  it.each([
    ["nothing stored", null],
    ["an empty item", ""],
    ["text that is not JSON", "{theme: dark"],
    ["a JSON array", "[1,2]"],
    ["JSON null", "null"],
    ["a JSON number", "5"],
  ])("answers the defaults for %s", (_name, stored) => {
    if (stored !== null) localStorage.setItem(SETTINGS_KEY, stored);
    expect(JSON.stringify(loadSettings())).toBe(defaultsText);
    expect(localStorage.getItem(SETTINGS_KEY)).toBe(stored);
  });

  it("answers the defaults when storage cannot be read", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    expect(loadSettings()).toEqual(defaultSettings);
  });

  it("overlays stored members in place and keeps unknown keys after the sixteen", () => {
    localStorage.setItem(SETTINGS_KEY, '{"zeta":1,"theme":"dark","language":"en","thumbnailSize":"big"}');
    const s = loadSettings();
    expect(Object.keys(s)).toEqual([...Object.keys(defaultSettings), "zeta"]);
    expect([s.theme, s.language, s.thumbnailSize, s.defaultQuality]).toEqual(["dark", "en", "big", 85]);
  });
});

describe("saving", () => {
  it("writes nothing until the first change, then the whole record as compact JSON", () => {
    expect(getSettings().theme).toBe("system");
    expect(localStorage.getItem(SETTINGS_KEY)).toBeNull();
    saveSettings({ ...getSettings(), defaultOutputDir: 'D:\\사진 "모음"' });
    expect(localStorage.getItem(SETTINGS_KEY)).toBe(
      defaultsText.replace('"defaultOutputDir":null', '"defaultOutputDir":"D:\\\\사진 \\"모음\\""'),
    );
  });

  it("puts the sixteen keys first whatever order a record was built in", () => {
    const { theme, ...rest } = getSettings();
    saveSettings({ extra: true, ...rest, theme } as unknown as AppSettings);
    expect(localStorage.getItem(SETTINGS_KEY)).toBe(defaultsText.slice(0, -1) + ',"extra":true}');
  });

  it("replaces unreadable text on the first change and keeps extra keys across saves", () => {
    localStorage.setItem(SETTINGS_KEY, "{theme: dark");
    saveSettings({ ...getSettings(), theme: "light" });
    expect(JSON.parse(localStorage.getItem(SETTINGS_KEY)!).theme).toBe("light");

    localStorage.setItem(SETTINGS_KEY, '{"theme":"dark","kept":[1]}');
    resetSettingsCacheForTests();
    saveSettings({ ...getSettings(), language: "ja" });
    saveSettings({ ...getSettings(), soundOnDone: true });
    const stored = JSON.parse(localStorage.getItem(SETTINGS_KEY)!);
    expect([stored.theme, stored.language, stored.soundOnDone, stored.kept]).toEqual(["dark", "ja", true, [1]]);
    saveSettings({ ...defaultSettings });
    expect(localStorage.getItem(SETTINGS_KEY)).toBe(defaultsText);
  });

  it("tells subscribers synchronously in order and takes effect when the write fails", () => {
    const seen: string[] = [];
    const stopA = subscribeSettings((s) => seen.push(`a:${s.theme}`));
    subscribeSettings((s) => seen.push(`b:${s.theme}`));
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    saveSettings({ ...getSettings(), theme: "dark" });
    expect(seen).toEqual(["a:dark", "b:dark"]);
    expect(getSettings().theme).toBe("dark");
    stopA();
    saveSettings({ ...getSettings(), theme: "light" });
    expect(seen).toEqual(["a:dark", "b:dark", "b:light"]);
  });
});

describe("useSettings", () => {
  function Probe({ onUpdate }: { onUpdate: (u: ReturnType<typeof useSettings>[1]) => void }) {
    const [settings, update] = useSettings();
    onUpdate(update);
    return <span data-testid="v">{`${settings.theme}/${settings.language}`}</span>;
  }

  it("builds two updates in a row on each other and re-renders every user", () => {
    let update!: ReturnType<typeof useSettings>[1];
    const a = render(<Probe onUpdate={(u) => (update = u)} />);
    const b = render(<Probe onUpdate={() => {}} />);
    act(() => {
      update((s) => ({ ...s, theme: "dark" }));
      update((s) => ({ ...s, language: "en" }));
    });
    expect(a.getAllByTestId("v")[0].textContent).toBe("dark/en");
    expect(b.getAllByTestId("v")[1].textContent).toBe("dark/en");
    const stored = JSON.parse(localStorage.getItem(SETTINGS_KEY)!);
    expect([stored.theme, stored.language]).toEqual(["dark", "en"]);
    a.unmount();
    b.unmount();
    act(() => saveSettings({ ...getSettings(), theme: "light" }));
  });
});
