// The working screen in the browser: the empty window, files from the pickers and from drops,
// the search, thumbnails near view, the keyboard, and the preview's debounce and cache.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { openWithFiles, pageErrors, shotPath, startBench, type Bench } from "./bench";
import { deferred, fileInfo, fileInfos } from "../src/testing/fixtures";

let bench: Bench;
beforeAll(async () => {
  bench = await startBench();
});
afterAll(() => bench.stop());

const rows = (page: Page) => page.locator('[role="listitem"]');
const rowPaths = (page: Page) => rows(page).evaluateAll((els) => els.map((el) => el.getAttribute("data-path")));
const selectedPath = (page: Page) =>
  page.locator('[role="listitem"][data-selected]').evaluateAll((els) => els.map((el) => el.getAttribute("data-path")));
const convertButton = (page: Page) => page.getByTestId("convert-button");
const text = (page: Page, testId: string) => page.getByTestId(testId).innerText();

/** The trimmed inner texts of the elements with these test ids, in one round trip (null: absent). */
const textsOf = (page: Page, ids: string[]) =>
  page.evaluate(
    (list) =>
      Object.fromEntries(
        list.map((id) => {
          const el = document.querySelector<HTMLElement>(`[data-testid="${id}"]`);
          return [id, el ? el.innerText.trim() : null];
        }),
      ),
    ids,
  );

/** A promise that never settles: a command that is still under way. */
const pending = <T>() => new Promise<T>(() => {});

describe("the empty window", () => {
  test("shows the empty list, the empty preview and a disabled convert button", async () => {
    const { page, errors } = await bench.open();
    await page.getByTestId("file-list-empty").waitFor();
    expect(
      await textsOf(page, [
        "file-list-empty",
        "file-count",
        "file-search",
        "preview-empty",
        "convert-button",
        "output-dir",
        "footer-status",
      ]),
    ).toEqual({
      "file-list-empty": "파일을 끌어다 놓으세요\n또는 위쪽 파일 / 폴더 버튼\nJPG · PNG · WebP · BMP · GIF · TIFF\n파일\n폴더",
      "file-count": "파일 · 0",
      "file-search": null,
      "preview-empty": "이미지를 선택하세요\n왼쪽 목록에서 클릭하면 미리보기와 변환 결과가 표시됩니다",
      "convert-button": "0장 변환",
      "output-dir": "출력 폴더 선택",
      "footer-status": "파일을 추가하세요",
    });
    expect(await convertButton(page).isDisabled()).toBe(true);
    expect(await page.getByTestId("output-dir").getAttribute("title")).toBe("출력 폴더 선택 (파일 추가 시 자동 결정)");
    expect(await page.getByRole("button", { name: "비우기" }).isDisabled()).toBe(true);
    expect(await page.getByTestId("help-button").getAttribute("title")).toBe("도움말 (?) — 빠른 시작 / 기능 / 단축키 / FAQ");
    await page.screenshot({ path: shotPath("working-screen-empty") });
    // Opening the window stores nothing: the settings are written at the first change.
    expect(await page.evaluate(() => localStorage.getItem("kiv.settings.v1"))).toBeNull();
    expect(pageErrors(errors)).toEqual([]);
  });

  test("under Japanese the toolbar and the list's titles follow the setting, missing texts read English, the rest stays Korean", async () => {
    const { page } = await bench.open({ settings: { language: "ja" } });
    await page.getByTestId("file-list-empty").waitFor();
    const header = await page.locator("header").innerText();
    expect(
      header.split("\n").filter((line) => ["ファイル", "フォルダ", "クリア", "파일", "폴더", "비우기"].includes(line.trim())),
    ).toEqual(["ファイル", "フォルダ", "クリア"]);
    expect(await textsOf(page, ["file-list-empty", "file-count", "preview-empty"])).toEqual({
      "file-list-empty":
        "ファイルをドロップ\nor use the Files / Folder button above\nJPG · PNG · WebP · BMP · GIF · TIFF\nファイル\nフォルダ",
      "file-count": "Files · 0",
      "preview-empty": "이미지를 선택하세요\n왼쪽 목록에서 클릭하면 미리보기와 변환 결과가 표시됩니다",
    });
  });
});

