// Converting in the browser: the batch payload, progress, the end-of-batch notice, single
// conversions, the notices' clock and the right-click menus.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { openWithFiles as openListed, pageErrors, shotPath, startBench, type Bench, type OpenOptions } from "./bench";
import type { FakeBridge } from "../src/testing/fake-bridge";
import { batchSummary, deferred, fileInfo, itemDone, itemFailed, itemStarted } from "../src/testing/fixtures";
import type { BatchSummary, FileInfo } from "../src/lib/types";

let bench: Bench;
beforeAll(async () => {
  bench = await startBench();
});
afterAll(() => bench.stop());

const threeFiles = ["/p/a.png", "/p/b.jpg", "/p/c.webp"];

/** Opens the window and lists the given records through the file picker. */
const openWithFiles = (records: FileInfo[], options: OpenOptions = {}) => openListed(bench, records, options);

const footer = (page: Page) => page.getByTestId("footer-status");
const convertButton = (page: Page) => page.getByTestId("convert-button");
const toastTexts = (page: Page) =>
  page
    .getByTestId("toast-stack")
    .locator('[role="status"]')
    .evaluateAll((els) =>
      els.map((el) => ({ kind: el.getAttribute("data-kind"), text: (el as HTMLElement).innerText.split("\n") })),
    );
// Backslashes in a CSS attribute value are escapes, so they are doubled.
const row = (page: Page, path: string) => page.locator(`[role="listitem"][data-path="${path.replace(/\\/g, "\\\\")}"]`);
const menuRows = (page: Page) =>
  page
    .getByTestId("context-menu")
    .evaluate((menu) =>
      Array.from(menu.children).map((el) =>
        el.getAttribute("role") === "separator"
          ? "divider"
          : `${(el as HTMLElement).innerText.replace(/\s+/g, " ").trim()}${el.getAttribute("aria-disabled") ? " (disabled)" : ""}`,
      ),
    );

