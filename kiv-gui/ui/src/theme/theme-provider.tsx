// Keeps the document root's theme in step with the `theme` setting and, under "system", with
// the system's colour scheme; shares the setting with the components inside.
import { createContext, useCallback, useContext, useLayoutEffect, useMemo, type ReactNode } from "react";
import { useSettings } from "../lib/settings";
import { applyTheme, watchSystemTheme, type ThemePreference } from "./theme";

export interface ThemeContextValue {
  theme: ThemePreference;
  setTheme: (theme: ThemePreference) => void;
}

export const ThemeContext = createContext<ThemeContextValue | null>(null);

export function ThemeProvider({ children }: { children: ReactNode }) {
  const [settings, update] = useSettings();
  const theme = settings.theme;

  // Before the browser paints: the root carries the theme in the same commit as the page.
  useLayoutEffect(() => {
    applyTheme(theme);
    if (theme !== "system") return undefined;
    return watchSystemTheme(() => applyTheme("system"));
  }, [theme]);

  const setTheme = useCallback((next: ThemePreference) => update((s) => ({ ...s, theme: next })), [update]);
  const value = useMemo(() => ({ theme, setTheme }), [theme, setTheme]);
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeContextValue {
  const value = useContext(ThemeContext);
  if (!value) throw new Error("useTheme is used outside ThemeProvider");
  return value;
}
