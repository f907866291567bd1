// The theme on the built page: the root's class and data-theme follow the setting and, under
// "system", the emulated system scheme; the header button cycles the setting and stores it.
import { afterAll, beforeAll, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { shotPath, startBench, type Bench } from "./bench";

let bench: Bench;
beforeAll(async () => {
  bench = await startBench();
});
afterAll(() => bench.stop());

const rootTheme = (page: Page) =>
  page.evaluate(() => [document.documentElement.classList.contains("dark"), document.documentElement.dataset.theme ?? null]);
const storedTheme = (page: Page) =>
  page.evaluate(() => JSON.parse(localStorage.getItem("kiv.settings.v1") ?? "{}").theme ?? null);
const background = (page: Page) => page.evaluate(() => getComputedStyle(document.body).backgroundColor);

test("under system the page follows the system scheme live", async () => {
  const { page, errors } = await bench.open({ colorScheme: "dark" });
  await expect.poll(() => rootTheme(page)).toEqual([true, "dark"]);
  await page.emulateMedia({ colorScheme: "light" });
  await expect.poll(() => rootTheme(page)).toEqual([false, "light"]);
  await page.emulateMedia({ colorScheme: "dark" });
  await expect.poll(() => rootTheme(page)).toEqual([true, "dark"]);
  expect(await storedTheme(page)).toBe(null); // following the system stores nothing
  expect(errors).toEqual([]);
});

test.each([
  ["light", "dark", [false, "light"]],
  ["dark", "light", [true, "dark"]],
] as const)("a stored %s theme ignores the system scheme", async (theme, system, expected) => {
  const { page } = await bench.open({ settings: { theme }, colorScheme: system });
  await expect.poll(() => rootTheme(page)).toEqual(expected);
  await page.emulateMedia({ colorScheme: theme });
  await page.emulateMedia({ colorScheme: system });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(r)));
  expect(await rootTheme(page)).toEqual(expected);
});

test("the button cycles system, light, dark, system and stores each step", async () => {
  const { page, errors } = await bench.open({ colorScheme: "dark" });
  const steps = [
    ["시스템", "system", [true, "dark"], "rgb(14, 17, 23)"],
    ["라이트", "light", [false, "light"], "rgb(244, 246, 250)"],
    ["다크", "dark", [true, "dark"], "rgb(14, 17, 23)"],
    ["시스템", "system", [true, "dark"], "rgb(14, 17, 23)"],
  ] as const;
  for (const [i, [label, stored, root, bg]] of steps.entries()) {
    if (i > 0) await page.getByRole("button", { name: `테마 변경 (현재: ${steps[i - 1][0]})` }).click();
    const button = page.getByRole("button", { name: `테마 변경 (현재: ${label})` });
    await expect.poll(() => button.getAttribute("title")).toBe(`테마: ${label} (클릭해서 변경)`);
    expect(await rootTheme(page)).toEqual(root);
    await expect.poll(() => background(page)).toBe(bg);
    if (i > 0) expect(await storedTheme(page)).toBe(stored);
    if (i === 1) await page.screenshot({ path: shotPath("theme-light") });
    if (i === 2) await page.screenshot({ path: shotPath("theme-dark") });
  }
  expect(errors).toEqual([]);
});
