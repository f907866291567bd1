// A read-only row of the About tab: the label at the left, the value at the right.
import type { ReactNode } from "react";

export function InfoRow({ label, children }: { label: ReactNode; children?: ReactNode }) {
  return (
    <div className="flex items-start justify-between gap-4 border-b border-zinc-100 py-1.5 dark:border-zinc-800">
      <div className="text-xs text-zinc-500 dark:text-zinc-400">{label}</div>
      <div className="text-right font-mono text-xs">{children}</div>
    </div>
  );
}
