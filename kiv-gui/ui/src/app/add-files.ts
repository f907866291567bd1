// Turning picked and dropped paths into file records through the backend.
import { listedExtensions } from "../lib/contract";
import type { FileInfo } from "../lib/types";

/** The picker's filter: the extensions the backend lists. */
export const imageFilter = { name: "Images", extensions: [...listedExtensions] };

/**
 * Scans each path in order, one after the other (a folder gives its images at every level, an
 * image gives itself, anything else nothing), and answers all records together. A path whose
 * scan fails is written to the console and the next one follows.
 */
export async function scanDroppedPaths(
  paths: readonly string[],
  scan: (path: string) => Promise<FileInfo[]>,
): Promise<FileInfo[]> {
  const collected: FileInfo[] = [];
  for (const path of paths) {
    try {
      collected.push(...(await scan(path)));
    } catch (err) {
      console.error("scan failed", path, err);
    }
  }
  return collected;
}

/** A picker's answer as a list: one path, several, or nothing when cancelled. */
export function pickedPaths(answer: string | string[] | null | undefined): string[] {
  if (answer == null) return [];
  return Array.isArray(answer) ? answer : [answer];
}

/** The file-system paths that dropped file objects carry (some web views give none). */
export function pathsOfDroppedFiles(files: ArrayLike<File> | null | undefined): string[] {
  const paths: string[] = [];
  if (!files) return paths;
  for (let i = 0; i < files.length; i++) {
    const path = (files[i] as File & { path?: unknown }).path;
    if (typeof path === "string" && path !== "") paths.push(path);
  }
  return paths;
}
