// The right-hand column of the working screen: it edits the one pipeline record (and shows the
// batch's naming and collision policy) in seven sections. Every change goes through
// `setPipeline` at once; there is nothing to apply or undo.
import type { ConflictPolicy, NamingMode, PipelineOptions, Preset, ResizeFilter } from "../../lib/types";
import { RangeInput } from "../../components/range-input";
import { ToggleSwitch } from "../../components/toggle-switch";
import { ColorSlider, ValueSlider } from "../../components/value-slider";
import {
  activeColorCount,
  chooseFormat,
  chooseResizeMode,
  colorValues,
  formatChoice,
  resetColor,
  scalePercent,
  setAllowUpscale,
  setAutoOrient,
  setBoxSide,
  setColorMember,
  setFilter,
  setModePx,
  setQuality,
  setRotate,
  setScalePercent,
  setTargetSize,
  targetSizeOn,
  type FormatChoice,
} from "./edits";
import { ImageWatermarkControl, RoundCornersControl, TextWatermarkControl } from "./effect-controls";
import { ConflictButtons, NamingControl } from "./naming-controls";
import { PresetsSection } from "./presets-section";
import { colorSliders, filterOptions, formatOptions, rotateOptions, sizeModeOptions } from "./tables";
import { ChoiceButton, NumberField, NumberWithSlider, OptionSection, selectClass } from "./widgets";

type SetPipeline = (change: (p: PipelineOptions) => PipelineOptions) => void;

export interface OptionsPanelProps {
  pipeline: PipelineOptions;
  setPipeline: SetPipeline;
  presets: readonly Preset[];
  naming: NamingMode;
  setNaming: (naming: NamingMode) => void;
  conflict: ConflictPolicy;
  setConflict: (conflict: ConflictPolicy) => void;
}

function RotateButtons({ pipeline, setPipeline }: { pipeline: PipelineOptions; setPipeline: SetPipeline }) {
  const current = pipeline.rotate ?? "none";
  return (
    <div className="grid grid-cols-6 gap-1" data-testid="rotate">
      {rotateOptions.map((o) => (
        <ChoiceButton
          key={o.value}
          active={current === o.value}
          title={o.title}
          narrow
          onClick={() => setPipeline((p) => setRotate(p, o.value))}
        >
          {o.label}
        </ChoiceButton>
      ))}
    </div>
  );
}

function SizeSection({ pipeline, setPipeline }: { pipeline: PipelineOptions; setPipeline: SetPipeline }) {
  const { mode } = pipeline.resize;
  return (
    <OptionSection title="크기">
      <div className="grid grid-cols-3 gap-1.5" data-testid="size-modes">
        {sizeModeOptions.map((o) => (
          <ChoiceButton
            key={o.value}
            active={mode.kind === o.value}
            title={o.hint}
            onClick={() => setPipeline((p) => chooseResizeMode(p, o.value))}
          >
            {o.label}
          </ChoiceButton>
        ))}
      </div>
      {"px" in mode && (
        <NumberWithSlider
          label="픽셀"
          value={mode.px}
          min={50}
          max={8000}
          step={10}
          suffix="px"
          onChange={(v) => setPipeline((p) => setModePx(p, v))}
        />
      )}
      {"factor" in mode && (
        <NumberWithSlider
          label="비율"
          value={scalePercent(mode)}
          min={5}
          max={300}
          step={5}
          suffix="%"
          onChange={(v) => setPipeline((p) => setScalePercent(p, v))}
        />
      )}
      {"width" in mode && (
        <div className="flex gap-2">
          <NumberField label="가로" value={mode.width} onChange={(v) => setPipeline((p) => setBoxSide(p, "width", v))} />
          <NumberField label="세로" value={mode.height} onChange={(v) => setPipeline((p) => setBoxSide(p, "height", v))} />
        </div>
      )}
      <label className="flex items-center gap-2">
        <span className="w-16 shrink-0 text-[12px] text-app-text-muted">리샘플링</span>
        <select
          aria-label="리샘플링"
          value={pipeline.resize.filter ?? "lanczos3"}
          onChange={(e) => {
            const filter = e.target.value as ResizeFilter;
            setPipeline((p) => setFilter(p, filter));
          }}
          className={selectClass}
        >
          {filterOptions.map((o) => (
            <option key={o.value} value={o.value}>
              {o.label}
            </option>
          ))}
        </select>
      </label>
      <ToggleSwitch
        label="확대 허용"
        hint="원본보다 크게 만들기"
        checked={pipeline.resize.no_upscale === false}
        onChange={(v) => setPipeline((p) => setAllowUpscale(p, v))}
      />
    </OptionSection>
  );
}

