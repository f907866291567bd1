// Reading the number boxes of the options column.

/** The whole-number part of a box's text, or null when it is empty or no number. */
export function wholeNumber(text: string): number | null {
  const t = text.trim();
  if (t === "") return null;
  const n = Number(t);
  if (!Number.isFinite(n)) return null;
  return Math.trunc(n) || 0;
}

/**
 * A number box with a slider beside it: never more than `max`; an empty, unreadable, zero or
 * negative text gives `min`. A value between 0 and `min` is taken as typed (only the slider
 * stops at `min`).
 */
export function sliderBoxValue(text: string, min: number, max: number): number {
  const n = wholeNumber(text);
  if (n === null || n <= 0) return min;
  return Math.min(n, max);
}

export const u32Max = 4294967295;

/**
 * A plain number box for a value the backend holds as an unsigned 32-bit number: the
 * whole-number part, 0 for an empty, unreadable or negative text, at most 2^32 − 1.
 */
export function fieldValue(text: string): number {
  const n = wholeNumber(text);
  if (n === null || n < 0) return 0;
  return Math.min(n, u32Max);
}

/** The numbering's first number: read like a plain box. */
export const startValue = fieldValue;

/** The numbering's digit count: 1 to 8, 1 for an empty or unreadable text. */
export function paddingValue(text: string): number {
  const n = wholeNumber(text);
  if (n === null) return 1;
  return Math.min(8, Math.max(1, n));
}
