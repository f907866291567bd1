// A small framed header button with an icon and a label.
import type { ReactNode } from "react";

export function ToolbarButton(props: {
  icon: ReactNode;
  label: string;
  onClick: () => void;
  disabled?: boolean;
  title?: string;
}) {
  return (
    <button
      type="button"
      onClick={props.onClick}
      disabled={props.disabled}
      title={props.title}
      className="flex items-center gap-1.5 rounded-md border border-app-border bg-app-surface px-2.5 py-1 text-[12px] font-medium text-app-text hover:bg-zinc-100 disabled:cursor-not-allowed disabled:opacity-40 disabled:hover:bg-app-surface dark:hover:bg-zinc-800"
    >
      <span className="opacity-70">{props.icon}</span>
      {props.label}
    </button>
  );
}
