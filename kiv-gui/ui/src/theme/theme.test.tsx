import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { getSettings, resetSettingsCacheForTests } from "../lib/settings";
import { applyTheme, resolveTheme, watchSystemTheme } from "./theme";
import { ThemeProvider } from "./theme-provider";
import { ThemeToggleButton } from "./theme-toggle-button";

// A colour-scheme query whose answer the test sets and whose change it announces.
function fakeScheme(dark: boolean) {
  const listeners = new Set<(e: { matches: boolean }) => void>();
  const query = {
    get matches() {
      return dark;
    },
    addEventListener: (_: string, l: (e: { matches: boolean }) => void) => listeners.add(l),
    removeEventListener: (_: string, l: (e: { matches: boolean }) => void) => listeners.delete(l),
  };
  vi.stubGlobal("matchMedia", () => query);
  return {
    set(next: boolean) {
      dark = next;
      listeners.forEach((l) => l({ matches: next }));
    },
    listeners,
  };
}

const root = document.documentElement;

beforeEach(() => {
  localStorage.clear();
  resetSettingsCacheForTests();
  root.className = "";
  root.removeAttribute("data-theme");
});
afterEach(() => vi.unstubAllGlobals());

describe("resolveTheme", () => {
  it.each([
    ["light", false, "light"],
    ["light", true, "light"],
    ["dark", false, "dark"],
    ["dark", true, "dark"],
    ["system", false, "light"],
    ["system", true, "dark"],
    ["", true, "light"],
    ["sepia", true, "light"],
  ])("%s with a dark system %s -> %s", (setting, systemDark, effective) => {
    fakeScheme(systemDark);
    expect(resolveTheme(setting)).toBe(effective);
  });
});

describe("applyTheme and watchSystemTheme", () => {
  it("sets the class and the attribute together, both ways", () => {
    fakeScheme(true);
    applyTheme("system");
    expect([root.classList.contains("dark"), root.dataset.theme]).toEqual([true, "dark"]);
    applyTheme("light");
    expect([root.classList.contains("dark"), root.dataset.theme]).toEqual([false, "light"]);
  });

  it("reports each change until stopped", () => {
    const scheme = fakeScheme(false);
    const seen: string[] = [];
    const stop = watchSystemTheme((t) => seen.push(t));
    scheme.set(true);
    scheme.set(false);
    stop();
    scheme.set(true);
    expect(seen).toEqual(["dark", "light"]);
  });
});

describe("ThemeProvider", () => {
  it("follows the system only while the setting is system, and stops when unmounted", () => {
    const scheme = fakeScheme(true);
    const view = render(
      <ThemeProvider>
        <ThemeToggleButton />
      </ThemeProvider>,
    );
    const button = () => screen.getByRole("button");
    expect(root.dataset.theme).toBe("dark");
    expect(button().getAttribute("aria-label")).toBe("테마 변경 (현재: 시스템)");
    act(() => scheme.set(false));
    expect(root.dataset.theme).toBe("light");

    act(() => button().click()); // system -> light
    expect(scheme.listeners.size).toBe(0);
    act(() => scheme.set(true));
    expect(root.dataset.theme).toBe("light");
    act(() => button().click()); // light -> dark
    expect([root.dataset.theme, getSettings().theme]).toEqual(["dark", "dark"]);
    act(() => button().click()); // dark -> system, the system being dark
    expect(button().title).toBe("테마: 시스템 (클릭해서 변경)");
    act(() => scheme.set(false));
    expect([root.classList.contains("dark"), root.dataset.theme]).toEqual([false, "light"]);
    view.unmount();
    expect(scheme.listeners.size).toBe(0);
  });

  it("treats a stored value outside the three as light", () => {
    fakeScheme(true);
    localStorage.setItem("kiv.settings.v1", '{"theme":"sepia"}');
    render(
      <ThemeProvider>
        <ThemeToggleButton />
      </ThemeProvider>,
    );
    const button = screen.getByRole("button");
    expect([root.dataset.theme, button.getAttribute("aria-label")]).toEqual(["light", "테마 변경 (현재: 라이트)"]);
    act(() => button.click());
    expect(getSettings().theme).toBe("dark");
  });
});
