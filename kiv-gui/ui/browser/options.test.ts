// The options column in the browser: preset tiles and their marks, applying, saving and deleting
// presets, and what the controls put into the record that the preview sends.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Locator, Page } from "playwright-core";
import { shotPath, startBench, type Bench, type OpenOptions } from "./bench";
import type { FakeBridge } from "../src/testing/fake-bridge";
import { builtinPresets, fileInfo, userPreset } from "../src/testing/fixtures";
import type { PipelineOptions, Preset } from "../src/lib/types";

let bench: Bench;
beforeAll(async () => {
  bench = await startBench();
});
afterAll(() => bench.stop());

const panel = (page: Page) => page.getByTestId("options-panel");
const tile = (page: Page, name: string) => panel(page).locator(`[data-preset="${name}"]`);
const section = (page: Page, title: string) => panel(page).locator(`section[data-section="${title}"]`);
const tileNames = (page: Page) =>
  panel(page)
    .locator("[data-preset]")
    .evaluateAll((els) => els.map((el) => el.getAttribute("data-preset")));
/** The corner marks of the tiles that show one, by tile name. */
const marks = (page: Page) =>
  panel(page)
    .getByTestId("tile-mark")
    .evaluateAll((els) =>
      els.map((el) => `${el.parentElement?.querySelector("[data-preset]")?.getAttribute("data-preset")} ${el.textContent}`),
    );

/** Opens the window with one listed (and so selected) file, clock paused. */
async function openWithFile(options: OpenOptions = {}) {
  const file = fileInfo("/p/a.jpg");
  const opened = await bench.open({
    ...options,
    clock: true,
    setup: (b) => {
      b.service("dialog.open", () => [file.path]);
      b.command("make_files", () => [file]);
      options.setup?.(b);
    },
  });
  await opened.page.getByRole("button", { name: "파일", exact: true }).first().click();
  await expect.poll(() => opened.page.locator('[role="listitem"]').count()).toBe(1);
  await settle(opened.page, opened.bridge);
  return opened;
}

/** Lets the preview's debounce pass and answers settle. */
async function settle(page: Page, bridge: FakeBridge) {
  const before = bridge.callsTo("preview_pipeline").length;
  await page.clock.runFor(300);
  await expect.poll(() => bridge.callsTo("preview_pipeline").length).toBeGreaterThanOrEqual(before);
}

/** The pipeline of the newest preview request, after the debounce has passed. */
async function nextPreview(page: Page, bridge: FakeBridge): Promise<PipelineOptions> {
  const before = bridge.callsTo("preview_pipeline").length;
  await page.clock.runFor(300);
  await expect.poll(() => bridge.callsTo("preview_pipeline").length).toBeGreaterThan(before);
  const calls = bridge.argsOf("preview_pipeline");
  return calls[calls.length - 1].pipeline as PipelineOptions;
}

/** The first on/off switch in the container: a toggle button that reports its state. */
const switchOf = (container: Locator) => container.locator("button[aria-pressed]").first();
/** Page errors, without the bundle's missing favicon. */
const pageErrors = (errors: string[]) => errors.filter((e) => !e.includes("404 (Not Found)"));

