// Folders in the host's paths. Only "/" separates them here, and "\" is an ordinary character
// of a name; a web view that runs on Windows has paths in which both separate folders.

/** Whether the web view runs on Windows, as its navigator names the platform ("Win32"). */
export function hostIsWindows(): boolean {
  return typeof navigator !== "undefined" && /^win/i.test(navigator.platform ?? "");
}

/** The separator a path continues with: "\" only on Windows, for a text that holds one. */
export function separatorFor(text: string, windows = hostIsWindows()): "/" | "\\" {
  return windows && text.includes("\\") ? "\\" : "/";
}

/** Whether the character separates folders. */
export function isSeparator(c: string | undefined, windows = hostIsWindows()): boolean {
  return c === "/" || (windows && c === "\\");
}

/** The path's last component: the text after its last separator (the whole text without one). */
export function lastComponent(path: string, windows = hostIsWindows()): string {
  const cut = windows ? Math.max(path.lastIndexOf("\\"), path.lastIndexOf("/")) : path.lastIndexOf("/");
  return path.slice(cut + 1);
}
