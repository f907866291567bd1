// A long file list in the browser: only the rows near view exist, scrolling shows the right ones,
// the selection, the search and the arrows work over the whole list, and a thumbnail is asked
// for once however often its row scrolls away and back.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { openWithFiles, pageErrors, startBench, type Bench, type OpenOptions } from "./bench";
import { batchSummary, fileInfo, itemDone, itemFailed } from "../src/testing/fixtures";

let bench: Bench;
beforeAll(async () => {
  bench = await startBench();
});
afterAll(() => bench.stop());

const pathOf = (i: number) => `/long/img_${String(i).padStart(4, "0")}.png`;
const longList = (n: number) => Array.from({ length: n }, (_, i) => fileInfo(pathOf(i)));

/** Opens the window and lists n records through the file picker. */
const openLong = (n: number, options: OpenOptions = {}) => openWithFiles(bench, longList(n), options);

/** What the row area holds: its row elements, the rows that can be seen in it, and its scrolling. */
const area = (page: Page) =>
  page.getByTestId("file-rows").evaluate((el) => {
    const box = el.getBoundingClientRect();
    const rows = Array.from(el.querySelectorAll<HTMLElement>('[role="listitem"]'));
    const visible = rows.filter((r) => {
      const b = r.getBoundingClientRect();
      return b.bottom > box.top && b.top < box.bottom;
    });
    const [a, b] = rows.map((r) => r.getBoundingClientRect().top);
    return {
      elements: rows.length,
      visible: visible.map((r) => r.dataset.path),
      selected: rows.filter((r) => r.hasAttribute("data-selected")).map((r) => r.dataset.path),
      /** The distance from one row's top to the next one's. */
      pitch: b - a,
      scrollTop: el.scrollTop,
      scrollHeight: el.scrollHeight,
      clientHeight: el.clientHeight,
    };
  });

const scrollTo = (page: Page, top: number | "bottom") =>
  page.getByTestId("file-rows").evaluate(
    (el, to) =>
      new Promise<void>((done) => {
        el.scrollTop = to === "bottom" ? el.scrollHeight : to;
        // Two frames: the scroll's event, then the rows drawn for it.
        requestAnimationFrame(() => requestAnimationFrame(() => done()));
      }),
    top,
  );

/**
 * Two frames (the rows' intersection reports come with them), then one round trip through the
 * bridge: every request the page made before it has been recorded when it returns.
 */
const settle = (page: Page) =>
  page.evaluate(async () => {
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const w = window as unknown as { webkit: { messageHandlers: { kiv: { postMessage: (m: unknown) => Promise<unknown> } } } };
    await w.webkit.messageHandlers.kiv.postMessage({ kind: "command", name: "ping_core", args: "{}" });
  });

/** The paths from `from` on, `count` of them, as the list orders them. */
const run = (from: number, count: number) => Array.from({ length: count }, (_, i) => pathOf(from + i));

// Far fewer row elements than listed files: what a screen of 64 px rows needs, with some to spare.
const bounded = 60;

