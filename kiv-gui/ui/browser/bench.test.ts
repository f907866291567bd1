// The bench itself: what every other browser test relies on.
import { afterAll, beforeAll, expect, test } from "vitest";
import { startBench, type Bench } from "./bench";

let bench: Bench;
beforeAll(async () => {
  bench = await startBench();
});
afterAll(() => bench.stop());

type Post = (m: { kind: string; name: string; args: string }) => Promise<unknown>;

test("the page's messages reach the handlers, recorded with their arguments", async () => {
  const { page, bridge } = await bench.open({
    setup: (b) =>
      b.command("scan_folder", (a: { path: string }) => {
        throw new Error(`path does not exist: ${a.path}`);
      }),
  });
  const replies = await page.evaluate(async () => {
    const post = (window as unknown as { webkit: { messageHandlers: { kiv: { postMessage: Post } } } }).webkit.messageHandlers.kiv
      .postMessage;
    return [
      await post({ kind: "command", name: "make_files", args: '{"paths":["/p/a.png","/p/b.txt"]}' }),
      await post({ kind: "command", name: "scan_folder", args: '{"path":"/없음","recursive":true}' }),
      await post({ kind: "command", name: "no_such", args: "{}" }),
      await post({ kind: "service", name: "window.show", args: "{}" }),
    ];
  });
  expect(replies).toEqual([
    { ok: true, value: [{ path: "/p/a.png", name: "a.png", size_bytes: 204800, width: 1920, height: 1080 }] },
    { ok: false, error: "path does not exist: /없음" },
    { ok: false, error: "command no_such not found" },
    { ok: false, error: 'permission denied: window.show is not granted to window "main"' },
  ]);
  expect(bridge.argsOf("scan_folder")).toEqual([{ path: "/없음", recursive: true }]);
  expect(bridge.callsTo("make_files")[0].text).toBe('{"paths":["/p/a.png","/p/b.txt"]}');
});

test("events wait for the page's subscription and arrive as kiv:event", async () => {
  const { page, bridge } = await bench.open();
  const delivered = bridge.emit("batch:progress", { done: 1, total: 2, current: "/a.png" });
  await page.evaluate(async () => {
    const w = window as unknown as { seen: unknown[]; webkit: { messageHandlers: { kiv: { postMessage: Post } } } };
    w.seen = [];
    window.addEventListener("kiv:event", (e) => w.seen.push((e as CustomEvent).detail));
    await w.webkit.messageHandlers.kiv.postMessage({ kind: "service", name: "event.listen", args: '{"event":"batch:progress"}' });
  });
  await delivered;
  expect(await page.evaluate(() => (window as unknown as { seen: unknown[] }).seen)).toEqual([
    { event: "batch:progress", payload: { done: 1, total: 2, current: "/a.png" } },
  ]);
});

test("stored settings are seeded once, and a reload keeps what the page changed", async () => {
  const { page } = await bench.open({ settings: { theme: "dark" } });
  expect(await page.evaluate(() => localStorage.getItem("kiv.settings.v1"))).toBe('{"theme":"dark"}');
  await page.evaluate(() => localStorage.setItem("kiv.settings.v1", '{"theme":"light"}'));
  await page.reload();
  expect(await page.evaluate(() => localStorage.getItem("kiv.settings.v1"))).toBe('{"theme":"light"}');
});

test("the clock runs the page's timers only when told", async () => {
  const { page } = await bench.open({ clock: true });
  await page.evaluate(() => {
    (window as unknown as { fired: boolean }).fired = false;
    setTimeout(() => ((window as unknown as { fired: boolean }).fired = true), 5000);
  });
  await page.clock.runFor(4999);
  expect(await page.evaluate(() => (window as unknown as { fired: boolean }).fired)).toBe(false);
  await page.clock.runFor(1);
  expect(await page.evaluate(() => (window as unknown as { fired: boolean }).fired)).toBe(true);
});

test("the page is served under the program's policy: another host is refused and reported", async () => {
  const { page, violations, errors } = await bench.open();
  const outcome = await page.evaluate(async () => {
    const fetched = await fetch("http://127.0.0.1:9/steal").then(
      () => "sent",
      () => "refused",
    );
    const img = document.createElement("img");
    const loaded = new Promise((resolve) => {
      img.onload = () => resolve("loaded");
      img.onerror = () => resolve("refused");
    });
    img.src = "http://127.0.0.1:9/pixel.png";
    document.body.appendChild(img);
    return [fetched, await loaded];
  });
  expect(outcome).toEqual(["refused", "refused"]);
  await expect
    .poll(() => violations.slice().sort())
    .toEqual(["connect-src blocked http://127.0.0.1:9/steal", "img-src blocked http://127.0.0.1:9/pixel.png"]);
  // Expected here; any other test fails on a report left at its end.
  violations.length = 0;
  errors.length = 0;
});
