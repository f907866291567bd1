// The header's theme button: shows the setting's icon and moves to the next setting on a click.
import { MonitorIcon, MoonIcon, SunIcon } from "./icons";
import { knownPreference, themeCycle, themeLabels } from "./theme";
import { useTheme } from "./theme-provider";

const icons = { light: SunIcon, dark: MoonIcon, system: MonitorIcon };

export function ThemeToggleButton() {
  const { theme, setTheme } = useTheme();
  const current = knownPreference(theme);
  const Icon = icons[current];
  const label = themeLabels[current];
  return (
    <button
      type="button"
      className="flex h-8 w-8 items-center justify-center rounded-md border border-slate-200 bg-white text-slate-600 transition hover:border-slate-300 hover:bg-slate-50 hover:text-slate-900 dark:border-zinc-800 dark:bg-zinc-900 dark:text-zinc-400 dark:hover:border-zinc-700 dark:hover:bg-zinc-800 dark:hover:text-zinc-100"
      title={`테마: ${label} (클릭해서 변경)`}
      aria-label={`테마 변경 (현재: ${label})`}
      onClick={() => setTheme(themeCycle[current])}
    >
      <Icon />
    </button>
  );
}
