// The automatic output folder: a sub-folder beside the first listed file, named after the
// suffix setting.
import { hostIsWindows, separatorFor } from "../lib/path-text";

/** The last-separator folder of `firstPath` plus the suffix's name; null without a folder. */
export function autoOutputDir(
  firstPath: string | null | undefined,
  suffixSetting: string | null | undefined,
  windows = hostIsWindows(),
): string | null {
  if (!firstPath) return null;
  const sep = separatorFor(firstPath, windows);
  const cut = firstPath.lastIndexOf(sep);
  if (cut < 0) return null;
  // Only leading underscores go, before trimming: " _web" keeps its underscore.
  const name = (suffixSetting || "resized").replace(/^_+/, "").trim() || "resized";
  return firstPath.slice(0, cut) + sep + name;
}

/** The folder text as the footer button shows it: at most 36 characters, cut at the front. */
export function shortFolderText(folder: string): string {
  const chars = Array.from(folder);
  return chars.length > 36 ? "…" + chars.slice(-35).join("") : folder;
}
