// The settings dialog's tabs that edit or show settings. Each control stores its setting the
// moment it changes, through the set function it is given.
import { useState } from "react";
import { SettingField } from "../../components/setting-field";
import { MakerLinks, makerName } from "../../components/maker-links";
import { defaultSuffix } from "../../lib/contract";
import type { AppSettings } from "../../lib/settings";
import { openDialog } from "../../lib/native";
import { openExternal } from "../../lib/shell";
import { InfoRow } from "./info-row";
import { SettingToggle } from "./setting-toggle";
import {
  appVersion,
  buildInfoText,
  defaultQualityLabel,
  formatOptions,
  languageOptions,
  previewQualityButtons,
  processorCount,
  qualitySlider,
  runtimeName,
  supportedFormats,
  themeCards,
  threadHint,
  threadLabel,
  threadSliderMax,
  thumbnailSizeLabel,
  thumbnailSlider,
} from "./model";

export type SetSetting = <K extends keyof AppSettings>(key: K, value: AppSettings[K]) => void;

export interface TabProps {
  settings: AppSettings;
  set: SetSetting;
}

type SwitchKey = { [K in keyof AppSettings]: AppSettings[K] extends boolean ? K : never }[keyof AppSettings];

/** A switch's state and handler bound to one on/off setting. */
function switchFor(settings: AppSettings, set: SetSetting, key: SwitchKey) {
  return { checked: settings[key], onChange: (value: boolean) => set(key, value) };
}

const selectClass =
  "rounded-md border border-zinc-300 bg-white px-2.5 py-1.5 text-sm text-zinc-800 outline-none focus:border-brand-500 dark:border-zinc-700 dark:bg-zinc-800 dark:text-zinc-100";
const sliderClass = "w-full accent-brand-500";
const chosen = "border-brand-500 bg-brand-500/10 text-brand-600 dark:bg-brand-500/20 dark:text-brand-300";
const notChosen = "border-zinc-200 text-zinc-700 hover:bg-zinc-50 dark:border-zinc-700 dark:text-zinc-200 dark:hover:bg-zinc-800";

/** Opens the folder picker and stores the chosen folder; a cancel or a failure stores nothing. */
async function chooseOutputFolder(set: SetSetting) {
  let picked: string | string[] | null;
  try {
    picked = await openDialog({ directory: true, multiple: false });
  } catch {
    return;
  }
  if (typeof picked === "string") set("defaultOutputDir", picked);
}

export function GeneralTab({ settings, set }: TabProps) {
  const dir = settings.defaultOutputDir;
  return (
    <div className="space-y-6">
      <SettingField label="출력 폴더 기본값" hint="비워두면 원본 옆에 접미사를 붙여서 저장합니다">
        <div className="flex items-center gap-2">
          <button
            type="button"
            title={dir ? dir : "선택되지 않음"}
            onClick={() => void chooseOutputFolder(set)}
            className="min-w-0 flex-1 truncate rounded-md border border-zinc-300 bg-white px-3 py-1.5 text-left font-mono text-xs text-zinc-700 hover:border-brand-500 dark:border-zinc-700 dark:bg-zinc-800 dark:text-zinc-200"
          >
            {dir ? dir : "폴더를 선택하세요…"}
          </button>
          {dir ? (
            <button
              type="button"
              onClick={() => set("defaultOutputDir", null)}
              className="shrink-0 rounded-md border border-zinc-300 px-2.5 py-1.5 text-xs text-zinc-600 hover:bg-zinc-100 dark:border-zinc-700 dark:text-zinc-300 dark:hover:bg-zinc-800"
            >
              해제
            </button>
          ) : null}
        </div>
      </SettingField>
      <SettingField label="파일명 접미사" hint="출력 폴더가 없을 때 원본 파일명에 붙입니다">
        <input
          type="text"
          value={settings.defaultSuffix}
          placeholder={defaultSuffix}
          onChange={(e) => set("defaultSuffix", e.target.value)}
          className="w-48 rounded-md border border-zinc-300 bg-white px-2.5 py-1.5 font-mono text-sm text-zinc-800 outline-none focus:border-brand-500 dark:border-zinc-700 dark:bg-zinc-800 dark:text-zinc-100"
        />
      </SettingField>
      <SettingToggle
        label="기존 파일 덮어쓰기"
        hint="같은 이름의 파일이 있으면 덮어씁니다 (꺼져 있으면 숫자가 붙습니다)"
        {...switchFor(settings, set, "overwriteExisting")}
      />
      <SettingToggle
        label="폴더 구조 유지"
        hint="폴더 일괄 처리 시 하위 폴더 구조를 그대로 출력합니다"
        {...switchFor(settings, set, "preserveStructure")}
      />
      <SettingToggle
        label="완료 후 폴더 열기"
        hint="배치가 끝나면 출력 폴더를 자동으로 엽니다"
        {...switchFor(settings, set, "openOutputAfterDone")}
      />
      <SettingToggle
        label="완료 시 알림음"
        hint="배치가 끝나면 짧은 소리를 재생합니다"
        {...switchFor(settings, set, "soundOnDone")}
      />
      <SettingField label="언어" hint="UI 언어 (앱 재시작 시 적용)">
        <select
          value={settings.language}
          onChange={(e) => set("language", e.target.value as AppSettings["language"])}
          className={selectClass}
        >
          {languageOptions.map((o) => (
            <option key={o.value} value={o.value}>
              {o.label}
            </option>
          ))}
        </select>
      </SettingField>
    </div>
  );
}