describe("presets", () => {
  test("applying and leaving a preset moves nothing below the tiles", async () => {
    const { page } = await openWithFile();
    await expect.poll(() => tileNames(page)).toEqual(builtinPresets().map((p) => p.name));
    // Where the section after the tiles starts.
    const at = () => section(page, "프리셋").evaluate((el: HTMLElement) => el.offsetTop + el.offsetHeight);
    const before = await at();
    await tile(page, "web-max").click();
    await expect.poll(() => marks(page)).toEqual(["web-max ✓"]);
    expect(await at()).toBe(before);
    await section(page, "색 보정")
      .getByRole("button", { name: /색 보정/ })
      .click();
    await section(page, "색 보정").getByLabel("대비").fill("15");
    await expect.poll(() => marks(page)).toEqual([]);
    expect(await at()).toBe(before);
  });

  test("the nine built-in tiles in the backend's order, none active, with the hint line", async () => {
    const { page, errors } = await bench.open();
    await expect.poll(() => tileNames(page)).toEqual(builtinPresets().map((p) => p.name));
    expect(await panel(page).getByTestId("preset-hint").innerText()).toBe("사용자 설정 (저장하려면 + 저장)");
    expect(await marks(page)).toEqual([]);
    expect(await tile(page, "naver").getAttribute("title")).toBe("네이버 블로그 가로 900px (500KB ↓)");
    await page.screenshot({ path: shotPath("options-start") });
    expect(pageErrors(errors)).toEqual([]);
  });

  test("applying web-max marks it and the next preview carries its records; a colour slider unmarks it", async () => {
    const { page, bridge, errors } = await openWithFile();
    await tile(page, "web-max").click();
    await expect.poll(() => marks(page)).toEqual(["web-max ✓"]);
    await expect.poll(() => panel(page).getByTestId("preset-hint").count()).toBe(0);
    const webMax = builtinPresets()[5];
    const sent = await nextPreview(page, bridge);
    expect(JSON.stringify(sent)).toBe(
      JSON.stringify({ resize: webMax.resize, effects: webMax.effects, save: webMax.save, auto_orient: true, rotate: "none" }),
    );

    await section(page, "색 보정")
      .getByRole("button", { name: /색 보정/ })
      .click();
    await section(page, "색 보정").getByLabel("대비").fill("15");
    await expect.poll(() => marks(page)).toEqual([]);
    expect(await section(page, "색 보정").getByTestId("section-badge").innerText()).toBe("1개 활성");
    expect((await nextPreview(page, bridge)).effects?.color).toEqual({ brightness: 0, contrast: 15, saturation: 0, sharpen: 0 });
    await section(page, "색 보정").getByLabel("대비").fill("0");
    await expect.poll(() => marks(page)).toEqual(["web-max ✓"]);
    expect(await section(page, "색 보정").getByTestId("section-badge").count()).toBe(0);
    expect(pageErrors(errors)).toEqual([]);
  });

  test("the prompt's answer is trimmed and saved without rotation; the list is loaded again", async () => {
    let user: Preset[] = [];
    const { page, bridge, errors } = await bench.open({
      setup: (b) => {
        b.command("list_user_presets", () => user);
        b.command("save_user_preset", (a: { preset: Preset }) => {
          user = [userPreset(a.preset.name)];
          return `/home/user/.config/kiv/presets/${a.preset.name}.json`;
        });
      },
    });
    await expect.poll(() => bridge.callsTo("list_user_presets").length).toBe(1);
    const asked: string[] = [];
    page.once("dialog", (d) => {
      asked.push(`${d.type()} ${d.message()}`);
      void d.accept("  my  ");
    });
    await panel(page).getByRole("button", { name: "+ 저장" }).click();
    await expect.poll(() => bridge.callsTo("save_user_preset").length).toBe(1);
    expect(asked).toEqual(["prompt 프리셋 이름:"]);
    const preset = bridge.argsOf("save_user_preset")[0].preset as Record<string, unknown>;
    expect(Object.keys(preset)).toEqual(["name", "description", "resize", "effects", "save"]);
    expect(preset.name).toBe("my");
    expect(preset.description).toMatch(/^Saved \S/);
    expect(preset.save).toEqual({ format: "jpeg", quality: 85, png_compression: null });
    await expect.poll(() => bridge.callsTo("list_user_presets").length).toBe(2);
    await expect.poll(() => marks(page)).toEqual(["my ●"]);
    expect(pageErrors(errors)).toEqual([]);
  });

  test("a blank or cancelled prompt saves nothing", async () => {
    const { page, bridge } = await bench.open();
    await expect.poll(() => tileNames(page)).toHaveLength(9);
    for (const answer of ["   ", "", null]) {
      page.once("dialog", (d) => void (answer === null ? d.dismiss() : d.accept(answer)));
      await panel(page).getByRole("button", { name: "+ 저장" }).click();
    }
    await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
    expect(bridge.callsTo("save_user_preset")).toEqual([]);
    expect(bridge.callsTo("list_user_presets")).toHaveLength(1);
  });

  test("deleting asks first: no sends nothing, yes deletes and loads the list again", async () => {
    let user = [userPreset("내 것")];
    let answer = false;
    const { page, bridge, errors } = await bench.open({
      setup: (b) => {
        b.command("list_user_presets", () => user);
        b.command("delete_user_preset", () => {
          user = [];
          return null;
        });
        b.service("dialog.confirm", () => answer);
      },
    });
    await expect.poll(() => tileNames(page)).toHaveLength(10);
    const remove = panel(page).getByRole("button", { name: "'내 것' 프리셋 삭제" });
    await tile(page, "내 것").hover();
    await remove.click();
    await expect.poll(() => bridge.callsTo("dialog.confirm").length).toBe(1);
    expect(bridge.argsOf("dialog.confirm")[0].message).toBe("'내 것' 프리셋을 삭제할까요?");
    await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
    expect(bridge.callsTo("delete_user_preset")).toEqual([]);

    bridge.service("dialog.confirm", () => {
      throw new Error("no dialog");
    });
    await remove.click();
    await expect.poll(() => bridge.callsTo("dialog.confirm").length).toBe(2);
    await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
    expect(bridge.callsTo("delete_user_preset")).toEqual([]);

    answer = true;
    bridge.service("dialog.confirm", () => answer);
    await remove.click();
    await expect.poll(() => bridge.argsOf("delete_user_preset")).toEqual([{ name: "내 것" }]);
    await expect.poll(() => tileNames(page)).toHaveLength(9);
    // The click on the delete button never applied the preset.
    expect(await marks(page)).toEqual([]);
    expect(pageErrors(errors)).toEqual([]);
  });

  test("deleting the active user preset leaves the record as it is, and the hint line comes back", async () => {
    const webp = { format: "webp", quality: null, png_compression: null, target_size_kb: null } as const;
    let user = [userPreset("webp-1920", { save: webp })];
    const { page, bridge, errors } = await openWithFile({
      setup: (b) => {
        b.command("list_user_presets", () => user);
        b.command("delete_user_preset", () => {
          user = [];
          return null;
        });
        b.service("dialog.confirm", () => true);
      },
    });
    await expect.poll(() => tileNames(page)).toHaveLength(10);
    await tile(page, "webp-1920").click();
    await expect.poll(() => panel(page).getByTestId("preset-hint").count()).toBe(0);
    const applied = await nextPreview(page, bridge);
    expect(applied.save).toEqual(webp);

    await tile(page, "webp-1920").hover();
    await panel(page).getByRole("button", { name: "'webp-1920' 프리셋 삭제" }).click();
    await expect.poll(() => tileNames(page)).toHaveLength(9);
    expect(await panel(page).getByTestId("preset-hint").innerText()).toBe("사용자 설정 (저장하려면 + 저장)");
    expect(await section(page, "저장").getByLabel("포맷").inputValue()).toBe("webp");
    await page.clock.runFor(300);
    expect(JSON.stringify(bridge.argsOf("preview_pipeline").at(-1)?.pipeline)).toBe(JSON.stringify(applied));
    expect(pageErrors(errors)).toEqual([]);
  });
});

