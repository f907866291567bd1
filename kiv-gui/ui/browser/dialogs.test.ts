// The settings dialog (its tabs, the stored settings, the reset), its command-line tab and the
// help dialog, on the built bundle with the fake bridge.
import { afterAll, beforeAll, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { shotPath, startBench, type Bench } from "./bench";

let bench: Bench;
beforeAll(async () => {
  bench = await startBench();
});
afterAll(() => bench.stop());

const stored = (page: Page) => page.evaluate(() => localStorage.getItem("kiv.settings.v1"));
const storedRecord = async (page: Page) => JSON.parse((await stored(page)) ?? "null") as Record<string, unknown>;

async function openSettings(page: Page) {
  await page.getByTestId("settings-button").click();
  const dialog = page.getByRole("dialog", { name: "설정" });
  await dialog.waitFor();
  return dialog;
}

test("the settings dialog lists six tabs, opens on the general tab, stores each keystroke and closes on Escape from the suffix box", async () => {
  const { page, errors } = await bench.open();
  const dialog = await openSettings(page);
  expect(await dialog.getByRole("tab").allInnerTexts()).toEqual(["일반", "외관", "변환 기본값", "CLI 통합", "성능", "정보"]);
  expect(await dialog.getByRole("heading").first().innerText()).toBe("일반");
  expect(await dialog.getByRole("tab", { name: "일반" }).getAttribute("aria-selected")).toBe("true");
  await page.screenshot({ path: shotPath("settings-general") });

  // Typing stores at once, keystroke by keystroke; Escape in the box closes the dialog.
  const suffix = dialog.getByPlaceholder("_resized");
  await suffix.fill("");
  expect((await storedRecord(page)).defaultSuffix).toBe("");
  await suffix.pressSequentially("_s");
  expect((await storedRecord(page)).defaultSuffix).toBe("_s");
  await suffix.press("Escape");
  await expect.poll(() => dialog.count()).toBe(0);
  expect(errors).toEqual([]);
});

test("the settings dialog reopens on the general tab, keeps what was stored, and closes only from outside its panel", async () => {
  const { page } = await bench.open({ settings: { defaultSuffix: "_s" } });
  let dialog = await openSettings(page);
  await dialog.getByRole("tab", { name: "외관" }).click();
  expect(await dialog.getByRole("heading").first().innerText()).toBe("외관");
  await dialog.getByRole("button", { name: "저장" }).click();
  expect(await dialog.count()).toBe(0);
  dialog = await openSettings(page);
  expect(await dialog.getByRole("heading").first().innerText()).toBe("일반");
  expect(await dialog.getByPlaceholder("_resized").inputValue()).toBe("_s");

  // A click inside the panel keeps it; a click on the backdrop beside it closes it.
  await dialog.getByText("파일명 접미사").click();
  expect(await dialog.count()).toBe(1);
  await page.mouse.click(20, 400);
  await expect.poll(() => dialog.count()).toBe(0);
});

test("one step of the thumbnail slider stores 168 and the label follows; theme cards store and highlight", async () => {
  const { page } = await bench.open();
  const dialog = await openSettings(page);
  await dialog.getByRole("tab", { name: "외관" }).click();
  await dialog.getByText("썸네일 크기  ·  160px", { exact: true }).waitFor();
  const slider = dialog.locator('input[type="range"]');
  await slider.focus();
  await slider.press("ArrowRight");
  await dialog.getByText("썸네일 크기  ·  168px", { exact: true }).waitFor();
  expect((await storedRecord(page)).thumbnailSize).toBe(168);

  await dialog.getByRole("button", { name: /다크/ }).click();
  expect((await storedRecord(page)).theme).toBe("dark");
  expect(await dialog.getByRole("button", { name: /다크/ }).getAttribute("aria-pressed")).toBe("true");
  await page.screenshot({ path: shotPath("settings-appearance-dark") });
});

test("without a processor count the thread row reads automatic with 8, its slider disabled", async () => {
  const { page } = await bench.open({ settings: { numThreads: 0 } });
  await page.evaluate(() => Object.defineProperty(Navigator.prototype, "hardwareConcurrency", { get: () => undefined }));
  const dialog = await openSettings(page);
  await dialog.getByRole("tab", { name: "성능" }).click();
  await dialog.getByText("스레드 수  ·  자동 (8)", { exact: true }).waitFor();
  await dialog.getByText("이 시스템에서 감지된 CPU: 8개. 현재 자동(전체)로 동작 — 슬라이더는 추후 적용 예정").waitFor();
  await dialog.getByText("최대 8", { exact: true }).waitFor();
  expect(await dialog.locator('input[type="range"]').isDisabled()).toBe(true);
});

test("the reset asks first; no keeps everything, yes stores exactly the defaults", async () => {
  const { page, bridge } = await bench.open({
    settings: '{"theme":"dark","defaultOutputDir":"/out","legacy":{"a":1},"numThreads":4}',
  });
  const before = await stored(page);
  const dialog = await openSettings(page);
  await dialog.getByRole("button", { name: "해제" }).waitFor();

  await dialog.getByRole("button", { name: "기본값으로 초기화" }).click();
  await expect.poll(() => bridge.argsOf("dialog.confirm")).toEqual([{ message: "모든 설정을 기본값으로 되돌릴까요?" }]);
  expect(await stored(page)).toBe(before);

  bridge.service("dialog.confirm", () => true);
  await dialog.getByRole("button", { name: "기본값으로 초기화" }).click();
  await expect
    .poll(() => stored(page))
    .toBe(
      '{"theme":"system","defaultOutputDir":null,"defaultSuffix":"_resized","overwriteExisting":false,' +
        '"preserveStructure":true,"openOutputAfterDone":false,"previewQuality":"balanced","thumbnailSize":160,' +
        '"useGpuPreview":false,"autoOrient":true,"stripExif":false,"soundOnDone":false,"numThreads":0,' +
        '"defaultFormat":"jpeg","defaultQuality":85,"language":"ko"}',
    );
  // The open dialog shows the defaults at once and stays on its tab.
  await dialog.getByRole("button", { name: "폴더를 선택하세요…" }).waitFor();
  expect(await dialog.getByRole("button", { name: "해제" }).count()).toBe(0);
  expect(await dialog.getByPlaceholder("_resized").inputValue()).toBe("_resized");
});

test("the folder picker stores the chosen folder; a cancel stores nothing", async () => {
  const { page, bridge } = await bench.open();
  const dialog = await openSettings(page);
  await dialog.getByRole("button", { name: "폴더를 선택하세요…" }).click();
  await expect.poll(() => bridge.argsOf("dialog.open")).toEqual([{ directory: true, multiple: false }]);
  expect((await storedRecord(page))?.defaultOutputDir ?? null).toBeNull();

  bridge.service("dialog.open", () => "/home/user/결과");
  await dialog.getByRole("button", { name: "폴더를 선택하세요…" }).click();
  await dialog.getByRole("button", { name: "/home/user/결과" }).waitFor();
  expect((await storedRecord(page)).defaultOutputDir).toBe("/home/user/결과");
  await dialog.getByRole("button", { name: "해제" }).click();
  expect((await storedRecord(page)).defaultOutputDir).toBeNull();
});

test("the command-line tab with no names: the empty line, the one-click button and the disabled menu button", async () => {
  const { page, bridge } = await bench.open();
  const dialog = await openSettings(page);
  await dialog.getByRole("tab", { name: "CLI 통합" }).click();
  await dialog.getByText("/home/user/.kiv/bin", { exact: true }).waitFor();
  await dialog.getByText("⚠ PATH 미등록 — 명령어 추가 시 자동 등록됩니다").waitFor();
  await dialog.getByText("등록된 명령어가 없습니다").waitFor();
  await dialog.getByRole("button", { name: "+ 'kiv' 한 번에 등록" }).waitFor();
  await dialog.getByText("미등록", { exact: true }).waitFor();
  const menuButton = dialog.getByTestId("cli-menu-button");
  expect(await menuButton.isDisabled()).toBe(true);
  expect(await menuButton.getAttribute("title")).toBe("먼저 'kiv' 명령어를 등록하세요");
  expect(await dialog.getByRole("button", { name: "등록", exact: true }).first().isDisabled()).toBe(true);
  expect(bridge.callsTo("cli_status")).toHaveLength(1);
  expect(bridge.callsTo("context_menu_status")).toHaveLength(1);
  await page.screenshot({ path: shotPath("settings-cli-empty") });
});

test("registering a typed name: the box filters, success shows two lines and refreshes; a refusal shows red and keeps the box", async () => {
  const { page, bridge } = await bench.open();
  let installed: string[] = [];
  bridge.command("cli_status", () => ({ installed, bin_dir: "/home/user/.kiv/bin", on_path: false }));
  bridge.command("cli_install", (a: { name: string }) => {
    if (a.name === "bad") throw new Error("이름이 비어 있습니다");
    installed = [...installed, a.name].sort();
    return `/home/user/.kiv/bin/${a.name}.exe`;
  });
  const dialog = await openSettings(page);
  await dialog.getByRole("tab", { name: "CLI 통합" }).click();
  const box = dialog.getByPlaceholder("kiv");
  await box.pressSequentially("My Tool!");
  expect(await box.inputValue()).toBe("mytool");
  await box.press("Enter");

  const notice = dialog.getByTestId("cli-notice");
  await expect
    .poll(() => notice.innerText())
    .toBe("✓ 'mytool' 등록 완료 → /home/user/.kiv/bin/mytool.exe\n새 cmd/PowerShell 창을 열어야 적용됩니다.");
  expect(await notice.getAttribute("data-kind")).toBe("ok");
  expect(await box.inputValue()).toBe("");
  await dialog.getByText("mytool", { exact: true }).waitFor();
  expect(bridge.argsOf("cli_install")).toEqual([{ name: "mytool" }]);
  expect(bridge.callsTo("cli_status")).toHaveLength(2);
  await page.screenshot({ path: shotPath("settings-cli-installed") });

  await box.fill("bad");
  await dialog.getByRole("button", { name: "등록", exact: true }).first().click();
  await expect.poll(() => notice.innerText()).toBe("이름이 비어 있습니다");
  expect(await notice.getAttribute("data-kind")).toBe("err");
  expect(await notice.evaluate((el) => el.className)).toContain("text-red-");
  expect(await box.inputValue()).toBe("bad");
  expect(bridge.callsTo("cli_status")).toHaveLength(2);
});

test("the one-click registration, the menu switch while kiv is registered, and a removal after its question", async () => {
  const { page, bridge } = await bench.open();
  let installed: string[] = [];
  let menu = false;
  bridge.command("cli_status", () => ({ installed, bin_dir: "/home/user/.kiv/bin", on_path: true }));
  bridge.command("cli_install", (a: { name: string }) => ((installed = [...installed, a.name].sort()), `/h/${a.name}.exe`));
  bridge.command("cli_uninstall", (a: { name: string }) => ((installed = installed.filter((n) => n !== a.name)), null));
  bridge.command("context_menu_status", () => menu);
  bridge.command("context_menu_install", () => ((menu = true), null));
  bridge.command("context_menu_uninstall", () => ((menu = false), null));
  const dialog = await openSettings(page);
  await dialog.getByRole("tab", { name: "CLI 통합" }).click();
  await dialog.getByText("✓ PATH 등록됨").waitFor();

  await dialog.getByRole("button", { name: "+ 'kiv' 한 번에 등록" }).click();
  await dialog.getByRole("button", { name: "kiv 제거" }).waitFor();
  expect(await dialog.getByRole("button", { name: "+ 'kiv' 한 번에 등록" }).count()).toBe(0);
  const menuButton = dialog.getByTestId("cli-menu-button");
  await expect.poll(() => menuButton.isEnabled()).toBe(true);
  expect(await menuButton.getAttribute("title")).toBeNull();

  await menuButton.click();
  const notice = dialog.getByTestId("cli-notice");
  await expect
    .poll(() => notice.innerText())
    .toBe("✓ 우클릭 메뉴 등록 완료\n폴더 우클릭 → 'kiv로 처리'에서 빠른 압축/인스타/웹/썸네일 사용 가능");
  await dialog.getByText("✓ 등록됨", { exact: true }).waitFor();
  await expect.poll(() => menuButton.innerText()).toBe("제거");
  await menuButton.click();
  await expect.poll(() => notice.innerText()).toBe("✓ 우클릭 메뉴 제거됨");
  await dialog.getByText("미등록", { exact: true }).waitFor();

  // Answered no: nothing is sent and the chip stays; answered yes: removed and refreshed.
  await dialog.getByRole("button", { name: "kiv 제거" }).click();
  await expect.poll(() => bridge.argsOf("dialog.confirm")).toEqual([{ message: "'kiv' 명령어를 제거할까요?" }]);
  expect(bridge.callsTo("cli_uninstall")).toHaveLength(0);
  bridge.service("dialog.confirm", () => true);
  await dialog.getByRole("button", { name: "kiv 제거" }).click();
  await expect.poll(() => notice.innerText()).toBe("✓ 'kiv' 제거됨");
  await dialog.getByText("등록된 명령어가 없습니다").waitFor();
  expect(bridge.argsOf("cli_uninstall")).toEqual([{ name: "kiv" }]);

  // Leaving the tab and coming back clears the notice and asks again.
  const statusCalls = bridge.callsTo("cli_status").length;
  await dialog.getByRole("tab", { name: "정보" }).click();
  await dialog.getByRole("tab", { name: "CLI 통합" }).click();
  await dialog.getByText("등록된 명령어가 없습니다").waitFor();
  expect(await notice.count()).toBe(0);
  expect(bridge.callsTo("cli_status").length).toBe(statusCalls + 1);
});

test("help opens on the quick start, a click inside keeps it, ? and Escape close it", async () => {
  const { page, bridge, errors } = await bench.open();
  await page.getByTestId("help-button").click();
  const help = page.getByRole("dialog", { name: "도움말" });
  await help.waitFor();
  expect(await help.getByRole("heading").innerText()).toContain("빠른 시작");
  await help.getByText("처음 사용하시나요?").waitFor();
  await page.screenshot({ path: shotPath("help-start") });

  // Sections and FAQ boxes: clicks inside never close the dialog.
  await help.getByRole("button", { name: /자주 묻는 질문/ }).click();
  const faq = help.locator("details").first();
  await faq.locator("summary").click();
  expect(await faq.evaluate((d) => (d as HTMLDetailsElement).open)).toBe(true);
  await help.getByTestId("help-page").click({ position: { x: 5, y: 5 } });
  expect(await help.count()).toBe(1);

  await help.getByRole("button", { name: /개발자/ }).click();
  await help.getByRole("link", { name: "support@quellorn.example" }).click();
  await expect.poll(() => bridge.argsOf("shell.open")).toEqual([{ path: "mailto:support@quellorn.example" }]);

  await page.keyboard.press("?");
  await expect.poll(() => help.count()).toBe(0);
  await page.keyboard.press("?");
  await help.waitFor();
  expect(await help.getByRole("heading").innerText()).toContain("빠른 시작");
  await page.keyboard.press("Escape");
  await expect.poll(() => help.count()).toBe(0);

  await page.getByTestId("help-button").click();
  await help.waitFor();
  await page.mouse.click(10, 400);
  await expect.poll(() => help.count()).toBe(0);
  expect(errors).toEqual([]);
});

test("the settings dialog keeps one size and place on every tab, and scrolls inside when the window is small", async () => {
  for (const viewport of [
    { width: 1280, height: 900 },
    { width: 1000, height: 480 },
  ]) {
    const { page } = await bench.open({ viewport });
    const dialog = await openSettings(page);
    const boxes: string[] = [];
    for (const name of ["일반", "외관", "변환 기본값", "CLI 통합", "성능", "정보"]) {
      await dialog.getByRole("tab", { name }).click();
      await expect.poll(() => dialog.getByRole("heading").first().innerText()).toBe(name);
      const box = await dialog.boundingBox();
      boxes.push(box ? `${Math.round(box.y)} ${Math.round(box.height)}` : "none");
    }
    expect(new Set(boxes).size, `${viewport.height}: ${boxes.join(", ")}`).toBe(1);
    // Inside the window, whatever its size.
    const [y, height] = boxes[0].split(" ").map(Number);
    expect(y + height).toBeLessThanOrEqual(viewport.height);
  }
});