describe("the batch", () => {
  test("Enter sends one resize_batch with the exact input; Enter in the search box sends nothing", async () => {
    const { page, bridge, errors } = await openWithFiles(
      threeFiles.map((p) => fileInfo(p)),
      {
        setup: (b) => b.command("resize_batch", () => new Promise<BatchSummary>(() => {})),
      },
    );
    await page.getByTestId("file-search").focus();
    await page.keyboard.press("Enter");
    await page.getByTestId("file-search").blur();
    expect(bridge.callsTo("resize_batch")).toEqual([]);

    await page.keyboard.press("Enter");
    await expect.poll(() => bridge.callsTo("resize_batch").length).toBe(1);
    expect(bridge.callsTo("resize_batch")[0].text).toBe(
      '{"input":{"files":["/p/a.png","/p/b.jpg","/p/c.webp"],"output_dir":"/p/resized","suffix":null,' +
        '"naming":{"kind":"suffix"},"conflict":"skip",' +
        '"resize":{"mode":{"kind":"width","px":1080},"filter":"lanczos3","no_upscale":true},' +
        '"effects":{"round_radius":null,"text_watermark":null},' +
        '"save":{"format":"jpeg","quality":85,"png_compression":null},"auto_orient":true,"rotate":"none"}}',
    );
    // Every row is queued, and the running batch refuses a second start.
    expect(await page.locator('[data-status="queued"]').count()).toBe(3);
    await expect.poll(() => convertButton(page).innerText()).toBe("0/3");
    await page.keyboard.press("Enter");
    expect(bridge.callsTo("resize_batch").length).toBe(1);
    expect(pageErrors(errors)).toEqual([]);
  });

  test("the footer and the button count the items finished, whatever order the events come in; one toast for the event and the answer", async () => {
    const answer = deferred<BatchSummary>();
    const records = threeFiles.map((p) => fileInfo(p, { size_bytes: 1_000_000 }));
    const { page, bridge, errors } = await openWithFiles(records, {
      setup: (b) => b.command("resize_batch", () => answer.promise),
    });
    await convertButton(page).click();
    await expect.poll(() => bridge.callsTo("resize_batch").length).toBe(1);
    const shown = async () => [
      await footer(page).innerText(),
      await convertButton(page).innerText(),
      await page.getByTestId("progress-fill").evaluate((el) => (el as HTMLElement).style.width),
    ];
    const step = (expected: string[]) => expect.poll(shown).toEqual(expected);

    await bridge.emit("batch:item-start", itemStarted("/p/a.png", 1, 3, "/p/resized/a_resized.jpg"));
    await expect.poll(() => row(page, "/p/a.png").locator("[data-status]").getAttribute("data-status")).toBe("running");
    // Progress events carry the items' start numbers, which run backwards when items overlap;
    // none of them moves the count until an item has finished.
    await bridge.emit("batch:progress", { done: 3, total: 3, current: "/p/c.webp" });
    await bridge.emit("batch:progress", { done: 2, total: 3, current: "/p/b.jpg" });
    await step(["0%", "0/3", "0%"]);
    await bridge.emit("batch:item-done", itemDone("/p/b.jpg", 2, 3, "/p/resized/b_resized.jpg", 1_000_000, 500_000));
    await bridge.emit("batch:progress", { done: 1, total: 3, current: "/p/b.jpg" });
    await step(["33%", "1/3", "33%"]);
    // An event for a file that is not in this batch counts nothing; a second end of the same
    // item counts once.
    await bridge.emit("batch:item-done", itemDone("/q/other.png", 1, 1, "/q/resized/other.jpg"));
    await bridge.emit("batch:item-done", itemDone("/p/b.jpg", 2, 3, "/p/resized/b_resized.jpg", 1_000_000, 500_000));
    await bridge.emit("batch:progress", { done: 1, total: 3, current: "/p/b.jpg" });
    await step(["33%", "1/3", "33%"]);
    await bridge.emit("batch:item-done", itemDone("/p/a.png", 1, 3, "/p/resized/a_resized.jpg", 1_000_000, 400_000));
    await step(["67%", "2/3", "67%"]);
    await bridge.emit("batch:item-done", itemFailed("/p/c.webp", 3, 3, "/x", "image decode/encode error: broken", 1));
    await step(["100%", "3/3", "100%"]);
    await bridge.emit("batch:progress", { done: 3, total: 3, current: "/p/c.webp" });
    expect(await shown()).toEqual(["100%", "3/3", "100%"]);
    await bridge.emit("batch:done", batchSummary({ processed: 2, failed: 1, elapsed_ms: 2340 }));
    await expect.poll(() => toastTexts(page)).toEqual([{ kind: "error", text: ["1장 실패", "2장 완료 · 2.34초"] }]);
    expect(await footer(page).evaluate((el) => Array.from(el.children).map((c) => c.textContent))).toEqual([
      "✓ 2장",
      "실패 1",
      "2.34초",
    ]);
    expect(await row(page, "/p/c.webp").locator('[data-role="error"]').innerText()).toBe("image decode/encode error: broken");
    expect(await row(page, "/p/a.png").locator('[data-role="result"]').innerText()).toContain("→ 390.6 KB");

    answer.resolve(batchSummary({ processed: 2, failed: 1, elapsed_ms: 2340 }));
    await page.waitForTimeout(200);
    expect((await toastTexts(page)).length).toBe(1);
    expect(await convertButton(page).innerText()).toBe("3장 변환");
    expect(pageErrors(errors)).toEqual([]);
  });

  test("an item skipped after it started, its name taken meanwhile, stays queued like the items skipped before they start", async () => {
    const answer = deferred<BatchSummary>();
    const { page, bridge } = await openWithFiles(
      threeFiles.map((p) => fileInfo(p)),
      {
        setup: (b) => b.command("resize_batch", () => answer.promise),
      },
    );
    await convertButton(page).click();
    await expect.poll(() => bridge.callsTo("resize_batch").length).toBe(1);
    const status = () => row(page, "/p/a.png").locator("[data-status]").getAttribute("data-status");
    await bridge.emit("batch:item-start", itemStarted("/p/a.png", 1, 3, "/p/resized/a_resized.jpg"));
    await expect.poll(status).toBe("running");
    await bridge.emit("batch:item-done", {
      path: "/p/a.png",
      index: 1,
      total: 3,
      status: "skipped",
      input_bytes: 1,
      output_path: "/p/resized/a_resized.jpg",
    });
    await expect.poll(status).toBe("queued");
    expect(await row(page, "/p/a.png").locator('[data-role="error"]').count()).toBe(0);
    await bridge.emit("batch:done", batchSummary({ processed: 0, skipped: 3, elapsed_ms: 5 }));
    answer.resolve(batchSummary({ processed: 0, skipped: 3, elapsed_ms: 5 }));
    await expect.poll(() => convertButton(page).innerText()).toBe("3장 변환");
    expect(await status()).toBe("queued");
  });

  test("a successful batch's notice names the saved bytes; the answer before the event also gives one", async () => {
    const records = threeFiles.map((p) => fileInfo(p, { size_bytes: 1_000_000 }));
    let bridgeRef: FakeBridge | null = null;
    const { page, bridge } = await openWithFiles(records, {
      setup: (b) => {
        bridgeRef = b;
        b.command("resize_batch", async () => {
          for (const [i, p] of threeFiles.entries())
            await bridgeRef!.emit("batch:item-done", itemDone(p, i + 1, 3, `${p}.out.jpg`, 1_000_000, 650_000));
          return batchSummary({ processed: 3, elapsed_ms: 1234 });
        });
      },
    });
    await convertButton(page).click();
    await expect.poll(() => toastTexts(page)).toEqual([{ kind: "success", text: ["✓ 3장 변환 완료", "1.00 MB 절약 · 1.23초"] }]);
    await bridge.emit("batch:done", batchSummary({ processed: 3, elapsed_ms: 1234 }));
    await page.waitForTimeout(200);
    expect((await toastTexts(page)).length).toBe(1);
    await page.screenshot({ path: shotPath("batch-done") });
  });

  test("results and the summary in one script: the notice counts every result and the rows show them", async () => {
    const records = threeFiles.map((p) => fileInfo(p, { size_bytes: 1_000_000 }));
    const { page, bridge } = await openWithFiles(records, {
      setup: (b) => b.command("resize_batch", () => new Promise<BatchSummary>(() => {})),
    });
    await convertButton(page).click();
    await expect.poll(() => bridge.callsTo("resize_batch").length).toBe(1);
    await bridge.emitTogether([
      ...threeFiles.flatMap((p, i) => [
        ["batch:item-start", itemStarted(p, i + 1, 3, `${p}.out.jpg`)] as const,
        ["batch:item-done", itemDone(p, i + 1, 3, `${p}.out.jpg`, 1_000_000, 650_000)] as const,
      ]),
      ["batch:done", batchSummary({ processed: 3, elapsed_ms: 1234 })],
    ]);
    await expect.poll(() => toastTexts(page)).toEqual([{ kind: "success", text: ["✓ 3장 변환 완료", "1.00 MB 절약 · 1.23초"] }]);
    expect(await page.locator('[data-status="done"]').count()).toBe(3);
  });

  test("a refused batch goes back to idle with an error notice; the rows stay queued", async () => {
    const long = "missing field `resize` ".repeat(8);
    const { page, errors } = await openWithFiles(
      threeFiles.map((p) => fileInfo(p)),
      {
        setup: (b) =>
          b.command("resize_batch", () => {
            throw new Error(long);
          }),
      },
    );
    await convertButton(page).click();
    await expect.poll(() => toastTexts(page)).toEqual([{ kind: "error", text: ["변환 실패", long.slice(0, 100).trim()] }]);
    expect(await footer(page).innerText()).toBe("3장 대기");
    expect(await page.locator('[data-status="queued"]').count()).toBe(3);
    expect(pageErrors(errors).length).toBe(1);
    expect(pageErrors(errors)[0]).toContain("[Corvela] batch failed");
  });

  test("a notice leaves after 4500 ms on the clock, or at once when clicked", async () => {
    const { page } = await openWithFiles([fileInfo("/p/a.png")], {
      clock: true,
      setup: (b) =>
        b.command("resize_one_with_stats", (a: { output: string }) => ({
          input_bytes: 10,
          output_bytes: 5,
          output_path: a.output,
          elapsed_ms: 1500,
        })),
    });
    await row(page, "/p/a.png").hover();
    await row(page, "/p/a.png").getByTitle("이 파일만 변환").click();
    await expect.poll(() => toastTexts(page)).toEqual([{ kind: "success", text: ["a.png 변환 완료", "1.50초"] }]);
    await row(page, "/p/a.png").getByTitle("이 파일만 변환").click();
    await expect.poll(() => toastTexts(page).then((t) => t.length)).toBe(2);
    await page.getByTestId("toast-stack").locator('[role="status"]').last().click();
    expect((await toastTexts(page)).length).toBe(1);
    await page.clock.runFor(4400);
    expect((await toastTexts(page)).length).toBe(1);
    await page.clock.runFor(200);
    await expect.poll(() => toastTexts(page)).toEqual([]);
  });
});

