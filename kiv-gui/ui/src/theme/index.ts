export { applyTheme, resolveTheme, themeCycle, themeLabels, watchSystemTheme } from "./theme";
export type { EffectiveTheme, ThemePreference } from "./theme";
export { ThemeContext, ThemeProvider, useTheme } from "./theme-provider";
export type { ThemeContextValue } from "./theme-provider";
export { ThemeToggleButton } from "./theme-toggle-button";
export { MonitorIcon, MoonIcon, SunIcon } from "./icons";