export function AppearanceTab({ settings, set }: TabProps) {
  return (
    <div className="space-y-6">
      <SettingField label="테마" hint="앱 전체 색상 모드를 결정합니다">
        <div className="grid grid-cols-3 gap-2">
          {themeCards.map((card) => {
            const on = settings.theme === card.value;
            return (
              <button
                key={card.value}
                type="button"
                aria-pressed={on}
                onClick={() => set("theme", card.value)}
                className={`rounded-lg border px-3 py-2.5 text-left transition-colors ${on ? chosen : notChosen}`}
              >
                <div className={`text-sm font-medium ${on ? "text-brand-600 dark:text-brand-300" : ""}`}>{card.title}</div>
                <div className="text-[10px] text-zinc-500 dark:text-zinc-400">{card.line}</div>
              </button>
            );
          })}
        </div>
      </SettingField>
      <SettingField label={thumbnailSizeLabel(settings.thumbnailSize)} hint="파일 목록 썸네일 변 길이">
        <input
          type="range"
          min={thumbnailSlider.min}
          max={thumbnailSlider.max}
          step={thumbnailSlider.step}
          value={settings.thumbnailSize}
          onChange={(e) => set("thumbnailSize", Number(e.target.value))}
          className={sliderClass}
        />
      </SettingField>
      <SettingField label="미리보기 품질" hint="실시간 미리보기 속도 vs 정확도">
        <div className="flex gap-2">
          {previewQualityButtons.map((b) => {
            const on = settings.previewQuality === b.value;
            return (
              <button
                key={b.value}
                type="button"
                aria-pressed={on}
                onClick={() => set("previewQuality", b.value)}
                className={`flex-1 rounded-md border px-3 py-1.5 text-sm transition-colors ${on ? chosen : notChosen}`}
              >
                {b.label}
              </button>
            );
          })}
        </div>
      </SettingField>
    </div>
  );
}

