import { afterEach, describe, expect, it, vi } from "vitest";
import { invoke, listen, callService } from "./bridge";

type Message = { kind: string; name: string; args: string };

function fakeHandler(answer: (m: Message) => unknown) {
  const sent: Message[] = [];
  window.webkit = {
    messageHandlers: {
      kiv: {
        postMessage: (m: unknown) => {
          sent.push(m as Message);
          return Promise.resolve(answer(m as Message)) as never;
        },
      },
    },
  };
  return sent;
}

function emit(event: string, payload: unknown) {
  window.dispatchEvent(new CustomEvent("kiv:event", { detail: { event, payload } }));
}

afterEach(() => {
  delete window.webkit;
});

describe("invoke", () => {
  it("sends the command with its arguments as JSON text and resolves with the answer", async () => {
    const sent = fakeHandler(() => ({ ok: true, value: { version: "1.1.0" } }));
    await expect(invoke("ping_core")).resolves.toEqual({ version: "1.1.0" });
    await invoke("scan_folder", { path: "C:\\사진", recursive: true, skipped: undefined, none: null });
    expect(sent).toEqual([
      { kind: "command", name: "ping_core", args: "{}" },
      { kind: "command", name: "scan_folder", args: '{"path":"C:\\\\사진","recursive":true,"none":null}' },
    ]);
  });

  it("rejects with an Error carrying the error text unchanged", async () => {
    fakeHandler(() => ({ ok: false, error: "경로가 존재하지 않습니다: /nope" }));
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
    const sent = fakeHandler(() => ({ ok: true, value: null }));
    const seen: unknown[] = [];
    const stop = await listen<{ done: number }>("batch:progress", (e) => seen.push(e.payload));
    emit("batch:progress", { done: 1 });
    emit("batch:done", { processed: 1 });
    stop();
    stop();
    emit("batch:progress", { done: 2 });
    expect(seen).toEqual([{ done: 1 }]);
    await Promise.resolve();
    expect(sent.map((m) => [m.name, m.args])).toEqual([
      ["event.listen", '{"event":"batch:progress"}'],
      ["event.unlisten", '{"event":"batch:progress"}'],
    ]);
  });

  it("rejects and stops listening when the subscription is refused", async () => {
    fakeHandler(() => ({ ok: false, error: "permission denied" }));
    const handler = vi.fn();
    await expect(listen("drag:drop", handler)).rejects.toThrow(new Error("permission denied"));
    emit("drag:drop", { paths: ["/a.png"] });
    expect(handler).not.toHaveBeenCalled();
  });
});

describe("callService", () => {
  it("sends a service message", async () => {
    const sent = fakeHandler(() => ({ ok: true, value: ["/a.png"] }));
    await expect(callService("dialog.open", { multiple: true })).resolves.toEqual(["/a.png"]);
    expect(sent[0]).toEqual({ kind: "service", name: "dialog.open", args: '{"multiple":true}' });
  });
});
