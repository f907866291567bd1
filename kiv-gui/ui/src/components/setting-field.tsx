// A labelled block of the settings dialog: the label, an optional hint, then the control.
import type { ReactNode } from "react";

export function SettingField({ label, hint, children }: { label: ReactNode; hint?: ReactNode; children?: ReactNode }) {
  return (
    <div>
      <div className="text-sm font-medium text-zinc-800 dark:text-zinc-100">{label}</div>
      {hint !== undefined && <div className="text-xs text-zinc-500 dark:text-zinc-400">{hint}</div>}
      <div className="mt-2">{children}</div>
    </div>
  );
}