describe("effects", () => {
  test("the text watermark switched on puts its exact record into the next preview", async () => {
    const { page, bridge, errors } = await openWithFile();
    await switchOf(panel(page).getByTestId("text-watermark")).click();
    const sent = await nextPreview(page, bridge);
    expect(JSON.stringify(sent.effects)).toBe(
      `{"round_radius":null,"text_watermark":{"text":"© 2026","font_size_pct":4,"position":"bottom-right",` +
        `"opacity":0.85,"padding":24,"color":[255,255,255],"shadow":true,"tile":false}}`,
    );
    const control = panel(page).getByTestId("text-watermark");
    const grid = control.getByRole("group", { name: "위치" });
    await grid.getByRole("button", { name: "top-left" }).click();
    await control.getByRole("checkbox").check();
    await expect.poll(() => grid.count()).toBe(0);
    await control.getByLabel("투명도").fill("50");
    const after = await nextPreview(page, bridge);
    expect(after.effects?.text_watermark).toMatchObject({ tile: true, opacity: 0.5, position: "top-left" });
    // Repeating off again: the grid comes back with the anchor the record kept.
    await control.getByRole("checkbox").uncheck();
    expect(await grid.locator('[aria-pressed="true"]').getAttribute("aria-label")).toBe("top-left");
    expect(pageErrors(errors)).toEqual([]);
  });

  test("a cancelled watermark dialog leaves no record; a chosen file switches it on", async () => {
    const { page, bridge, errors } = await openWithFile();
    bridge.service("dialog.open", () => null);
    const control = panel(page).getByTestId("image-watermark");
    await switchOf(control).click();
    await expect.poll(() => bridge.callsTo("dialog.open").length).toBe(2);
    expect(bridge.argsOf("dialog.open")[1]).toEqual({
      multiple: false,
      filters: [{ name: "Images (PNG 권장)", extensions: ["png", "jpg", "jpeg", "webp"] }],
    });
    expect(await switchOf(control).getAttribute("aria-pressed")).toBe("false");
    await page.clock.runFor(300);
    const latest = bridge.argsOf("preview_pipeline").at(-1)?.pipeline as PipelineOptions;
    expect(latest.effects).toEqual({ round_radius: null, text_watermark: null });

    bridge.service("dialog.open", () => "/logos/my\\mark.png");
    await switchOf(control).click();
    // The record changes once the dialog has answered; only then does the preview's timer start.
    await expect.poll(() => switchOf(control).getAttribute("aria-pressed")).toBe("true");
    const sent = await nextPreview(page, bridge);
    expect(JSON.stringify(sent.effects?.image_watermark)).toBe(
      `{"path":"/logos/my\\\\mark.png","scale_pct":15,"position":"bottom-right","opacity":0.9,"padding":24}`,
    );
    expect(await control.getByRole("button", { name: "📎 my\\mark.png" }).getAttribute("title")).toBe("/logos/my\\mark.png");
    expect(pageErrors(errors)).toEqual([]);
  });
});