function ColorSection({ pipeline, setPipeline }: { pipeline: PipelineOptions; setPipeline: SetPipeline }) {
  const values = colorValues(pipeline.effects);
  const active = activeColorCount(pipeline.effects);
  return (
    <OptionSection title="색 보정" collapsible defaultOpen={false} badge={active > 0 ? `${active}개 활성` : undefined}>
      {colorSliders.map((s) => (
        <ColorSlider
          key={s.member}
          label={s.label}
          value={values[s.member]}
          min={s.min}
          max={s.max}
          onChange={(v) => setPipeline((p) => setColorMember(p, s.member, v))}
        />
      ))}
      {active > 0 && (
        <button
          type="button"
          onClick={() => setPipeline(resetColor)}
          className="rounded-md border border-app-border px-2 py-1 text-[12px] text-app-text-muted hover:text-app-text"
        >
          ⟲ 초기화
        </button>
      )}
    </OptionSection>
  );
}

function TargetSizeControl({ pipeline, setPipeline }: { pipeline: PipelineOptions; setPipeline: SetPipeline }) {
  const target = pipeline.save?.target_size_kb;
  const on = target !== null && target !== undefined;
  return (
    <div className="space-y-2 rounded-md border border-app-border p-2.5" data-testid="target-size">
      <ToggleSwitch
        label="목표 파일 크기"
        hint="품질 자동 조절"
        checked={on}
        onChange={(v) => setPipeline((p) => setTargetSize(p, v ? targetSizeOn : null))}
      />
      {on && (
        <label className="block">
          <div className="flex justify-between text-[12px]">
            <span className="text-app-text-muted">≤</span>
            <span className="font-mono text-app-text tabular-nums">{`${target} KB`}</span>
          </div>
          <RangeInput
            label="목표 파일 크기"
            value={target}
            min={50}
            max={5000}
            step={50}
            onChange={(kb) => setPipeline((p) => setTargetSize(p, kb))}
          />
        </label>
      )}
    </div>
  );
}

function SaveSection({ pipeline, setPipeline }: { pipeline: PipelineOptions; setPipeline: SetPipeline }) {
  const choice = formatChoice(pipeline.save);
  const format = pipeline.save?.format;
  const target = pipeline.save?.target_size_kb;
  return (
    <OptionSection title="저장">
      <label className="flex items-center gap-2">
        <span className="w-16 shrink-0 text-[12px] text-app-text-muted">포맷</span>
        <select
          aria-label="포맷"
          value={choice === "other" ? String(format) : choice}
          onChange={(e) => {
            const next = e.target.value as FormatChoice;
            setPipeline((p) => chooseFormat(p, next));
          }}
          className={selectClass}
        >
          {formatOptions.map((o) => (
            <option key={o.value} value={o.value}>
              {o.label}
            </option>
          ))}
          {/* A format only a preset brings has no entry of its own: it shows, but cannot be chosen. */}
          {choice === "other" && (
            <option value={String(format)} disabled>
              {String(format).toUpperCase()}
            </option>
          )}
        </select>
      </label>
      {format === "jpeg" && (target === null || target === undefined) && (
        <ValueSlider
          label="JPEG 품질"
          value={pipeline.save?.quality ?? 85}
          min={1}
          max={100}
          onChange={(v) => setPipeline((p) => setQuality(p, v))}
        />
      )}
      {format === "jpeg" && <TargetSizeControl pipeline={pipeline} setPipeline={setPipeline} />}
      <ToggleSwitch
        label="EXIF 자동 회전"
        hint="촬영 방향대로 자동 회전"
        checked={pipeline.auto_orient !== false}
        onChange={(v) => setPipeline((p) => setAutoOrient(p, v))}
      />
    </OptionSection>
  );
}

export function OptionsPanel({ pipeline, setPipeline, presets, naming, setNaming, conflict, setConflict }: OptionsPanelProps) {
  return (
    <div className="h-full min-h-0 overflow-y-auto" data-testid="options-panel">
      <PresetsSection presets={presets} pipeline={pipeline} setPipeline={setPipeline} />
      <OptionSection title="회전 · 뒤집기">
        <RotateButtons pipeline={pipeline} setPipeline={setPipeline} />
      </OptionSection>
      <SizeSection pipeline={pipeline} setPipeline={setPipeline} />
      <OptionSection title="효과">
        <div className="space-y-4">
          <RoundCornersControl effects={pipeline.effects} setPipeline={setPipeline} />
          <TextWatermarkControl effects={pipeline.effects} setPipeline={setPipeline} />
          <ImageWatermarkControl effects={pipeline.effects} setPipeline={setPipeline} />
        </div>
      </OptionSection>
      <OptionSection title="파일명" collapsible defaultOpen={false}>
        <NamingControl naming={naming} setNaming={setNaming} />
        <ConflictButtons conflict={conflict} setConflict={setConflict} />
      </OptionSection>
      <ColorSection pipeline={pipeline} setPipeline={setPipeline} />
      <SaveSection pipeline={pipeline} setPipeline={setPipeline} />
    </div>
  );
}
