// The small widgets the options column is built from: sections, switches, sliders, number boxes.
import { useEffect, useState, type ReactNode } from "react";
import { fieldValue, sliderBoxValue } from "./numbers";

export function OptionSection({
  title,
  children,
  collapsible = false,
  defaultOpen = true,
  badge,
  rightAction,
}: {
  title: string;
  children?: ReactNode;
  collapsible?: boolean;
  defaultOpen?: boolean;
  badge?: ReactNode;
  rightAction?: ReactNode;
}) {
  const [open, setOpen] = useState(defaultOpen);
  const titleText = (
    <span className="text-[11px] font-semibold tracking-[0.08em] text-app-text-muted uppercase">{title}</span>
  );
  const shown = !collapsible || open;
  return (
    <section className="border-b border-app-border px-4 py-3" data-section={title}>
      {collapsible ? (
        <button
          type="button"
          className="flex w-full items-center gap-2 text-left"
          aria-expanded={open}
          onClick={() => setOpen((o) => !o)}
        >
          {titleText}
          {badge !== undefined && badge !== null && badge !== false && (
            <span
              className="rounded-full bg-brand-500/15 px-1.5 py-px text-[10px] font-medium text-brand-600 dark:text-brand-300"
              data-testid="section-badge"
            >
              {badge}
            </span>
          )}
          <svg
            width="12"
            height="12"
            viewBox="0 0 24 24"
            fill="none"
            stroke="currentColor"
            strokeWidth={2.2}
            aria-hidden="true"
            className={`ml-auto text-app-text-muted transition-transform ${open ? "rotate-90" : ""}`}
          >
            <path d="M9 6l6 6-6 6" />
          </svg>
        </button>
      ) : (
        <div className="flex items-center justify-between gap-2">
          {titleText}
          {rightAction}
        </div>
      )}
      {shown && <div className="mt-2.5 space-y-2.5">{children}</div>}
    </section>
  );
}

/** A row with the label and hint on the left and a switch on the right. */
export function ToggleSwitch({
  label,
  hint,
  checked,
  onChange,
  name,
}: {
  label?: ReactNode;
  hint?: ReactNode;
  checked: boolean;
  onChange: (checked: boolean) => void;
  /** The switch's accessible name when the row shows no label of its own. */
  name?: string;
}) {
  const hasLabel = label !== undefined && label !== "";
  const hasHint = hint !== undefined && hint !== "";
  return (
    <div
      className={`flex cursor-pointer items-center gap-3 select-none ${hasLabel || hasHint ? "justify-between" : ""}`}
      onClick={() => onChange(!checked)}
    >
      {(hasLabel || hasHint) && (
        <div className="min-w-0">
          {hasLabel && <div className="text-[13px] text-app-text">{label}</div>}
          {hasHint && <div className="text-[11px] text-app-text-muted">{hint}</div>}
        </div>
      )}
      <button
        type="button"
        role="switch"
        aria-checked={checked}
        aria-label={typeof label === "string" && label !== "" ? label : name}
        className={`relative h-5 w-9 shrink-0 rounded-full transition-colors ${
          checked ? "bg-brand-600" : "bg-zinc-300 dark:bg-zinc-700"
        }`}
      >
        <span
          className={`absolute top-0.5 left-0.5 h-4 w-4 rounded-full bg-white shadow transition-transform ${
            checked ? "translate-x-4" : ""
          }`}
        />
      </button>
    </div>
  );
}

/** A range slider that answers its number. */
export function RangeInput({
  label,
  value,
  min,
  max,
  step,
  onChange,
}: {
  label?: string;
  value: number;
  min: number;
  max: number;
  step: number;
  onChange: (value: number) => void;
}) {
  return (
    <input
      type="range"
      aria-label={label}
      min={min}
      max={max}
      step={step}
      value={value}
      onChange={(e) => onChange(Number(e.target.value))}
      className="h-1.5 w-full cursor-pointer accent-brand-600"
    />
  );
}

interface SliderProps {
  label: string;
  value: number;
  min: number;
  max: number;
  step?: number;
  unit?: string;
  onChange: (value: number) => void;
}

