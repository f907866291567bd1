// A range slider under its label and its value: the value as it is with its unit, or signed.
import { RangeInput } from "./range-input";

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
