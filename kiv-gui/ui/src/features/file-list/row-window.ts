// Where the rows of a long list sit, so that only those near the visible band are drawn.

/**
 * The top of each row, the rows stacked `gap` apart from 0 on, and one entry more: where a row
 * after the last would start. Row i owns tops[i] .. tops[i + 1], its gap below it included.
 */
export function rowTops(heights: readonly number[], gap: number): Float64Array {
  const tops = new Float64Array(heights.length + 1);
  for (let i = 0; i < heights.length; i++) tops[i + 1] = tops[i] + heights[i] + gap;
  return tops;
}

/** The first row ending below `from`, and the first row starting at or below `to` (start, end). */
export function rowsBetween(tops: Float64Array, from: number, to: number): [number, number] {
  const n = tops.length - 1;
  const start = firstAbove(tops, 1, n + 1, from) - 1;
  return [start, Math.max(start, firstAbove(tops, 0, n, to - 1e-9))];

  // The smallest index in lo..hi - 1 whose top is above `y`, or hi when there is none.
  function firstAbove(t: Float64Array, lo: number, hi: number, y: number): number {
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (t[mid] > y) hi = mid;
      else lo = mid + 1;
    }
    return hi;
  }
}
