// The browser test bench: the built bundle (kiv-gui/dist) in Debian's Chromium, with the fake
// native bridge in place of the program.
//
// Writing a test: one file per feature, browser/<feature>.test.ts, run by Vitest in Node.
//
//   import { afterAll, beforeAll, expect, test } from "vitest";
//   import { startBench, type Bench } from "./bench";
//   import { fileInfos } from "../src/testing/fixtures";
//
//   let bench: Bench;
//   beforeAll(async () => { bench = await startBench(); });   // one browser for the file
//   afterAll(() => bench.stop());
//
//   test("lists the picked files", async () => {
//     const { page, bridge, errors } = await bench.open({
//       settings: { theme: "dark" },          // stored before the page loads
//       colorScheme: "light",                 // the system scheme the page sees
//       clock: true,                          // paused clock: timers wait for page.clock.runFor(ms)
//       setup: (b) => b.service("dialog.open", () => ["/p/a.png", "/p/b.jpg"]),
//     });
//     bridge.command("make_files", (a) => fileInfos(...a.paths));  // handlers can change any time
//     await page.getByRole("button", { name: "파일" }).click();
//     await expect.poll(() => bridge.argsOf("make_files")).toEqual([{ paths: ["/p/a.png", "/p/b.jpg"] }]);
//     await bridge.emit("batch:progress", { done: 1, total: 2, current: "/p/a.png" }); // waits for the listener
//     await page.emulateMedia({ colorScheme: "dark" });   // flips prefers-color-scheme live
//     expect(errors).toEqual([]);                          // uncaught errors and console.error lines
//   });
//
// The page is served with the Content-Security-Policy the program serves it with (written by the
// UI's embedding step into the build tree; KIV_PAGE_POLICY names that file). A test fails when the
// policy blocked anything during it (opened.violations, and the console's report of it in
// opened.errors); a test that provokes a block on purpose empties both.
// Every call the page makes is in bridge.calls ({kind, name, args, text}); bridge.argsOf(name)
// gives the parsed arguments. A handler that throws rejects the call with its message. Services
// answer by default: event.listen/unlisten, dialog.open/save -> null (cancelled),
// dialog.confirm -> false, dialog.message and shell.open -> null. Each open() makes a fresh
// browser context (own storage) closed at the next open() or at stop().
// Run one file: npx vitest run --config browser/vitest.config.ts browser/<file>.test.ts
// Screenshots: await page.screenshot({ path: shotPath("name") }) writes to build/ui-shots/.
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { expect, onTestFinished } from "vitest";
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { FakeBridge, type BridgeMessage } from "../src/testing/fake-bridge";
import type { AppSettings } from "../src/lib/settings";
import type { FileInfo } from "../src/lib/types";
import { serveFolder, type StaticServer } from "./server";

const here = dirname(fileURLToPath(import.meta.url));
export const distDir = process.env.KIV_DIST_DIR ?? resolve(here, "../../dist");
const chromiumPath = process.env.KIV_CHROMIUM ?? "/usr/bin/chromium";
const shotsDir = process.env.KIV_SHOTS_DIR ?? resolve(here, "../../../build/ui-shots");
const policyFile =
  process.env.KIV_PAGE_POLICY ?? resolve(here, "../../../build/test/kiv-gui/desktop/src/config/page-policy.json");

/** The fake time at install; the clock is then paused one second later, before the page loads. */
export const clockStart = Date.UTC(2026, 2, 2, 9, 0, 0);

export interface OpenOptions {
  /** Settings stored under "kiv.settings.v1" before the first load (not again on reload). */
  settings?: Partial<AppSettings> | string;
  colorScheme?: "light" | "dark";
  /** Installs Playwright's clock before the page loads. */
  clock?: boolean;
  viewport?: { width: number; height: number };
  /** Adjusts the bridge's handlers before the page loads. */
  setup?: (bridge: FakeBridge) => void;
  /** Path and query after the origin; "/" by default. */
  path?: string;
}

export interface Opened {
  page: Page;
  bridge: FakeBridge;
  context: BrowserContext;
  /** Uncaught page errors and console.error lines, in order. */
  errors: string[];
  /** What the page's policy blocked, as "<directive> blocked <url>", in order. */
  violations: string[];
}

export interface Bench {
  url: string;
  open(options?: OpenOptions): Promise<Opened>;
  stop(): Promise<void>;
}

export function shotPath(name: string): string {
  mkdirSync(shotsDir, { recursive: true });
  return join(shotsDir, `${name}.png`);
}

/** The page's errors without the 404 of the icon the bench does not serve. */
export function pageErrors(errors: string[]): string[] {
  return errors.filter((e) => !e.includes("404 (Not Found)"));
}