describe("size and saving", () => {
  test("values only a preset brings: an exact box, a TIFF format, a null quality, a fractional logo size", async () => {
    const odd = userPreset("odd", {
      resize: { mode: { kind: "exact", width: 640, height: 480 }, filter: "lanczos3", no_upscale: true },
      effects: {
        color: { brightness: 0, contrast: 0, saturation: 0, sharpen: 0 },
        round_radius: null,
        text_watermark: null,
        image_watermark: { path: "/logos/mark.png", scale_pct: 12.5, position: "top-left", opacity: 0.5, padding: 10 },
      },
      save: { format: "tiff", quality: null, png_compression: null, target_size_kb: null },
    });
    const { page, bridge, errors } = await openWithFile({
      settings: { theme: "dark" },
      viewport: { width: 1280, height: 1400 },
      setup: (b) => b.command("list_user_presets", () => [odd]),
    });
    await expect.poll(() => tileNames(page)).toHaveLength(10);
    await tile(page, "odd").click();
    await expect.poll(() => tile(page, "odd").getAttribute("aria-pressed")).toBe("true");
    expect(await marks(page)).toEqual([]);
    expect(await panel(page).getByTestId("preset-hint").count()).toBe(0);

    const size = section(page, "크기");
    expect(await size.getByTestId("size-modes").locator('[aria-pressed="true"]').count()).toBe(0);
    expect([await size.getByLabel("가로").inputValue(), await size.getByLabel("세로").inputValue()]).toEqual(["640", "480"]);
    const logo = panel(page).getByTestId("image-watermark");
    expect(await logo.getByText("13%").count()).toBe(1);

    const save = section(page, "저장");
    expect(await save.getByLabel("포맷").inputValue()).toBe("tiff");
    expect(await save.getByLabel("JPEG 품질").count()).toBe(0);
    expect((await nextPreview(page, bridge)).save).toEqual(odd.save);
    await save.getByLabel("포맷").selectOption("jpeg");
    expect(await save.getByText("JPEG 품질").locator("..").innerText()).toMatch(/JPEG 품질\s*85/);
    expect((await nextPreview(page, bridge)).save).toEqual({
      format: "jpeg",
      quality: null,
      png_compression: null,
      target_size_kb: null,
    });

    await size.getByLabel("세로").fill("-3");
    expect((await nextPreview(page, bridge)).resize.mode).toEqual({ kind: "exact", width: 640, height: 0 });
    await section(page, "색 보정")
      .getByRole("button", { name: /색 보정/ })
      .click();
    await page.screenshot({ path: shotPath("options-dark-preset-values"), fullPage: true });
    expect(pageErrors(errors)).toEqual([]);
  });

  test("a user preset named like a built-in one: both tiles can be deleted and both light up", async () => {
    const { page, errors } = await openWithFile({
      setup: (b) =>
        b.command("list_user_presets", () => [
          userPreset("4k", { save: { format: "webp", quality: null, png_compression: null, target_size_kb: null } }),
        ]),
    });
    await expect.poll(() => tileNames(page)).toHaveLength(10);
    const both = panel(page).locator('[data-preset="4k"]');
    expect(await both.count()).toBe(2);
    expect(await marks(page)).toEqual(["4k ●", "4k ●"]);
    await both.last().click();
    await expect
      .poll(() => both.evaluateAll((els) => els.map((el) => el.getAttribute("aria-pressed"))))
      .toEqual(["true", "true"]);
    expect(await marks(page)).toEqual([]);
    await both.first().hover();
    expect(await panel(page).getByRole("button", { name: "'4k' 프리셋 삭제" }).first().isVisible()).toBe(true);
    expect(pageErrors(errors)).toEqual([]);
  });

  test("a target size, then PNG: the control goes and the record's target is null", async () => {
    const { page, bridge, errors } = await openWithFile();
    const save = section(page, "저장");
    await switchOf(save.getByTestId("target-size")).click();
    await expect.poll(() => save.getByLabel("JPEG 품질").count()).toBe(0);
    expect((await nextPreview(page, bridge)).save).toEqual({
      format: "jpeg",
      quality: 85,
      png_compression: null,
      target_size_kb: 500,
    });
    await save.getByRole("slider", { name: "목표 파일 크기" }).fill("1200");
    expect(await save.getByText("1200 KB").count()).toBe(1);
    expect((await nextPreview(page, bridge)).save?.target_size_kb).toBe(1200);
    await save.getByLabel("포맷").selectOption("png");
    expect(await save.getByTestId("target-size").count()).toBe(0);
    expect((await nextPreview(page, bridge)).save).toEqual({
      format: "png",
      quality: 85,
      png_compression: null,
      target_size_kb: null,
    });
    await save.getByLabel("포맷").selectOption("jpeg");
    expect(await switchOf(save.getByTestId("target-size")).getAttribute("aria-pressed")).toBe("false");
    expect(pageErrors(errors)).toEqual([]);
  });

  test("mode buttons and the pixel box", async () => {
    const { page, bridge } = await openWithFile();
    const size = section(page, "크기");
    await size.getByRole("button", { name: "긴 변 ≤" }).click();
    const box = size.getByLabel("픽셀", { exact: true });
    await box.fill("");
    expect((await nextPreview(page, bridge)).resize.mode).toEqual({ kind: "longest-edge", px: 50 });
    await box.fill("12000");
    expect((await nextPreview(page, bridge)).resize.mode).toEqual({ kind: "longest-edge", px: 8000 });
    await size.getByRole("button", { name: "맞춤(여백)" }).click();
    await size.getByLabel("세로").fill("600");
    expect((await nextPreview(page, bridge)).resize.mode).toEqual({ kind: "fit", width: 1080, height: 600 });
  });
});