export function ConversionDefaultsTab({ settings, set }: TabProps) {
  return (
    <div className="space-y-6">
      <SettingField label="기본 포맷" hint="새 작업 시작 시의 출력 포맷">
        <select
          value={settings.defaultFormat}
          onChange={(e) => set("defaultFormat", e.target.value as AppSettings["defaultFormat"])}
          className={selectClass}
        >
          {formatOptions.map((o) => (
            <option key={o.value} value={o.value}>
              {o.label}
            </option>
          ))}
        </select>
      </SettingField>
      <SettingField label={defaultQualityLabel(settings.defaultQuality)} hint="JPEG / WebP 압축 품질 (1–100)">
        <input
          type="range"
          min={qualitySlider.min}
          max={qualitySlider.max}
          step={qualitySlider.step}
          value={settings.defaultQuality}
          onChange={(e) => set("defaultQuality", Number(e.target.value))}
          className={sliderClass}
        />
      </SettingField>
      <SettingToggle
        label="EXIF 자동 회전"
        hint="EXIF Orientation 태그대로 이미지를 회전시켜 저장합니다"
        {...switchFor(settings, set, "autoOrient")}
      />
      <SettingToggle
        label="EXIF 메타데이터 제거"
        hint="현재 변환 시 EXIF는 자동 제거됩니다 (이 토글은 추후 보존 옵션 추가용)"
        {...switchFor(settings, set, "stripExif")}
        disabled
      />
      <SettingToggle
        label="GPU 미리보기"
        hint="(준비 중) 가능하면 GPU로 미리보기를 가속합니다"
        {...switchFor(settings, set, "useGpuPreview")}
        disabled
      />
    </div>
  );
}

export function PerformanceTab({ settings, set }: TabProps) {
  // Counted once each time the tab is shown.
  const [cpus] = useState(() => processorCount(typeof navigator === "undefined" ? undefined : navigator));
  const max = threadSliderMax(cpus);
  return (
    <div className="space-y-6">
      <SettingField label={threadLabel(settings.numThreads, cpus)} hint={threadHint(cpus)}>
        <input
          type="range"
          min={0}
          max={max}
          step={1}
          value={settings.numThreads}
          disabled
          onChange={(e) => set("numThreads", Number(e.target.value))}
          className={`${sliderClass} cursor-not-allowed opacity-60`}
        />
        <div className="mt-1 flex justify-between text-[10px] text-zinc-500 dark:text-zinc-400">
          <span>자동</span>
          <span>최대 {max}</span>
        </div>
      </SettingField>
      <div className="rounded-lg border border-amber-300 bg-amber-50 p-4 text-xs text-amber-800 dark:border-amber-500/40 dark:bg-amber-500/10 dark:text-amber-200">
        <div className="font-medium">현재 v1.0 동작</div>
        <div className="mt-1">
          기본적으로 사용 가능한 CPU 코어를 모두 활용해 가장 빠른 속도로 처리합니다. 수동 조절은 다음 버전에서 적용됩니다.
        </div>
      </div>
    </div>
  );
}

export function AboutTab() {
  const runtime = runtimeName(typeof navigator === "undefined" ? undefined : navigator.userAgent);
  return (
    <div className="space-y-5 text-sm">
      <div className="flex items-center gap-4 border-b border-zinc-200 pb-5 dark:border-zinc-800">
        <div className="flex h-14 w-14 shrink-0 items-center justify-center rounded-xl bg-linear-to-br from-brand-500 to-brand-700 text-2xl font-bold text-white shadow-lg">
          k
        </div>
        <div>
          <div className="text-lg font-semibold">Corvela</div>
          <div className="text-xs text-zinc-500 dark:text-zinc-400">이미지 리사이저 · 워터마크 · 배치</div>
          <div className="font-mono text-[11px] text-zinc-400 dark:text-zinc-500">v{appVersion}</div>
        </div>
      </div>
      <InfoRow label="개발자">
        <div className="font-sans font-medium">{makerName}</div>
        <MakerLinks open={(url) => void openExternal(url)} className="mt-1 justify-end font-sans" />
      </InfoRow>
      <InfoRow label="빌드 정보">{buildInfoText}</InfoRow>
      <InfoRow label="런타임">{runtime}</InfoRow>
      <div>
        <div className="text-xs font-semibold tracking-wider text-zinc-500 uppercase dark:text-zinc-400">지원 포맷</div>
        <div className="mt-2 flex flex-wrap gap-1.5">
          {supportedFormats.map((f) => (
            <span key={f} className="rounded border border-zinc-300 px-2 py-0.5 font-mono text-[11px] dark:border-zinc-700">
              {f}
            </span>
          ))}
        </div>
      </div>
    </div>
  );
}