/** The label and a value text on one line, over a range slider that answers its number. */
function LabeledSlider({ label, shown, value, min, max, step = 1, onChange }: SliderProps & { shown: string }) {
  return (
    <label className="block">
      <div className="flex justify-between text-[12px]">
        <span className="text-app-text">{label}</span>
        <span className="font-mono text-app-text-muted tabular-nums">{shown}</span>
      </div>
      <RangeInput label={label} value={value} min={min} max={max} step={step} onChange={onChange} />
    </label>
  );
}

/** The label and a signed value over a range slider; answers whole numbers. */
export function ColorSlider({ onChange, ...props }: SliderProps) {
  const { value, unit } = props;
  return (
    <LabeledSlider
      {...props}
      shown={`${value > 0 ? `+${value}` : value}${unit ?? ""}`}
      onChange={(v) => onChange(Math.trunc(v))}
    />
  );
}

/** The label and the value with its unit over a range slider; answers the slider's number. */
export function ValueSlider(props: SliderProps) {
  return <LabeledSlider {...props} shown={`${props.value}${props.unit ?? ""}`} />;
}

/**
 * The text of a number box while the user types: it follows the value, except while the typed
 * text already reads as that value (an emptied box stays empty until it loses the focus).
 */
function useNumberText(value: number, read: (text: string) => number) {
  const [text, setText] = useState(String(value));
  useEffect(() => {
    setText((t) => (read(t) === value ? t : String(value)));
  }, [value, read]);
  return { text, setText, resync: () => setText(String(value)) };
}

const boxClass =
  "w-full min-w-0 rounded-md border border-app-border bg-app-surface px-2 py-1 text-[13px] text-app-text tabular-nums outline-none focus:border-brand-500 focus:ring-1 focus:ring-brand-500";

export function NumberBox({
  value,
  read,
  onChange,
  label,
  min,
  testId,
}: {
  value: number;
  read: (text: string) => number;
  onChange: (value: number) => void;
  label?: string;
  min?: number;
  testId?: string;
}) {
  const { text, setText, resync } = useNumberText(value, read);
  return (
    <input
      type="number"
      inputMode="numeric"
      aria-label={label}
      min={min}
      value={text}
      data-testid={testId}
      onChange={(e) => {
        setText(e.target.value);
        onChange(read(e.target.value));
      }}
      onBlur={resync}
      className={boxClass}
    />
  );
}

/** A number box with its suffix, over a range slider of the same value. */
export function NumberWithSlider({
  value,
  min,
  max,
  step,
  suffix,
  onChange,
  label,
}: {
  value: number;
  min: number;
  max: number;
  step: number;
  suffix?: string;
  onChange: (value: number) => void;
  label?: string;
}) {
  return (
    <div className="space-y-1.5">
      <div className="flex items-center gap-2">
        <NumberBox value={value} read={(t) => sliderBoxValue(t, min, max)} onChange={onChange} label={label} min={min} />
        {suffix && <span className="text-[12px] text-app-text-muted">{suffix}</span>}
      </div>
      <RangeInput
        label={label ? `${label} 슬라이더` : undefined}
        value={value}
        min={min}
        max={max}
        step={step}
        onChange={onChange}
      />
    </div>
  );
}

/** A label over a number box; an empty or unreadable text gives 0. */
export function NumberField({
  label,
  value,
  onChange,
}: {
  label: string;
  value: number;
  onChange: (value: number) => void;
}) {
  return (
    <label className="block min-w-0 flex-1">
      <div className="mb-1 text-[11px] text-app-text-muted">{label}</div>
      <NumberBox value={value} read={fieldValue} onChange={onChange} label={label} min={0} />
    </label>
  );
}

/** One button of a row of choices; the chosen one is highlighted. */
export function ChoiceButton({
  active,
  title,
  onClick,
  children,
}: {
  active: boolean;
  title?: string;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      title={title}
      aria-pressed={active}
      onClick={onClick}
      className={`min-w-0 truncate rounded-md border px-1.5 py-1 text-[12px] transition-colors ${
        active
          ? "border-brand-500 bg-brand-500/15 font-medium text-brand-700 dark:text-brand-300"
          : "border-app-border bg-app-surface text-app-text hover:border-zinc-400 dark:hover:border-zinc-600"
      }`}
    >
      {children}
    </button>
  );
}

export const selectClass =
  "min-w-0 flex-1 rounded-md border border-app-border bg-app-surface px-2 py-1 text-[12px] text-app-text outline-none focus:border-brand-500";