describe("single conversion", () => {
  async function convert(page: Page, path: string) {
    await row(page, path).hover();
    await row(page, path).getByTitle("이 파일만 변환").click();
  }

  test("outputs beside the source, in a picked folder, and never onto the source in its own folder", async () => {
    const files = [
      fileInfo("/p/photo.png"),
      fileInfo("/p/.png"),
      fileInfo("/p/noext", { name: "noext" }),
      fileInfo("C:\\p\\b.png"),
      fileInfo("/p/photo.jpg"),
    ];
    const { page, bridge } = await openWithFiles(files);
    const outputs = () => bridge.argsOf("resize_one_with_stats").map((a) => a.output);
    for (const f of files.slice(0, 4)) await convert(page, f.path);
    await expect
      .poll(outputs)
      .toEqual(["/p/photo_resized.jpg", "/p/.png_resized.jpg", "/p/noext_resized.jpg", "C:\\p\\b_resized.jpg"]);

    for (const [folder, path, output] of [
      ["/out", "/p/photo.png", "/out/photo.jpg"],
      ["/p", "/p/photo.jpg", "/p/photo_resized.jpg"],
    ]) {
      bridge.service("dialog.open", () => folder);
      await page
        .getByTitle(/출력 폴더 선택|자동 출력 폴더|출력: /)
        .first()
        .click();
      await expect.poll(() => page.getByTitle(`출력: ${folder}`, { exact: false }).count()).toBe(1);
      await convert(page, path);
      await expect.poll(() => outputs().at(-1)).toBe(output);
    }
    expect(bridge.argsOf("resize_one_with_stats")[0].pipeline).toEqual({
      resize: { mode: { kind: "width", px: 1080 }, filter: "lanczos3", no_upscale: true },
      effects: { round_radius: null, text_watermark: null },
      save: { format: "jpeg", quality: 85, png_compression: null },
      auto_orient: true,
      rotate: "none",
    });
  });

  test.each([
    [{ defaultFormat: "keep-original" }, ["/p/photo.png", "/p/noext"], ["/p/photo_resized.png", "/p/noext_resized.jpg"]],
    [{ defaultFormat: "webp" }, ["C:\\p\\b.JPG"], ["C:\\p\\b_resized.webp"]],
    // only "/" separates folders here: the backslash is part of the folder's name
    [{ defaultOutputDir: "/home/u/out\\2024" }, ["/p/a.png"], ["/home/u/out\\2024/a.jpg"]],
  ] as [OpenOptions["settings"], string[], string[]][])("with the settings %j: %j → %j", async (settings, paths, expected) => {
    const { page, bridge } = await openWithFiles(
      paths.map((p) => fileInfo(p, { name: p.split(/[\\/]/).pop() })),
      { settings },
    );
    for (const p of paths) await convert(page, p);
    await expect.poll(() => bridge.argsOf("resize_one_with_stats").map((a) => a.output)).toEqual(expected);
  });

  test("a failure marks the row with the whole error and the notice with its first 100 characters", async () => {
    const error = "I/O error at /p/a.png: " + "가".repeat(127);
    const { page } = await openWithFiles([fileInfo("/p/a.png")], {
      setup: (b) =>
        b.command("resize_one_with_stats", () => {
          throw new Error(error);
        }),
    });
    await row(page, "/p/a.png").hover();
    await row(page, "/p/a.png").getByTitle("이 파일만 변환").click();
    await expect.poll(() => toastTexts(page)).toEqual([{ kind: "error", text: ["a.png 실패", error.slice(0, 100)] }]);
    expect(await row(page, "/p/a.png").locator('[data-role="error"]').getAttribute("title")).toBe(error);
    expect(await row(page, "/p/a.png").locator("[data-status]").getAttribute("data-status")).toBe("failed");
    expect(await footer(page).innerText()).toBe("1장 대기");
  });
});