describe("adding files", () => {
  test("three picked files: the picker's filter, the rows, the automatic folder and the footer", async () => {
    const records = [
      fileInfo("/photos/trip/a.png", { size_bytes: 1536, width: 640, height: 480 }),
      fileInfo("/photos/trip/b.jpg", { size_bytes: 2621440, width: null, height: null }),
      fileInfo("/photos/trip/c.webp", { size_bytes: 1023, width: 0, height: 10 }),
    ];
    const { page, bridge, errors } = await openWithFiles(bench, records);
    expect(bridge.argsOf("dialog.open")).toEqual([
      {
        multiple: true,
        filters: [{ name: "Images", extensions: ["jpg", "jpeg", "png", "webp", "bmp", "gif", "tif", "tiff"] }],
      },
    ]);
    expect(bridge.argsOf("make_files")).toEqual([{ paths: records.map((r) => r.path) }]);
    expect(await rows(page).evaluateAll((els) => els.map((el) => (el as HTMLElement).innerText))).toEqual([
      "a.png\n640×480 · 1.5 KB",
      "b.jpg\n… · 2.50 MB",
      "c.webp\n… · 1023 B",
    ]);
    // The first added file is selected and previewed.
    await expect.poll(() => selectedPath(page)).toEqual(["/photos/trip/a.png"]);
    expect(
      await textsOf(page, ["preview-name", "preview-dims", "output-dir", "convert-button", "footer-status", "file-count"]),
    ).toEqual({
      "preview-name": "a.png",
      "preview-dims": "640×480\n640×480",
      "output-dir": "/photos/trip/resized\n자동",
      "convert-button": "3장 변환",
      "footer-status": "3장 대기",
      "file-count": "파일 · 3",
    });
    expect(await page.getByTestId("output-dir").getAttribute("title")).toBe(
      "자동 출력 폴더: /photos/trip/resized\n변환 시 자동 생성됩니다. 클릭해서 직접 지정.",
    );
    expect(await convertButton(page).isDisabled()).toBe(false);
    await page.screenshot({ path: shotPath("working-screen-files") });
    expect(pageErrors(errors)).toEqual([]);
  });

  test("a picked output folder replaces the automatic one until it is cleared", async () => {
    const { page, bridge } = await openWithFiles(bench, fileInfos("/in/my\\pics/a.jpg"));
    bridge.service("dialog.open", () => "/a very long folder name/that goes on/and on");
    await page.getByTestId("output-dir").click();
    await expect.poll(() => text(page, "output-dir")).toBe("…ong folder name/that goes on/and on");
    expect(await page.getByTestId("output-dir").getAttribute("title")).toBe(
      "출력: /a very long folder name/that goes on/and on\n(클릭해서 변경)",
    );
    await page.getByRole("button", { name: "출력 폴더 지정 해제 (자동 모드로 복귀)" }).click();
    // the automatic folder goes inside the first file's folder, whose name holds a backslash
    expect(await text(page, "output-dir")).toBe("/in/my\\pics/resized\n자동");
  });

  test("a dropped folder and two files are scanned one after the other, each path listed once", async () => {
    const { page, bridge, errors } = await bench.open({
      setup: (b) =>
        b.command("scan_folder", (a: { path: string }) => {
          if (a.path === "/drop/folder") return fileInfos("/drop/folder/x.png", "/drop/folder/sub/y.jpg", "/drop/b.png");
          if (a.path === "/drop/notes.txt") return [];
          return fileInfos(a.path);
        }),
    });
    await bridge.emit("drag:enter", { paths: [], position: { x: 10, y: 10 } });
    await expect.poll(() => page.getByTestId("drop-overlay").isVisible()).toBe(true);
    expect(await text(page, "drop-overlay")).toBe("📥\n여기에 놓으세요\n파일이나 폴더 모두 가능 · 폴더는 자동으로 재귀 스캔");
    await bridge.emit("drag:drop", {
      paths: ["/drop/folder", "/drop/b.png", "/drop/notes.txt", "/drop/c.jpg"],
      position: { x: 10, y: 10 },
    });
    await expect
      .poll(() => rowPaths(page))
      .toEqual(["/drop/folder/x.png", "/drop/folder/sub/y.jpg", "/drop/b.png", "/drop/c.jpg"]);
    expect(await page.getByTestId("drop-overlay").count()).toBe(0);
    expect(bridge.argsOf("scan_folder")).toEqual([
      { path: "/drop/folder", recursive: true },
      { path: "/drop/b.png", recursive: true },
      { path: "/drop/notes.txt", recursive: true },
      { path: "/drop/c.jpg", recursive: true },
    ]);
    // The page's own drop carries file objects without paths here: nothing more is scanned.
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.items.add(new File(["x"], "z.png", { type: "image/png" }));
      window.dispatchEvent(new DragEvent("drop", { dataTransfer: data, cancelable: true }));
    });
    await page.waitForTimeout(100);
    expect(bridge.argsOf("scan_folder").length).toBe(4);
    expect(pageErrors(errors)).toEqual([]);
  });

  test("a failed scan of one dropped path is logged and the others still count", async () => {
    const { page, bridge, errors } = await bench.open({
      setup: (b) =>
        b.command("scan_folder", (a: { path: string }) => {
          if (a.path === "/gone") throw new Error("path does not exist: /gone");
          return fileInfos(a.path);
        }),
    });
    await bridge.emit("drag:drop", { paths: ["/gone", "/ok.png"] });
    await expect.poll(() => rowPaths(page)).toEqual(["/ok.png"]);
    expect(pageErrors(errors).length).toBe(1);
    expect(pageErrors(errors)[0]).toMatch(/^scan failed \/gone .*path does not exist: \/gone/);
  });

  test("a folder picked while a batch runs adds its files and leaves the batch's phase alone", async () => {
    const { page, bridge } = await openWithFiles(bench, fileInfos("/p/a.jpg"), {
      setup: (b) => {
        b.command("resize_batch", () => pending());
        b.command("scan_folder", () => fileInfos("/q/b.jpg"));
      },
    });
    await convertButton(page).click();
    await expect.poll(() => convertButton(page).isDisabled()).toBe(true);
    bridge.service("dialog.open", () => "/q");
    await page.getByRole("button", { name: "폴더", exact: true }).first().click();
    await expect.poll(() => rowPaths(page)).toEqual(["/p/a.jpg", "/q/b.jpg"]);
    await page.waitForTimeout(50);
    // Still running: no scanning text, no second batch.
    expect(await convertButton(page).isDisabled()).toBe(true);
    expect((await convertButton(page).innerText()).trim()).toBe("0/1");
    await page.keyboard.press("Enter");
    expect(bridge.callsTo("resize_batch").length).toBe(1);
  });
});

