// The small widgets the options column is built from: sections, number boxes, choice buttons.
// The switches and sliders it shares with other screens live in components/.
import { useEffect, useState, type ReactNode } from "react";
import { RangeInput } from "../../components/range-input";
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
  const titleText = <span className="text-[11px] font-semibold tracking-[0.08em] text-app-text-muted uppercase">{title}</span>;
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
export function NumberField({ label, value, onChange }: { label: string; value: number; onChange: (value: number) => void }) {
  return (
    <label className="block min-w-0 flex-1">
      <div className="mb-1 text-[11px] text-app-text-muted">{label}</div>
      <NumberBox value={value} read={fieldValue} onChange={onChange} label={label} min={0} />
    </label>
  );
}

/**
 * One button of a row of choices; the chosen one is highlighted. `narrow` is for a row of many
 * small buttons, whose labels need the room the side padding would take.
 */
export function ChoiceButton({
  active,
  title,
  narrow = false,
  onClick,
  children,
}: {
  active: boolean;
  title?: string;
  narrow?: boolean;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      title={title}
      aria-pressed={active}
      onClick={onClick}
      className={`min-w-0 truncate rounded-md border ${narrow ? "px-0.5" : "px-1.5"} py-1 text-[12px] transition-colors ${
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
