// Tooltips in the browser: the page draws each element's title itself, whole inside the window,
// and takes it away with the pointer, with the element, or at a click.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Locator, Page } from "playwright-core";
import { openWithFiles, pageErrors, shotPath, startBench, type Bench } from "./bench";
import { fileInfos } from "../src/testing/fixtures";
import { tooltipDelayMs } from "../src/components/tooltip-placement";

let bench: Bench;
beforeAll(async () => {
  bench = await startBench();
});
afterAll(() => bench.stop());

const viewport = { width: 1600, height: 1000 };
const tooltips = (page: Page) => page.getByRole("tooltip");

/** Rests the pointer on the element (near its right end when asked) until its tooltip shows. */
async function rest(page: Page, target: Locator, nearRightEnd = false) {
  const box = await target.boundingBox();
  if (!box) throw new Error("the element is not shown");
  await target.hover({ position: { x: nearRightEnd ? box.width - 2 : box.width / 2, y: box.height / 2 } });
  await page.clock.runFor(tooltipDelayMs);
  await expect.poll(() => tooltips(page).count()).toBe(1);
}

/** The tooltip's box, and whether it is whole inside the window. */
async function tooltipBox(page: Page) {
  const box = await tooltips(page).boundingBox();
  if (!box) throw new Error("no tooltip shown");
  const inside = box.x >= 0 && box.y >= 0 && box.x + box.width <= viewport.width && box.y + box.height <= viewport.height;
  return { ...box, inside };
}

describe("tooltips", () => {
  test("one near the window's right edge stays whole inside the window, under its button", async () => {
    const { page, errors } = await bench.open({ viewport, clock: true });
    const theme = page.getByRole("button", { name: /^테마 변경/ });
    await rest(page, theme, true);
    expect(await tooltips(page).innerText()).toBe(await theme.getAttribute("title"));
    const box = await tooltipBox(page);
    const button = await theme.boundingBox();
    expect(box.inside).toBe(true);
    expect(box.y).toBeGreaterThanOrEqual((button?.y ?? 0) + (button?.height ?? 0));
    await page.screenshot({ path: shotPath("tooltip-right-edge"), clip: { x: 1100, y: 0, width: 500, height: 120 } });
    expect(pageErrors(errors)).toEqual([]);
  });

  test("leaving the element takes its tooltip away, and resting on another shows only that one", async () => {
    const { page } = await bench.open({ viewport, clock: true });
    await rest(page, page.getByTestId("help-button"));
    expect(await tooltips(page).innerText()).toBe("도움말 (?) — 빠른 시작 / 기능 / 단축키 / FAQ");
    await page.mouse.move(800, 500);
    await expect.poll(() => tooltips(page).count()).toBe(0);
    await rest(page, page.getByTestId("settings-button"));
    expect(await tooltips(page).allInnerTexts()).toEqual(["설정"]);
  });

  test("a file row's button: its tooltip goes when the pointer leaves the row, and when the row goes", async () => {
    // The row is the last one, so no other row moves under the pointer when it goes.
    const { page } = await openWithFiles(bench, fileInfos("/p/b.png", "/p/a.png"), { viewport, clock: true });
    const row = page.locator('[role="listitem"][data-path="/p/a.png"]');
    await row.hover();
    await rest(page, row.getByTitle("목록에서 제거"));
    expect(await tooltips(page).innerText()).toBe("목록에서 제거");
    const shown = await tooltips(page).boundingBox();
    const rowBox = await row.boundingBox();
    if (shown && rowBox) {
      const top = Math.min(shown.y, rowBox.y) - 8;
      const bottom = Math.max(shown.y + shown.height, rowBox.y + rowBox.height) + 8;
      await page.screenshot({ path: shotPath("tooltip-file-row"), clip: { x: 0, y: top, width: 600, height: bottom - top } });
    }
    // Off the row: its buttons hide, and the tooltip with them.
    await page.mouse.move(800, 500);
    await expect.poll(() => tooltips(page).count()).toBe(0);
    // A click that removes the row under the pointer leaves no box behind.
    await row.hover();
    await rest(page, row.getByTitle("목록에서 제거"));
    await row.getByTitle("목록에서 제거").click();
    await expect.poll(() => page.locator('[role="listitem"]').count()).toBe(1);
    await page.clock.runFor(tooltipDelayMs);
    expect(await tooltips(page).count()).toBe(0);
  });
});
