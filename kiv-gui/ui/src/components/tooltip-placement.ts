// Where a tooltip stands: under the element it names, beside the pointer, and always whole
// inside the window with a margin (above the element when there is no room under it).

/** How long the pointer rests on an element before its tooltip shows. */
export const tooltipDelayMs = 500;
export const tooltipMargin = 6;
/** The widest a tooltip gets before its text wraps. */
export const tooltipMaxWidth = 320;

/** The top-left point of a tooltip of size w × h for the pointer at x over an element spanning top..bottom. */
export function placeTooltip(
  pointerX: number,
  anchor: { top: number; bottom: number },
  size: { w: number; h: number },
  windowSize: { width: number; height: number },
): { x: number; y: number } {
  const fit = (start: number, length: number, room: number) =>
    Math.max(tooltipMargin, Math.min(start, room - length - tooltipMargin));
  const x = fit(pointerX - size.w / 2, size.w, windowSize.width);
  const below = anchor.bottom + tooltipMargin;
  const above = anchor.top - tooltipMargin - size.h;
  const y = below + size.h + tooltipMargin <= windowSize.height || above < tooltipMargin ? below : above;
  return { x, y: fit(y, size.h, windowSize.height) };
}
