import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, uninstallFakeBridge } from "../testing/fake-bridge";
import { invoke, listen, callService } from "./bridge";

function emit(event: string, payload: unknown) {
  window.dispatchEvent(new CustomEvent("kiv:event", { detail: { event, payload } }));
}

afterEach(() => {
  uninstallFakeBridge();
});

describe("invoke", () => {
  it("sends the command with its arguments as JSON text and resolves with the answer", async () => {
    const bridge = installFakeBridge();
    await expect(invoke("ping_core")).resolves.toEqual({ version: "1.1.0", greeting: "kiv-core is alive ✓" });
    await invoke("scan_folder", { path: "C:\\사진", recursive: true, skipped: undefined, none: null });
    expect(bridge.sent()).toEqual([
      { kind: "command", name: "ping_core", args: "{}" },
      { kind: "command", name: "scan_folder", args: '{"path":"C:\\\\사진","recursive":true,"none":null}' },
    ]);
  });

  it("rejects with an Error carrying the error text unchanged", async () => {
    installFakeBridge().command("scan_folder", () => {
      throw new Error("경로가 존재하지 않습니다: /nope");
    });
    const err = await invoke("scan_folder", { path: "/nope" }).catch((e: unknown) => e);
    expect(err).toBeInstanceOf(Error);
    expect((err as Error).message).toBe("경로가 존재하지 않습니다: /nope");
  });

  it("rejects when the page runs outside the program", async () => {
    await expect(invoke("ping_core")).rejects.toThrow("the native bridge is not available");
  });
});

describe("listen", () => {
  it("hands over the payloads of its event until unlistened", async () => {
    const bridge = installFakeBridge();
    const seen: unknown[] = [];
    const stop = await listen<{ done: number }>("batch:progress", (e) => seen.push(e.payload));
    emit("batch:progress", { done: 1 });
    emit("batch:done", { processed: 1 });
    stop();
    stop();
    emit("batch:progress", { done: 2 });
    expect(seen).toEqual([{ done: 1 }]);
    await Promise.resolve();
    expect(bridge.sent().map((m) => [m.name, m.args])).toEqual([
      ["event.listen", '{"event":"batch:progress"}'],
      ["event.unlisten", '{"event":"batch:progress"}'],
    ]);
  });

  it("rejects and stops listening when the subscription is refused", async () => {
    installFakeBridge().service("event.listen", () => {
      throw new Error("permission denied");
    });
    const handler = vi.fn();
    await expect(listen("drag:drop", handler)).rejects.toThrow(new Error("permission denied"));
    emit("drag:drop", { paths: ["/a.png"] });
    expect(handler).not.toHaveBeenCalled();
  });
});

describe("callService", () => {
  it("sends a service message", async () => {
    const bridge = installFakeBridge().service("dialog.open", () => ["/a.png"]);
    await expect(callService("dialog.open", { multiple: true })).resolves.toEqual(["/a.png"]);
    expect(bridge.sent()[0]).toEqual({ kind: "service", name: "dialog.open", args: '{"multiple":true}' });
  });
});
