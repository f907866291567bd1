// Keeps an opened menu inside the window with a margin.
export const menuMargin = 8;

/** The top-left point for a menu of size w × h asked for at (x, y) in a window of the given size. */
export function placeMenu(
  point: { x: number; y: number },
  size: { w: number; h: number },
  windowSize: { width: number; height: number },
): { x: number; y: number } {
  let { x, y } = point;
  if (x + size.w + menuMargin > windowSize.width) x = windowSize.width - size.w - menuMargin;
  if (y + size.h + menuMargin > windowSize.height) y = windowSize.height - size.h - menuMargin;
  return { x: Math.max(menuMargin, x), y: Math.max(menuMargin, y) };
}
