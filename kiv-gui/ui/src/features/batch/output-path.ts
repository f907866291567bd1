// Where a single conversion writes its output.
import { defaultSuffix, writtenExtensions } from "../../lib/contract";
import { hostIsWindows, isSeparator, separatorFor } from "../../lib/path-text";
import type { FileInfo, OutputFormat } from "../../lib/types";

/** Splits a file name at its last dot, unless that dot starts the name ("" extension then). */
export function splitName(name: string): { stem: string; ext: string } {
  const dot = name.lastIndexOf(".");
  if (dot <= 0) return { stem: name, ext: "" };
  return { stem: name.slice(0, dot), ext: name.slice(dot + 1) };
}

/** The extension an output saved in `format` carries; keep-original keeps the source's. */
export function outputExtension(format: OutputFormat | null | undefined, sourceExt: string): string {
  if (format && format !== "keeporiginal") return writtenExtensions[format];
  return sourceExt || "jpg";
}

function trimTrailingSeparators(folder: string, windows: boolean): string {
  let end = folder.length;
  while (end > 1 && isSeparator(folder[end - 1], windows)) end--;
  return folder.slice(0, end);
}

/**
 * The output path of one file converted on its own. With an explicit folder the output keeps the
 * file's stem in that folder; otherwise it goes beside the source as the stem and the default
 * suffix ("_resized"). The extension always follows the save format. An explicit folder that is
 * the file's own folder gets the suffixed name too, so a conversion never writes onto its source.
 */
export function singleOutputPath(
  file: Pick<FileInfo, "path" | "name">,
  outputDir: string | null | undefined,
  format: OutputFormat | null | undefined,
  windows = hostIsWindows(),
): string {
  const { stem, ext } = splitName(file.name);
  const extension = outputExtension(format, ext);
  const ownFolder = file.path.endsWith(file.name) ? file.path.slice(0, file.path.length - file.name.length) : "";
  const explicit = outputDir ? trimTrailingSeparators(outputDir, windows) : "";
  const sameFolder = explicit !== "" && explicit === trimTrailingSeparators(ownFolder, windows);
  if (explicit !== "" && !sameFolder) {
    const sep = isSeparator(explicit[explicit.length - 1], windows) ? "" : separatorFor(outputDir ?? "", windows);
    return `${explicit}${sep}${stem}.${extension}`;
  }
  return `${ownFolder}${stem}${defaultSuffix}.${extension}`;
}