describe("the search", () => {
  test("filters by name, counts the shown rows and says when nothing matches", async () => {
    const { page } = await openWithFiles(bench, fileInfos("/jpg/Photo.JPG", "/jpg/other.png", "/x/photo2.png"));
    const search = page.getByTestId("file-search");
    expect(await search.getAttribute("placeholder")).toBe("파일 이름 검색…");
    await search.fill(" photo ");
    expect(await rowPaths(page)).toEqual(["/jpg/Photo.JPG", "/x/photo2.png"]);
    expect(await text(page, "file-count")).toBe("파일 · 3 (2)");
    // The path is not searched.
    await search.fill("jpg");
    expect(await rowPaths(page)).toEqual(["/jpg/Photo.JPG"]);
    await search.fill("   ");
    expect(await rows(page).count()).toBe(3);
    expect(await text(page, "file-count")).toBe("파일 · 3");
    await search.fill("  없음 ");
    expect(await rows(page).count()).toBe(0);
    expect(await page.getByTestId("no-match").textContent()).toBe('"  없음 " — 와 일치하는 파일이 없습니다');
    await page.getByRole("button", { name: "검색 지우기" }).click();
    expect(await rows(page).count()).toBe(3);
  });
});

describe("thumbnails", () => {
  test("are asked for only as rows come near view, at the clamped thumbnail size", async () => {
    const many = Array.from({ length: 60 }, (_, i) => `/big/img_${String(i).padStart(2, "0")}.png`);
    const { page, bridge } = await openWithFiles(bench, fileInfos(...many), { settings: { thumbnailSize: 500 } });
    const askedAt320 = () =>
      bridge
        .argsOf("make_thumbnail")
        .filter((a) => a.maxEdge === 320)
        .map((a) => a.path);
    await expect.poll(askedAt320, { timeout: 5000 }).toContain(many[8]);
    await page.waitForTimeout(300);
    const first = askedAt320();
    // Only the rows in view and those within 200 px of it, never the whole list.
    expect(first.length).toBeLessThan(25);
    expect(first).toContain(many[0]);
    expect(first).not.toContain(many[59]);
    await page.getByTestId("file-rows").evaluate((el) => (el.scrollTop = el.scrollHeight));
    await expect.poll(askedAt320, { timeout: 5000 }).toContain(many[59]);
    const asked = askedAt320();
    // Each row asks once.
    expect(new Set(asked).size).toBe(asked.length);
    expect(asked).not.toContain(many[30]);
    await expect.poll(() => rows(page).last().locator("img").getAttribute("src")).toMatch(/^data:image\/png;base64,/);
  });

  test("a placeholder pulses only while its request is under way and its row is on screen; a failed one stands still", async () => {
    // Every fifth file cannot be read; the others' answers wait for the test.
    const many = Array.from({ length: 60 }, (_, i) => `/t/${i % 5 === 1 ? "bad" : "img"}_${String(i).padStart(2, "0")}.png`);
    const answers = new Map<string, ReturnType<typeof deferred<string>>>();
    const { page, bridge, errors } = await openWithFiles(bench, fileInfos(...many), {
      setup: (b) =>
        b.command("make_thumbnail", (a: { path: string }) => {
          if (a.path.includes("/bad_")) throw new Error("image decode/encode error: broken");
          const answer = deferred<string>();
          answers.set(a.path, answer);
          return answer.promise;
        }),
    });
    // Per row: "pulse", "still" (a placeholder that does not move) or "image".
    const looks = () =>
      rows(page).evaluateAll((els) =>
        els.map((el) => {
          if (el.querySelector("img")) return "image";
          const box = el.querySelector<HTMLElement>('[data-role="thumb-placeholder"]');
          return box && getComputedStyle(box).animationName !== "none" ? "pulse" : "still";
        }),
      );
    const asked = () => new Set(bridge.argsOf("make_thumbnail").map((a) => a.path as string));
    await expect.poll(() => asked().has(many[6])).toBe(true);
    // Waiting, failed, failed, waiting, never asked for; the failures' answers land in their own
    // time, so the rows are polled until they show it.
    const sample = async () => {
      const at = await looks();
      return [at[0], at[1], at[6], at[5], at[59]];
    };
    await expect.poll(sample).toEqual(["pulse", "still", "still", "pulse", "still"]);
    // Once answered, the row shows its image; rows scrolled away stop pulsing while their
    // requests are still under way.
    answers.get(many[0])!.resolve("data:image/png;base64,aW1n");
    await expect.poll(async () => (await looks())[0]).toBe("image");
    await page.getByTestId("file-rows").evaluate((el) => (el.scrollTop = el.scrollHeight));
    await expect.poll(() => asked().has(many[59])).toBe(true);
    await expect.poll(async () => (await looks())[5]).toBe("still");
    const bottom = await looks();
    expect(bottom[58]).toBe("pulse");
    expect(bottom[56]).toBe("still"); // failed
    expect(answers.has(many[5]) && bottom[5]).toBe("still");
    // Scrolled back, a row still waiting pulses again.
    await page.getByTestId("file-rows").evaluate((el) => (el.scrollTop = 0));
    await expect.poll(async () => (await looks())[5]).toBe("pulse");
    expect(pageErrors(errors)).toEqual([]);
  });
});

