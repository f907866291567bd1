import { describe, expect, it, vi } from "vitest";
import { deferred } from "../../testing/fixtures";
import { ThumbnailStore } from "./thumbnail-store";

// A store whose requests wait until the test answers them, one pending answer per call.
function storeWithAnswers(edge = 160) {
  const calls: { path: string; edge: number; answer: ReturnType<typeof deferred<string>> }[] = [];
  const store = new ThumbnailStore((path, e) => {
    const answer = deferred<string>();
    calls.push({ path, edge: e, answer });
    return answer.promise;
  }, edge);
  const settle = () => new Promise((r) => setTimeout(r, 0));
  return { store, calls, settle };
}

describe("ThumbnailStore", () => {
  it("asks once per path when it is first seen, and keeps the answer however often the row comes back", async () => {
    const { store, calls, settle } = storeWithAnswers();
    expect(store.get("/a.png")).toEqual({ seen: false, thumb: null, loading: false });
    store.see("/a.png");
    expect(store.get("/a.png")).toEqual({ seen: true, thumb: null, loading: true });
    store.see("/a.png");
    expect(calls.map((c) => [c.path, c.edge])).toEqual([["/a.png", 160]]);
    calls[0].answer.resolve("data:a");
    await settle();
    expect(store.get("/a.png")).toEqual({ seen: true, thumb: "data:a", loading: false });
    store.see("/a.png");
    expect(calls).toHaveLength(1);
  });

  it("a refused request stops loading and keeps what the path showed", async () => {
    const { store, calls, settle } = storeWithAnswers();
    store.see("/bad.png");
    calls[0].answer.reject(new Error("image decode/encode error"));
    await settle();
    expect(store.get("/bad.png")).toEqual({ seen: true, thumb: null, loading: false });
    store.see("/ok.png");
    calls[1].answer.resolve("data:old");
    await settle();
    store.setEdge(320);
    calls.find((c) => c.path === "/ok.png" && c.edge === 320)!.answer.reject(new Error("gone"));
    await settle();
    expect(store.get("/ok.png")).toEqual({ seen: true, thumb: "data:old", loading: false });
  });

  it("a new edge asks again for every seen path, keeping the old picture until the new one comes, and never for unseen ones", async () => {
    const { store, calls, settle } = storeWithAnswers();
    store.see("/a.png");
    store.see("/b.png");
    calls[0].answer.resolve("data:a160");
    await settle();
    store.setEdge(160);
    expect(calls).toHaveLength(2);
    store.setEdge(240);
    expect(calls.slice(2).map((c) => [c.path, c.edge])).toEqual([
      ["/a.png", 240],
      ["/b.png", 240],
    ]);
    expect(store.get("/a.png")).toEqual({ seen: true, thumb: "data:a160", loading: true });
    expect(store.get("/c.png").seen).toBe(false);
    // The answer of the dropped request at 160 comes late and changes nothing.
    calls[1].answer.resolve("data:b160");
    await settle();
    expect(store.get("/b.png")).toEqual({ seen: true, thumb: null, loading: true });
    calls[3].answer.resolve("data:b240");
    await settle();
    expect(store.get("/b.png").thumb).toBe("data:b240");
    store.see("/c.png");
    expect(calls[4]).toMatchObject({ path: "/c.png", edge: 240 });
  });

  it("a path no longer shown forgets its picture and drops its request; shown again it starts unseen", async () => {
    const { store, calls, settle } = storeWithAnswers();
    store.see("/a.png");
    store.see("/b.png");
    calls[0].answer.resolve("data:a");
    await settle();
    store.keepOnly(["/b.png"]);
    expect(store.get("/a.png")).toEqual({ seen: false, thumb: null, loading: false });
    store.keepOnly([]);
    calls[1].answer.resolve("data:b");
    await settle();
    expect(store.get("/b.png")).toEqual({ seen: false, thumb: null, loading: false });
    store.see("/a.png");
    expect(calls).toHaveLength(3);
  });

  it("tells each path's listeners of that path's changes only, until they stop listening", async () => {
    const { store, calls, settle } = storeWithAnswers();
    const a = vi.fn();
    const b = vi.fn();
    const stopA = store.subscribe("/a.png", a);
    store.subscribe("/b.png", b);
    store.see("/a.png");
    expect([a.mock.calls.length, b.mock.calls.length]).toEqual([1, 0]);
    stopA();
    calls[0].answer.resolve("data:a");
    await settle();
    expect(a).toHaveBeenCalledTimes(1);
    // An unchanged state keeps its identity, so a listener's snapshot stays the same.
    expect(store.get("/b.png")).toBe(store.get("/c.png"));
    const a0 = store.get("/a.png");
    store.see("/c.png");
    expect(store.get("/a.png")).toBe(a0);
  });
});
