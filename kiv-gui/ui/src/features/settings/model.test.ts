import { beforeEach, describe, expect, it } from "vitest";
import { getSettings, resetSettingsCacheForTests, saveSettings, SETTINGS_KEY } from "../../lib/settings";
import {
  buildInfoText,
  processorCount,
  resetAllSettings,
  resetQuestion,
  runtimeName,
  settingsTabs,
  supportedFormats,
  threadLabel,
  threadSliderMax,
  thumbnailSizeLabel,
} from "./model";

const defaultsText =
  '{"theme":"system","defaultOutputDir":null,"defaultSuffix":"_resized","overwriteExisting":false,' +
  '"preserveStructure":true,"openOutputAfterDone":false,"previewQuality":"balanced","thumbnailSize":160,' +
  '"useGpuPreview":false,"autoOrient":true,"stripExif":false,"soundOnDone":false,"numThreads":0,' +
  '"defaultFormat":"jpeg","defaultQuality":85,"language":"ko"}';

describe("settingsTabs", () => {
  it("lists the six tabs in order, each icon named after its id", () => {
    expect(settingsTabs.map((t) => [t.id, t.label])).toEqual([
      ["general", "일반"],
      ["appearance", "외관"],
      ["defaults", "변환 기본값"],
      ["cli", "CLI 통합"],
      ["performance", "성능"],
      ["about", "정보"],
    ]);
    for (const t of settingsTabs) expect(t.icon).toBe(t.id);
  });
});

describe("about tab", () => {
  it("names the written formats in the format table's order", () => {
    expect(supportedFormats).toEqual(["JPEG", "PNG", "WebP", "BMP", "GIF", "TIFF"]);
  });
});

describe("performance row", () => {
  it.each([
    [undefined, 8],
    [{}, 8],
    [{ hardwareConcurrency: 0 }, 8],
    [{ hardwareConcurrency: 2 }, 2],
    [{ hardwareConcurrency: 16 }, 16],
  ])("navigator %j counts %d processors", (nav, cpus) => {
    expect(processorCount(nav)).toBe(cpus);
  });

  it.each([
    [0, 8, "스레드 수  ·  자동 (8)"],
    [0, 2, "스레드 수  ·  자동 (2)"],
    [4, 8, "스레드 수  ·  4"],
    [64, 8, "스레드 수  ·  64"],
  ])("numThreads %j with %d processors reads %j", (n, cpus, label) => {
    expect(threadLabel(n, cpus)).toBe(label);
  });

  it("the slider reaches at least 1", () => {
    expect([threadSliderMax(1), threadSliderMax(8)]).toEqual([1, 8]);
  });
});

describe("labels and the runtime word", () => {
  it("the build row carries the version and the build's date", () => {
    expect(buildInfoText).toMatch(/^v1\.1\.0 · \d{4}-\d{2}-\d{2} · C\+\+20 · React · TypeScript · Tailwind CSS$/);
  });
  it("keeps two blanks on each side of the middle dot", () => {
    expect(thumbnailSizeLabel(168)).toBe("썸네일 크기  ·  168px");
  });
  it.each([
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15", "Safari/605.1.15"],
    ["Mozilla/5.0 AppleWebKit/605.1.15 (KHTML, like Gecko)", "Gecko)"],
    ["Edg/120.0  ", "Edg/120.0"],
    ["", "—"],
    [undefined, "—"],
  ])("user agent %j gives %j", (ua, word) => {
    expect(runtimeName(ua)).toBe(word);
  });
});

describe("resetAllSettings", () => {
  beforeEach(() => {
    localStorage.clear();
    resetSettingsCacheForTests();
  });

  const changed = () => {
    localStorage.setItem(SETTINGS_KEY, '{"theme":"dark","numThreads":4,"legacyKey":[1,2],"language":"en"}');
    saveSettings({ ...getSettings(), defaultOutputDir: "/out" });
  };

  it("on yes stores exactly the defaults and drops keys outside them", async () => {
    changed();
    const asked: string[] = [];
    const done = await resetAllSettings(
      async (q) => (asked.push(q), true),
      (change) => saveSettings(change(getSettings())),
    );
    expect(done).toBe(true);
    expect(asked).toEqual([resetQuestion]);
    expect(localStorage.getItem(SETTINGS_KEY)).toBe(defaultsText);
  });

  it.each([
    ["no", async () => false],
    ["a failed question", async () => Promise.reject(new Error("dialog refused"))],
  ])("on %s changes nothing", async (_name, ask) => {
    changed();
    const before = localStorage.getItem(SETTINGS_KEY);
    expect(before).toContain('"legacyKey":[1,2]');
    expect(await resetAllSettings(ask, (change) => saveSettings(change(getSettings())))).toBe(false);
    expect(localStorage.getItem(SETTINGS_KEY)).toBe(before);
  });
});