describe("rotation", () => {
  test("in a 1600 x 1000 window every label of the six buttons fits its button", async () => {
    const { page } = await bench.open({ viewport: { width: 1600, height: 1000 } });
    const row = panel(page).getByTestId("rotate");
    const buttons = row.getByRole("button");
    await expect.poll(() => buttons.allInnerTexts()).toEqual(["원본", "↻ 90°", "180°", "↺ 90°", "⇄", "⇅"]);
    // The column scrolls at this size, and its scrollbar takes room from the row.
    expect(await panel(page).evaluate((el: HTMLElement) => el.offsetWidth - el.clientWidth)).toBeGreaterThan(0);
    // A label is cut when it overflows its button, or when its text is wider than the button's
    // room inside borders and padding. The window's web view sets each glyph on a whole pixel,
    // up to half a pixel wider than here: a label fits only with that to spare.
    const cut = await buttons.evaluateAll((els) =>
      els
        .filter((el) => {
          const style = getComputedStyle(el);
          const sides = ["borderLeftWidth", "borderRightWidth", "paddingLeft", "paddingRight"] as const;
          const room = el.getBoundingClientRect().width - sides.reduce((sum, side) => sum + parseFloat(style[side]), 0);
          const range = document.createRange();
          range.selectNodeContents(el);
          const text = range.getBoundingClientRect().width + 0.5 * [...(el.textContent ?? "")].length;
          return el.scrollWidth > el.clientWidth || text > room;
        })
        .map((el) => el.textContent),
    );
    expect(cut).toEqual([]);
    await row.screenshot({ path: shotPath("rotate-buttons") });
  });
});

