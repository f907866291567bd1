// The line icons of the settings tabs; an unknown name draws nothing.
import type { ReactNode } from "react";
import { LineIcon } from "../../components/line-icons";

const paths: Record<string, ReactNode> = {
  general: (
    <>
      <path d="M4 6h16" />
      <path d="M4 12h16" />
      <path d="M4 18h16" />
    </>
  ),
  appearance: (
    <>
      <circle cx="12" cy="12" r="9" />
      <path d="M12 3v18" />
    </>
  ),
  defaults: (
    <>
      <path d="M12 2.5 20.5 7.25v9.5L12 21.5l-8.5-4.75v-9.5z" />
      <path d="M3.5 7.25 12 12l8.5-4.75" />
      <path d="M12 12v9.5" />
    </>
  ),
  performance: <path d="M13 2 4 14h7l-1 8 9-12h-7z" />,
  cli: (
    <>
      <rect x="3" y="4" width="18" height="16" rx="2" />
      <path d="m7 9 3 3-3 3" />
      <path d="M12 15h5" />
    </>
  ),
  about: (
    <>
      <circle cx="12" cy="12" r="9" />
      <path d="M12 8h.01" />
      <path d="M12 11v5" />
    </>
  ),
};

export function SettingsTabIcon({ name }: { name: string }) {
  const inner = Object.hasOwn(paths, name) ? paths[name] : null;
  if (!inner) return null;
  return <LineIcon>{inner}</LineIcon>;
}
