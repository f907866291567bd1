export { applyTheme, resolveTheme, themeCycle, themeLabels, watchSystemTheme } from "./theme";
export type { EffectiveTheme, ThemePreference } from "./theme";
export { ThemeContext, ThemeProvider, useTheme } from "./ThemeProvider";
export type { ThemeContextValue } from "./ThemeProvider";
export { ThemeToggleButton } from "./ThemeToggleButton";
export { MonitorIcon, MoonIcon, SunIcon } from "./icons";