describe("file names", () => {
  test("the numbered fields and the example line", async () => {
    const { page, errors } = await bench.open();
    const names = section(page, "파일명");
    await names.getByRole("button", { name: /파일명/ }).click();
    await names.getByRole("button", { name: "일련번호" }).click();
    const example = names.getByTestId("naming-example");
    expect(await example.innerText()).toBe("예: kiv_001.jpg");
    await names.getByLabel("시작").fill("1234");
    expect(await example.innerText()).toBe("예: kiv_1234.jpg");
    await names.getByLabel("시작").fill("1");
    await names.getByLabel("접두어").fill("");
    expect(await example.innerText()).toBe("예: _001.jpg");
    await names.getByLabel("자릿수").fill("20");
    expect(await example.innerText()).toBe("예: _00000001.jpg");
    await names.getByLabel("시작").fill("-5");
    expect(await example.innerText()).toBe("예: _00000000.jpg");
    // The start policy follows the settings ("skip" unless overwriting is on).
    expect(await names.getByRole("button", { name: "건너뜀" }).getAttribute("aria-pressed")).toBe("true");
    await names.getByRole("button", { name: "번호 추가" }).click();
    expect(await names.getByRole("button", { name: "번호 추가" }).getAttribute("aria-pressed")).toBe("true");
    expect(await names.getByRole("button", { name: "건너뜀" }).getAttribute("aria-pressed")).toBe("false");
    await page.screenshot({ path: shotPath("options-naming") });
    expect(pageErrors(errors)).toEqual([]);
  });
});