describe("right-click menus", () => {
  test("the file menu: five rows and two dividers, seven and three with a result; its items act and close it", async () => {
    const { page, bridge, context } = await openWithFiles([fileInfo("/p/a.png"), fileInfo("/p/b.png")]);
    await context.grantPermissions(["clipboard-read", "clipboard-write"]);
    await row(page, "/p/b.png").click({ button: "right" });
    expect(await menuRows(page)).toEqual([
      "이 파일만 변환",
      "미리보기에 선택",
      "divider",
      "원본 탐색기에서 보기",
      "원본 경로 복사",
      "divider",
      "목록에서 제거 Del",
    ]);
    expect(await row(page, "/p/b.png").getAttribute("data-selected")).toBe("true");
    await page.getByRole("menuitem", { name: "이 파일만 변환" }).click();
    await expect.poll(() => page.getByTestId("context-menu").count()).toBe(0);
    await expect.poll(() => row(page, "/p/b.png").locator('[data-role="result"]').count()).toBe(1);

    await row(page, "/p/b.png").click({ button: "right" });
    expect(await menuRows(page)).toEqual([
      "이 파일만 변환",
      "미리보기에 선택",
      "divider",
      "결과 파일 탐색기에서 보기",
      "결과 경로 복사",
      "divider",
      "원본 탐색기에서 보기",
      "원본 경로 복사",
      "divider",
      "목록에서 제거 Del",
    ]);
    await page.getByRole("menuitem", { name: "결과 파일 탐색기에서 보기" }).click();
    await expect.poll(() => bridge.argsOf("reveal_in_explorer")).toEqual([{ path: "/p/b_resized.jpg" }]);
    await row(page, "/p/b.png").click({ button: "right" });
    await page.getByRole("menuitem", { name: "결과 경로 복사" }).click();
    await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toBe("/p/b_resized.jpg");

    // Escape, a wheel movement and a press outside each close it; a right-click on it is its own.
    await row(page, "/p/a.png").click({ button: "right" });
    await page.getByTestId("context-menu").click({ button: "right" });
    expect(await page.getByTestId("context-menu").count()).toBe(1);
    await page.keyboard.press("Escape");
    await expect.poll(() => page.getByTestId("context-menu").count()).toBe(0);
    await row(page, "/p/a.png").click({ button: "right" });
    await page.mouse.wheel(0, 40);
    await expect.poll(() => page.getByTestId("context-menu").count()).toBe(0);
    await row(page, "/p/a.png").click({ button: "right" });
    await page.mouse.click(700, 300);
    await expect.poll(() => page.getByTestId("context-menu").count()).toBe(0);

    await row(page, "/p/a.png").click({ button: "right" });
    await page.getByRole("menuitem", { name: "목록에서 제거" }).click();
    await expect.poll(() => page.locator('[role="listitem"]').count()).toBe(1);
  });

  test("the list menu: its items, disabled on an empty list and while a batch runs", async () => {
    const { page, bridge } = await bench.open({
      setup: (b) => b.command("resize_batch", () => new Promise<BatchSummary>(() => {})),
    });
    await page.getByTestId("file-rows").click({ button: "right" });
    expect(await menuRows(page)).toEqual([
      "파일 추가... Ctrl+O",
      "폴더 추가... Ctrl+Shift+O",
      "divider",
      "0장 변환 Enter (disabled)",
      "divider",
      "목록 비우기 Ctrl+L (disabled)",
    ]);
    // Playwright waits for a disabled item to be enabled; force the click through.
    await page.getByRole("menuitem", { name: "목록 비우기" }).click({ force: true });
    expect(await page.getByTestId("context-menu").count()).toBe(1);
    bridge.service("dialog.open", () => threeFiles);
    await page.getByRole("menuitem", { name: "파일 추가..." }).click();
    await expect.poll(() => page.locator('[role="listitem"]').count()).toBe(3);

    const below = await page.getByTestId("file-rows").boundingBox();
    const point = { x: below!.x + 50, y: below!.y + below!.height - 20 };
    await page.mouse.click(point.x, point.y, { button: "right" });
    expect(await menuRows(page)).toEqual([
      "파일 추가... Ctrl+O",
      "폴더 추가... Ctrl+Shift+O",
      "divider",
      "3장 변환 Enter",
      "divider",
      "목록 비우기 Ctrl+L",
    ]);
    await page.getByRole("menuitem", { name: "3장 변환" }).click();
    await expect.poll(() => bridge.callsTo("resize_batch").length).toBe(1);
    await page.mouse.click(point.x, point.y, { button: "right" });
    expect((await menuRows(page))[3]).toBe("3장 변환 Enter (disabled)");
  });

  test("a menu opened at the bottom-right corner stays 8 px inside the window", async () => {
    const { page } = await bench.open();
    await page
      .getByTestId("file-rows")
      .evaluate((el) =>
        el.dispatchEvent(new MouseEvent("contextmenu", { clientX: 1279, clientY: 819, bubbles: true, cancelable: true })),
      );
    const menu = page.getByTestId("context-menu");
    await expect.poll(() => menu.evaluate((el) => getComputedStyle(el).opacity)).toBe("1");
    const box = (await menu.boundingBox())!;
    expect(Math.round(box.x + box.width)).toBe(1280 - 8);
    expect(Math.round(box.y + box.height)).toBe(820 - 8);
    await page.screenshot({ path: shotPath("batch-list-menu") });
  });
});