/** Opens the window and lists the records through the file picker ("파일" button). */
export async function openWithFiles(bench: Bench, records: FileInfo[], options: OpenOptions = {}): Promise<Opened> {
  const opened = await bench.open({
    ...options,
    setup: (b) => {
      b.service("dialog.open", () => records.map((r) => r.path));
      b.command("make_files", () => records);
      options.setup?.(b);
    },
  });
  await opened.page.getByRole("button", { name: "파일", exact: true }).first().click();
  // The counter, not the row elements: a long list draws only the rows near view.
  await expect.poll(() => opened.page.getByTestId("file-count").innerText()).toBe(`파일 · ${records.length}`);
  return opened;
}

/** The policy of each page of the bundle, by path ("/index.html"), as the program serves it. */
function pagePolicies(): Record<string, string> {
  if (!existsSync(policyFile)) {
    throw new Error(`no page policy at ${policyFile}: build the target kiv_config, or name the file in KIV_PAGE_POLICY`);
  }
  return JSON.parse(readFileSync(policyFile, "utf8")) as Record<string, string>;
}

/** A console line in which the browser reports something the page's policy blocked. */
const isPolicyReport = (line: string) => line.includes("Content Security Policy");

// Runs in the page before any of its scripts: the message handler forwards to the bench, and
// whatever the page's policy blocks is reported to it.
function pageSide(seed: string | null) {
  const w = window as unknown as {
    __kivBridge: (m: unknown) => Promise<unknown>;
    __kivPolicyViolation: (text: string) => Promise<void>;
    webkit: unknown;
  };
  w.webkit = { messageHandlers: { kiv: { postMessage: (m: unknown) => w.__kivBridge(m) } } };
  document.addEventListener("securitypolicyviolation", (e) => {
    void w.__kivPolicyViolation(`${e.effectiveDirective} blocked ${e.blockedURI}`);
  });
  if (seed !== null && !sessionStorage.getItem("__kivSeeded")) {
    sessionStorage.setItem("__kivSeeded", "1");
    localStorage.setItem("kiv.settings.v1", seed);
  }
}

export async function startBench(): Promise<Bench> {
  if (!existsSync(join(distDir, "index.html"))) {
    throw new Error(`no built bundle in ${distDir}: build the UI first (npm run build)`);
  }
  const server: StaticServer = await serveFolder(distDir, { pagePolicies: pagePolicies() });
  let browser: Browser;
  try {
    browser = await chromium.launch({
      executablePath: chromiumPath,
      args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
      // The page's own scrollbars take their room, as in the window (headless hides them).
      ignoreDefaultArgs: ["--hide-scrollbars"],
    });
  } catch (err) {
    await server.close();
    throw err;
  }
  let current: BrowserContext | null = null;
  // The policy check of a page opened outside a test (in a hook), run at the next open or stop.
  let uncheckedPolicy: (() => void) | null = null;
  const checkPendingPolicy = () => {
    const check = uncheckedPolicy;
    uncheckedPolicy = null;
    check?.();
  };

  return {
    url: server.url,
    async open(options: OpenOptions = {}) {
      if (current) await current.close();
      checkPendingPolicy();
      const context = await browser.newContext({
        viewport: options.viewport ?? { width: 1280, height: 820 },
        colorScheme: options.colorScheme ?? "light",
        locale: "ko-KR",
      });
      current = context;
      const page = await context.newPage();
      const bridge = new FakeBridge();
      options.setup?.(bridge);
      const errors: string[] = [];
      const violations: string[] = [];
      const checkPolicy = () => {
        const reports = [...violations, ...errors.filter(isPolicyReport)];
        if (reports.length > 0) throw new Error(`the page's policy blocked:\n${reports.join("\n")}`);
      };
      try {
        onTestFinished(checkPolicy);
      } catch {
        uncheckedPolicy = checkPolicy; // opened in a hook, not in a test
      }
      await page.exposeFunction("__kivPolicyViolation", (text: string) => {
        violations.push(text);
      });
      page.on("pageerror", (e) => errors.push(`pageerror: ${e.message}`));
      page.on("console", (m) => {
        if (m.type() === "error") errors.push(m.text());
      });
      await page.exposeFunction("__kivBridge", (m: BridgeMessage) => bridge.receive(m));
      bridge.connect(async (events) => {
        await page.evaluate((list) => {
          for (const [event, payload] of list) window.dispatchEvent(new CustomEvent("kiv:event", { detail: { event, payload } }));
        }, events);
      });
      const seed =
        options.settings === undefined
          ? null
          : typeof options.settings === "string"
            ? options.settings
            : JSON.stringify(options.settings);
      await page.addInitScript(pageSide, seed);
      if (options.clock) {
        // Paused: no timer fires until the test moves the clock (runFor, fastForward, resume).
        await page.clock.install({ time: clockStart });
        await page.clock.pauseAt(clockStart + 1000);
      }
      await page.goto(new URL(options.path ?? "/", server.url).href);
      return { page, bridge, context, errors, violations };
    },
    async stop() {
      await browser.close();
      await server.close();
      checkPendingPolicy();
    },
  };
}
