// A bare range slider that answers its number.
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
