// The effects section: rounded corners, the text watermark and the image watermark. Each control
// edits its own member of `effects`; a watermark's settings live only in its record.
import type { Effects, PipelineOptions, WatermarkPosition } from "../../lib/types";
import { openDialog } from "../../lib/native";
import { lastComponent } from "../../lib/path-text";
import { ToggleSwitch } from "../../components/toggle-switch";
import { ValueSlider } from "../../components/value-slider";
import {
  imageWatermarkOn,
  roundRadiusOn,
  setImageWatermark,
  setImageWatermarkMember,
  setRoundRadius,
  setTextWatermark,
  setTextWatermarkMember,
  textWatermarkOn,
} from "./edits";
import { positionOptions, watermarkFilter } from "./tables";

type SetPipeline = (change: (p: PipelineOptions) => PipelineOptions) => void;

interface ControlProps {
  effects: Effects | null | undefined;
  setPipeline: SetPipeline;
}

function ControlHeader({
  title,
  hint,
  checked,
  onChange,
}: {
  title: string;
  hint: string;
  checked: boolean;
  onChange: (on: boolean) => void;
}) {
  return (
    <div className="flex items-center justify-between gap-3">
      <div className="min-w-0">
        <div className="text-[13px] font-medium text-app-text">{title}</div>
        <div className="text-[11px] text-app-text-muted">{hint}</div>
      </div>
      <ToggleSwitch checked={checked} onChange={onChange} name={title} />
    </div>
  );
}

export function PositionGrid({ value, onChange }: { value: WatermarkPosition; onChange: (v: WatermarkPosition) => void }) {
  return (
    <div className="grid w-24 grid-cols-3 gap-1" role="group" aria-label="위치">
      {positionOptions.map((o) => (
        <button
          key={o.value}
          type="button"
          aria-label={o.value}
          aria-pressed={o.value === value}
          onClick={() => onChange(o.value)}
          className={`h-7 rounded border text-[13px] ${
            o.value === value
              ? "border-brand-500 bg-brand-500/15 text-brand-700 dark:text-brand-300"
              : "border-app-border bg-app-surface text-app-text-muted hover:text-app-text"
          }`}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}

/** A watermark's opacity (0 to 1) shown and moved as a whole percentage. */
function OpacitySlider({ opacity, onChange }: { opacity: number; onChange: (opacity: number) => void }) {
  return (
    <ValueSlider
      label="투명도"
      value={Math.round(opacity * 100)}
      min={10}
      max={100}
      unit="%"
      onChange={(v) => onChange(v / 100)}
    />
  );
}

export function RoundCornersControl({ effects, setPipeline }: ControlProps) {
  const radius = effects?.round_radius;
  const on = radius !== null && radius !== undefined;
  return (
    <div className="space-y-2" data-testid="round-corners">
      <ControlHeader
        title="라운드 코너"
        hint="모서리를 둥글게"
        checked={on}
        onChange={(v) => setPipeline((p) => setRoundRadius(p, v ? roundRadiusOn : null))}
      />
      {on && (
        <ValueSlider
          label="반지름"
          value={radius}
          min={0}
          max={200}
          unit="px"
          onChange={(v) => setPipeline((p) => setRoundRadius(p, v))}
        />
      )}
    </div>
  );
}

export function TextWatermarkControl({ effects, setPipeline }: ControlProps) {
  const mark = effects?.text_watermark ?? null;
  return (
    <div className="space-y-2" data-testid="text-watermark">
      <ControlHeader
        title="텍스트 워터마크"
        hint="© 저작권 / 브랜드"
        checked={mark !== null}
        onChange={(v) => setPipeline((p) => setTextWatermark(p, v ? textWatermarkOn() : null))}
      />
      {mark && (
        <div className="space-y-2.5 rounded-md border border-app-border p-2.5">
          <input
            type="text"
            value={mark.text}
            placeholder="워터마크 텍스트"
            onChange={(e) => {
              const text = e.target.value;
              setPipeline((p) => setTextWatermarkMember(p, "text", text));
            }}
            className="w-full rounded-md border border-app-border bg-app-surface px-2 py-1 text-[13px] text-app-text outline-none focus:border-brand-500"
          />
          {!mark.tile && (
            <PositionGrid value={mark.position} onChange={(v) => setPipeline((p) => setTextWatermarkMember(p, "position", v))} />
          )}
          <label className="flex cursor-pointer items-center gap-2 text-[12px] text-app-text">
            <input
              type="checkbox"
              checked={mark.tile === true}
              onChange={(e) => {
                const tile = e.target.checked;
                setPipeline((p) => setTextWatermarkMember(p, "tile", tile));
              }}
              className="accent-brand-600"
            />
            대각선 반복 (저작권 보호)
          </label>
          <ValueSlider
            label="크기"
            value={mark.font_size_pct}
            min={1}
            max={15}
            step={0.5}
            unit="%"
            onChange={(v) => setPipeline((p) => setTextWatermarkMember(p, "font_size_pct", v))}
          />
          <OpacitySlider opacity={mark.opacity} onChange={(v) => setPipeline((p) => setTextWatermarkMember(p, "opacity", v))} />
        </div>
      )}
    </div>
  );
}

/** Asks for a watermark file; null when the dialog was cancelled. */
async function pickWatermarkFile(): Promise<string | null> {
  const answer = await openDialog({ multiple: false, filters: [watermarkFilter] });
  if (Array.isArray(answer)) return answer[0] ?? null;
  return answer;
}

export function ImageWatermarkControl({ effects, setPipeline }: ControlProps) {
  const mark = effects?.image_watermark ?? null;
  // A failing dialog is not caught here: it reaches the window's handler for unhandled failures.
  const switchOn = () =>
    void pickWatermarkFile().then((path) => {
      if (path !== null) setPipeline((p) => setImageWatermark(p, imageWatermarkOn(path)));
    });
  const replaceFile = () =>
    void pickWatermarkFile().then((path) => {
      if (path !== null) setPipeline((p) => setImageWatermarkMember(p, "path", path));
    });
  return (
    <div className="space-y-2" data-testid="image-watermark">
      <ControlHeader
        title="이미지 워터마크"
        hint="PNG 로고 합성"
        checked={mark !== null}
        onChange={(v) => (v ? switchOn() : setPipeline((p) => setImageWatermark(p, null)))}
      />
      {mark && (
        <div className="space-y-2.5 rounded-md border border-app-border p-2.5">
          <button
            type="button"
            title={mark.path}
            onClick={replaceFile}
            className="w-full truncate rounded-md border border-app-border bg-app-surface px-2 py-1 text-left text-[12px] text-app-text hover:border-brand-500"
          >
            {`📎 ${lastComponent(mark.path)}`}
          </button>
          <PositionGrid value={mark.position} onChange={(v) => setPipeline((p) => setImageWatermarkMember(p, "position", v))} />
          <ValueSlider
            label="크기 (짧은변 대비)"
            value={Math.round(mark.scale_pct)}
            min={5}
            max={50}
            unit="%"
            onChange={(v) => setPipeline((p) => setImageWatermarkMember(p, "scale_pct", v))}
          />
          <OpacitySlider opacity={mark.opacity} onChange={(v) => setPipeline((p) => setImageWatermarkMember(p, "opacity", v))} />
          <ValueSlider
            label="여백"
            value={mark.padding}
            min={0}
            max={120}
            unit="px"
            onChange={(v) => setPipeline((p) => setImageWatermarkMember(p, "padding", v))}
          />
        </div>
      )}
    </div>
  );
}