describe("a long list", () => {
  test("holds only the rows near view, and scrolling anywhere shows the right ones at the right height", async () => {
    const { page, errors } = await openLong(1000);
    const top = await area(page);
    expect(top.elements).toBeLessThan(bounded);
    expect(top.visible.length).toBeGreaterThan(3);
    expect(top.visible).toEqual(run(0, top.visible.length));
    // The scroll range is the whole list's: 1,000 rows 1 px apart inside an 8 px margin.
    expect(Math.abs(top.scrollHeight - (16 + 1000 * top.pitch - 1))).toBeLessThan(2);

    // Row 500's top at the area's top edge (below its 8 px margin).
    await scrollTo(page, 8 + 500 * top.pitch);
    const middle = await area(page);
    expect(middle.elements).toBeLessThan(bounded);
    expect(middle.visible).toEqual(run(500, middle.visible.length));

    // A click selects a row drawn after scrolling, and the row is still selected when it comes back.
    await page.locator(`[data-path="${pathOf(502)}"]`).click();
    await scrollTo(page, 0);
    expect((await area(page)).selected).toEqual([]);
    await scrollTo(page, 8 + 500 * top.pitch);
    expect((await area(page)).selected).toEqual([pathOf(502)]);
    // A right-click on such a row acts for that row's file.
    await page.locator(`[data-path="${pathOf(505)}"]`).click({ button: "right" });
    await expect.poll(async () => (await area(page)).selected).toEqual([pathOf(505)]);
    await page.keyboard.press("Escape");

    await scrollTo(page, "bottom");
    const bottom = await area(page);
    expect(bottom.elements).toBeLessThan(bounded);
    expect(bottom.visible.at(-1)).toBe(pathOf(999));
    expect(bottom.visible).toEqual(run(1000 - bottom.visible.length, bottom.visible.length));
    expect(pageErrors(errors)).toEqual([]);
  });

  test("a search shows its matches wherever the list was scrolled, and taking it back shows the rows again", async () => {
    const { page } = await openLong(1000);
    await scrollTo(page, "bottom");
    const search = page.getByTestId("file-search");
    await search.fill("img_09");
    await expect.poll(() => page.getByTestId("file-count").innerText()).toBe("파일 · 1000 (100)");
    const matches = await area(page);
    expect(matches.elements).toBeLessThan(bounded);
    expect(matches.visible.length).toBeGreaterThan(3);
    expect(matches.visible).toEqual(run(900 + 100 - matches.visible.length, matches.visible.length));
    await search.fill("nothing");
    expect(await page.getByTestId("no-match").innerText()).toBe('"nothing" — 와 일치하는 파일이 없습니다');
    expect((await area(page)).elements).toBe(0);
    await search.fill("");
    await scrollTo(page, 0);
    const again = await area(page);
    expect(again.elements).toBeLessThan(bounded);
    expect(again.visible).toEqual(run(0, again.visible.length));
  });

  test("the arrows walk from the first file to the last through rows that are not drawn yet", async () => {
    const n = 200;
    const { page } = await openLong(n);
    expect((await area(page)).selected).toEqual([pathOf(0)]);
    for (let i = 1; i < n; i++) await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown"); // at the end the selection stays
    await scrollTo(page, "bottom");
    const bottom = await area(page);
    expect(bottom.selected).toEqual([pathOf(n - 1)]);
    expect(bottom.visible.at(-1)).toBe(pathOf(n - 1));
    await page.keyboard.press("ArrowUp");
    await expect.poll(async () => (await area(page)).selected).toEqual([pathOf(n - 2)]);
    await scrollTo(page, 0);
    expect((await area(page)).selected).toEqual([]);
  });

  test("rows of different heights (results and error lines) still sit where the scrolling says", async () => {
    // Of every three files one converts, one fails and one gets no answer, so rows have two heights.
    const summary = batchSummary({ elapsed_ms: 1 });
    let emit: (event: string, payload: unknown) => Promise<void> = async () => {};
    const n = 300;
    const { page } = await openLong(n, {
      setup: (b) => {
        emit = (e, p) => b.emit(e, p);
        b.command("resize_batch", async (a: { input: { files: string[] } }) => {
          const files = a.input.files;
          for (const [i, p] of files.entries()) {
            if (i % 3 === 0) await emit("batch:item-done", itemDone(p, i + 1, files.length, `${p}.out.jpg`, 204_800, 100_000));
            if (i % 3 === 1)
              await emit("batch:item-done", itemFailed(p, i + 1, files.length, "/x", "image decode/encode error: broken"));
          }
          return summary;
        });
      },
    });
    const before = await area(page);
    await page.getByTestId("convert-button").click();
    await expect.poll(() => page.locator(`[data-path="${pathOf(1)}"] [data-role="error"]`).count()).toBe(1);
    await expect.poll(() => page.getByTestId("convert-button").innerText()).toBe(`${n}장 변환`);
    const tall = await page.locator(`[data-path="${pathOf(0)}"]`).evaluate((el) => el.getBoundingClientRect().height);
    const short = before.pitch - 1;
    expect(tall).toBeGreaterThan(short);
    // Rows 0, 1, 3, 4, ... carry a second line; every third row keeps its height.
    const topOf = (i: number) => 8 + (i - Math.floor(i / 3)) * (tall + 1) + Math.floor(i / 3) * (short + 1);
    for (const i of [151, n - 20]) {
      await scrollTo(page, topOf(i));
      const at = await area(page);
      expect(at.visible).toEqual(run(i, at.visible.length));
    }
    await scrollTo(page, "bottom");
    const bottom = await area(page);
    expect(bottom.visible.at(-1)).toBe(pathOf(n - 1));
    expect(Math.abs(bottom.scrollHeight - (topOf(n) + 8 - 1))).toBeLessThan(2);
  });

  test("a thumbnail answered once is not asked for again when its row scrolls away and back", async () => {
    const { page, bridge } = await openLong(1000);
    // The list asks at the default edge of 160; the preview asks for the selected file at its own.
    const asked = () =>
      bridge
        .argsOf("make_thumbnail")
        .filter((a) => a.maxEdge === 160)
        .map((a) => a.path as string);
    const firstImage = () => page.locator(`[data-path="${pathOf(0)}"] img`).count();
    await expect.poll(firstImage).toBe(1);
    await scrollTo(page, "bottom");
    await expect.poll(() => page.locator(`[data-path="${pathOf(999)}"] img`).count()).toBe(1);
    expect(await firstImage()).toBe(0); // its row is gone
    await scrollTo(page, 0);
    // Back at once, from what the list kept, without a new request.
    expect(await firstImage()).toBe(1);
    await settle(page);
    const all = asked();
    expect(all.filter((p) => p === pathOf(0))).toEqual([pathOf(0)]);
    expect(new Set(all).size).toBe(all.length);
    // The rows the jump passed over were never on screen and never asked.
    expect(all).not.toContain(pathOf(500));
    // Hidden by the search, a row forgets its thumbnail and asks again when it shows again.
    await page.getByTestId("file-search").fill("img_0999");
    await expect.poll(() => page.locator(`[data-path="${pathOf(999)}"] img`).count()).toBe(1);
    expect(asked().filter((p) => p === pathOf(999))).toHaveLength(1);
    await page.getByTestId("file-search").fill("img_0000");
    await expect.poll(() => asked().filter((p) => p === pathOf(0)).length).toBe(2);
  });
});
