// Opening links with the system's handler through the shell service, which admits only
// http(s), mailto: and tel: targets.
import { callService } from "./bridge";

/** Opens a URL or path, optionally with a named program; rejects when the service refuses. */
export function shellOpen(path: string, openWith?: string): Promise<void> {
  return callService<void>("shell.open", { path, with: openWith });
}

/** Opens a URL and never fails: a refusal is written to the console. */
export function openExternal(url: string): Promise<void> {
  return shellOpen(url).catch((err: unknown) => {
    console.error("open external failed", err);
  });
}
