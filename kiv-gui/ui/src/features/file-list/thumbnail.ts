// The edge at which the list asks for its thumbnails.

/** The `thumbnailSize` setting, 160 when 0 or missing, clamped to 80..320. */
export function thumbnailEdge(setting: unknown): number {
  const n = typeof setting === "number" && Number.isFinite(setting) && setting !== 0 ? setting : 160;
  return Math.min(320, Math.max(80, Math.round(n)));
}
