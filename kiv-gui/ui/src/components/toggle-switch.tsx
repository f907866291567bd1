// An on/off switch, alone or in a row with its label and hint at the left. Every screen uses this
// one: a toggle button whose aria-pressed is the state; a click anywhere on the row flips it,
// unless it is disabled.
import type { ReactNode } from "react";

/** The options column's compact switch and the settings dialog's larger one. */
const looks = {
  compact: {
    gap: "gap-3",
    label: "text-[13px] text-app-text",
    hint: "text-[11px] text-app-text-muted",
    track: "h-5 w-9",
    on: "bg-brand-600",
    off: "bg-zinc-300 dark:bg-zinc-700",
    knob: "top-0.5 left-0.5 h-4 w-4",
    knobOn: "translate-x-4",
    knobOff: "",
  },
  large: {
    gap: "gap-4",
    label: "text-sm font-medium text-zinc-800 dark:text-zinc-100",
    hint: "mt-0.5 text-xs text-zinc-500 dark:text-zinc-400",
    track: "h-6 w-11",
    on: "bg-brand-500",
    off: "bg-zinc-300 dark:bg-zinc-600",
    knob: "top-0.5 left-0 h-5 w-5",
    knobOn: "translate-x-[22px]",
    knobOff: "translate-x-0.5",
  },
} as const;

export function ToggleSwitch({
  label,
  hint,
  checked,
  onChange,
  name,
  disabled = false,
  size = "compact",
}: {
  label?: ReactNode;
  hint?: ReactNode;
  checked: boolean;
  onChange: (checked: boolean) => void;
  /** The switch's accessible name when the row shows no label of its own. */
  name?: string;
  disabled?: boolean;
  size?: keyof typeof looks;
}) {
  const look = looks[size];
  const hasLabel = label !== undefined && label !== "";
  const hasHint = hint !== undefined && hint !== "";
  return (
    <div
      className={`flex items-center ${look.gap} select-none ${hasLabel || hasHint ? "justify-between" : ""} ${
        disabled ? "cursor-not-allowed opacity-50" : "cursor-pointer"
      }`}
      onClick={() => {
        if (!disabled) onChange(!checked);
      }}
    >
      {(hasLabel || hasHint) && (
        <div className="min-w-0">
          {hasLabel && <div className={look.label}>{label}</div>}
          {hasHint && <div className={look.hint}>{hint}</div>}
        </div>
      )}
      <button
        type="button"
        aria-pressed={checked}
        aria-label={typeof label === "string" && label !== "" ? label : name}
        disabled={disabled}
        className={`relative ${look.track} shrink-0 rounded-full transition-colors ${checked ? look.on : look.off} ${
          disabled ? "cursor-not-allowed" : "cursor-pointer"
        }`}
      >
        <span
          className={`absolute ${look.knob} rounded-full bg-white shadow transition-transform ${
            checked ? look.knobOn : look.knobOff
          }`}
        />
      </button>
    </div>
  );
}