describe("the keyboard", () => {
  test("arrows walk the whole list, Delete removes, Ctrl+L clears, ? toggles the help", async () => {
    const { page, bridge } = await openWithFiles(bench, fileInfos("/k/a.png", "/k/b.png", "/k/c.png"));
    const key = (k: string) => page.keyboard.press(k);
    await key("ArrowDown");
    await expect.poll(() => selectedPath(page)).toEqual(["/k/b.png"]);
    await key("ArrowDown");
    await key("ArrowDown");
    await expect.poll(() => selectedPath(page)).toEqual(["/k/c.png"]);
    await key("ArrowUp");
    await expect.poll(() => selectedPath(page)).toEqual(["/k/b.png"]);
    // A search that hides the selection does not change what the arrows walk.
    await page.getByTestId("file-search").fill("c");
    await page.getByTestId("file-search").press("ArrowUp");
    await page.getByTestId("file-search").blur();
    await key("ArrowUp");
    expect(await page.evaluate(() => document.activeElement?.tagName)).toBe("BODY");
    await page.getByTestId("file-search").fill("");
    await page.getByTestId("file-search").blur();
    await expect.poll(() => selectedPath(page)).toEqual(["/k/a.png"]);
    await key("Delete");
    await expect.poll(() => rowPaths(page)).toEqual(["/k/b.png", "/k/c.png"]);
    await expect.poll(() => selectedPath(page)).toEqual([]);
    // With nothing selected, both arrows go to the first file.
    await key("ArrowUp");
    await expect.poll(() => selectedPath(page)).toEqual(["/k/b.png"]);
    await key("?");
    await expect.poll(() => page.getByRole("dialog").count()).toBe(1);
    await key("?");
    await expect.poll(() => page.getByRole("dialog").count()).toBe(0);
    await key("Control+f");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("data-testid"))).toBe("file-search");
    await page.getByTestId("file-search").blur();
    await key("Control+l");
    await expect.poll(() => rows(page).count()).toBe(0);
    expect(bridge.callsTo("resize_batch").length).toBe(0);
  });

  test("Enter starts the batch, but not from the search box, a select box or a number field", async () => {
    const { page, bridge } = await openWithFiles(bench, fileInfos("/e/a.png", "/e/b.png"));
    await page.getByTestId("file-search").press("Enter");
    await page.locator("select").first().press("Enter");
    await page.getByRole("spinbutton").first().press("Delete");
    await page.getByRole("spinbutton").first().press("Enter");
    await page.waitForTimeout(50);
    expect(bridge.callsTo("resize_batch").length).toBe(0);
    await expect.poll(() => rows(page).count()).toBe(2);
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.press("Enter");
    await expect.poll(() => bridge.callsTo("resize_batch").length).toBe(1);
  });
});