describe("the end of a batch, as the settings ask", () => {
  // Web Audio replaced by a recorder of what the chime schedules.
  function recordAudio() {
    type Log = unknown[][];
    const w = window as unknown as { audioLog: Log; AudioContext: unknown };
    w.audioLog = [];
    const log = w.audioLog;
    const param = (name: string) => ({
      setValueAtTime: (v: number, t: number) => log.push([name, "set", v, t]),
      exponentialRampToValueAtTime: (v: number, t: number) => log.push([name, "ramp", v, Math.round(t * 1000) / 1000]),
    });
    w.AudioContext = class {
      state = "suspended";
      currentTime = 2;
      destination = {};
      resume() {
        log.push(["resume"]);
        return Promise.resolve();
      }
      close() {
        return Promise.resolve();
      }
      createOscillator() {
        return {
          type: "",
          frequency: param("frequency"),
          connect: () => {},
          start: (t: number) => log.push(["start", Math.round(t * 1000) / 1000]),
          stop: (t: number) => log.push(["stop", Math.round(t * 1000) / 1000]),
        };
      }
      createGain() {
        return { gain: param("gain"), connect: () => {} };
      }
    };
  }

  test("chime and folder follow a batch that processed files, and neither one that processed none", async () => {
    let processed = 2;
    const { page, bridge } = await openWithFiles(
      threeFiles.map((p) => fileInfo(p)),
      {
        settings: { soundOnDone: true, openOutputAfterDone: true },
        setup: (b) => b.command("resize_batch", () => batchSummary({ processed, skipped: 3 - processed })),
      },
    );
    await page.addInitScript(recordAudio);
    await page.reload();
    bridge.service("dialog.open", () => threeFiles);
    await page.getByRole("button", { name: "파일", exact: true }).first().click();
    await expect.poll(() => page.locator('[role="listitem"]').count()).toBe(3);

    await convertButton(page).click();
    await expect.poll(() => bridge.argsOf("reveal_in_explorer")).toEqual([{ path: "/p/resized" }]);
    const audioLog = () => page.evaluate(() => (window as unknown as { audioLog: unknown[] }).audioLog);
    await expect
      .poll(audioLog)
      .toEqual([
        ["resume"],
        ["frequency", "set", 988, 2],
        ["gain", "set", 0.0001, 2],
        ["gain", "ramp", 0.18, 2.015],
        ["gain", "ramp", 0.0001, 2.35],
        ["start", 2],
        ["stop", 2.36],
        ["frequency", "set", 1318, 2.12],
        ["gain", "set", 0.0001, 2.12],
        ["gain", "ramp", 0.18, 2.135],
        ["gain", "ramp", 0.0001, 2.47],
        ["start", 2.12],
        ["stop", 2.48],
      ]);

    processed = 0;
    await convertButton(page).click();
    await expect.poll(() => footer(page).evaluate((el) => el.children[0]?.textContent)).toBe("✓ 0장");
    await page.waitForTimeout(200);
    expect((await audioLog()).length).toBe(13);
    expect(bridge.argsOf("reveal_in_explorer").length).toBe(1);
    // Only the first batch's notice, if it is still up.
    expect((await toastTexts(page)).every((t) => t.text[0] === "✓ 2장 변환 완료")).toBe(true);
  });
});