describe("the preview", () => {
  test("asks once 250 ms after the last edit, and not at all for a cached pipeline", async () => {
    const { page, bridge } = await openWithFiles(bench, fileInfos("/v/a.png", "/v/b.png"), {
      clock: true,
      settings: { defaultFormat: "keep-original", defaultQuality: 70, autoOrient: false },
    });
    // The pipeline at the start is used at once, with the settings copied in at start.
    await expect.poll(() => bridge.callsTo("preview_pipeline").length).toBe(1);
    expect(JSON.parse(bridge.callsTo("preview_pipeline")[0].text)).toEqual({
      path: "/v/a.png",
      pipeline: {
        resize: { mode: { kind: "width", px: 1080 }, filter: "lanczos3", no_upscale: true },
        effects: { round_radius: null, text_watermark: null },
        save: { format: null, quality: 70, png_compression: null },
        auto_orient: false,
        rotate: "none",
      },
      maxEdge: 800,
    });
    const slider = page.getByRole("slider", { name: "픽셀 슬라이더" });
    for (let i = 0; i < 3; i++) {
      await slider.press("ArrowRight");
      await page.clock.runFor(100);
    }
    expect(bridge.callsTo("preview_pipeline").length).toBe(1);
    await page.clock.runFor(149);
    expect(bridge.callsTo("preview_pipeline").length).toBe(1);
    await page.clock.runFor(1);
    await expect.poll(() => bridge.callsTo("preview_pipeline").length).toBe(2);
    const sent = bridge.argsOf("preview_pipeline")[1] as {
      path: string;
      pipeline: { resize: { mode: unknown } };
      maxEdge: number;
    };
    expect([sent.path, sent.pipeline.resize.mode, sent.maxEdge]).toEqual(["/v/a.png", { kind: "width", px: 1110 }, 800]);
    expect(await page.getByTestId("preview-predicted").innerText()).toBe("1110×624");
    // B, then A again: A's result comes from the cache; its source picture is asked again.
    await page.locator('[role="listitem"][data-path="/v/b.png"]').click();
    await expect.poll(() => bridge.callsTo("preview_pipeline").length).toBe(3);
    await page.locator('[role="listitem"][data-path="/v/a.png"]').click();
    await page.clock.runFor(300);
    await expect
      .poll(() => bridge.argsOf("make_thumbnail").filter((a) => a.path === "/v/a.png" && a.maxEdge === 800).length)
      .toBe(2);
    expect(bridge.callsTo("preview_pipeline").length).toBe(3);
    expect(await page.getByTestId("preview-loading").count()).toBe(0);
  });

  test("only the newest request's answer is shown", async () => {
    const answers: ((url: string) => void)[] = [];
    const { page } = await openWithFiles(bench, fileInfos("/n/a.png", "/n/b.png"), {
      setup: (b) => b.command("preview_pipeline", () => new Promise<string>((resolve) => answers.push(resolve))),
    });
    await expect.poll(() => answers.length).toBe(1);
    await page.locator('[role="listitem"][data-path="/n/b.png"]').click();
    await expect.poll(() => answers.length).toBe(2);
    expect(await page.getByTestId("preview-loading").innerText()).toBe("처리 중");
    answers[1]("data:image/png;base64,bmV3");
    answers[0]("data:image/png;base64,b2xk");
    const result = page.getByTestId("preview-panel-결과").locator("img");
    await expect.poll(() => result.getAttribute("src")).toBe("data:image/png;base64,bmV3");
    await page.waitForTimeout(50);
    expect(await result.getAttribute("src")).toBe("data:image/png;base64,bmV3");
    expect(await result.getAttribute("alt")).toBe("결과");
    expect(await page.getByTestId("preview-loading").count()).toBe(0);
  });

  test("an answer that arrives after the list was cleared is cached, not shown, and serves the file's return", async () => {
    const answers: ((url: string) => void)[] = [];
    const { page, bridge } = await openWithFiles(bench, fileInfos("/c/a.png"), {
      setup: (b) => b.command("preview_pipeline", () => new Promise<string>((resolve) => answers.push(resolve))),
    });
    await expect.poll(() => answers.length).toBe(1);
    await page.keyboard.press("Control+L");
    await page.getByTestId("preview-empty").waitFor();
    answers[0]("data:image/png;base64,bGF0ZQ==");
    await page.waitForTimeout(50);
    expect(await page.getByTestId("preview-empty").count()).toBe(1);
    // The same file again, under the same pipeline: the late answer, with no new request.
    await page.getByRole("button", { name: "파일", exact: true }).first().click();
    const result = page.getByTestId("preview-panel-결과").locator("img");
    await expect.poll(() => result.getAttribute("src")).toBe("data:image/png;base64,bGF0ZQ==");
    expect(bridge.callsTo("preview_pipeline").length).toBe(1);
    expect(await page.getByTestId("preview-loading").count()).toBe(0);
  });

  test("a preview the backend refuses shows its text, and the window goes on working", async () => {
    const { page, bridge, errors } = await openWithFiles(bench, fileInfos("/r/broken.png", "/r/fine.png"), {
      setup: (b) => {
        b.command("preview_pipeline", (a: { path: string }) => {
          if (a.path === "/r/broken.png") throw new Error("image decode/encode error: Format error decoding Png");
          return "data:image/png;base64,b2s=";
        });
        b.command("make_thumbnail", (a: { path: string }) => {
          if (a.path === "/r/broken.png") throw new Error("image decode/encode error: Format error decoding Png");
          return "data:image/png;base64,c3Jj";
        });
      },
    });
    await expect.poll(() => page.getByTestId("preview-error").count()).toBe(1);
    expect(await page.getByTestId("preview-error").innerText()).toBe("image decode/encode error: Format error decoding Png");
    expect(await page.getByTestId("preview-loading").count()).toBe(0);
    await page.keyboard.press("ArrowDown");
    await expect
      .poll(() => page.getByTestId("preview-panel-결과").locator("img").getAttribute("src"))
      .toBe("data:image/png;base64,b2s=");
    expect(await page.getByTestId("preview-error").count()).toBe(0);
    expect(await page.getByTestId("preview-panel-원본").locator("img").getAttribute("src")).toBe("data:image/png;base64,c3Jj");
    // Back on the broken file: its refusal again, and no other file's source under its name.
    await page.keyboard.press("ArrowUp");
    await expect.poll(() => page.getByTestId("preview-error").count()).toBe(1);
    await expect.poll(() => page.getByTestId("preview-panel-원본").locator("img").count()).toBe(0);
    expect(bridge.argsOf("preview_pipeline").map((a) => a.path)).toEqual(["/r/broken.png", "/r/fine.png", "/r/broken.png"]);
    // Nothing is on the way any more, so the empty source panel stands still.
    await expect
      .poll(() =>
        page
          .getByTestId("preview-panel-원본")
          .locator('[data-role="picture-placeholder"]')
          .evaluate((el) => getComputedStyle(el).animationName),
      )
      .toBe("none");
    expect(pageErrors(errors)).toEqual([]);
  });
});
