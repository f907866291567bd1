import { describe, expect, it } from "vitest";
import type { PipelineOptions } from "../../lib/types";
import { PreviewCache, previewCacheKey, previewMaxEdge } from "./preview-cache";

describe("previewCacheKey", () => {
  it("is the path, two colons and the compact JSON in the record's own key order", () => {
    const p = { resize: { mode: { kind: "width", px: 800 } }, save: { quality: 90, format: "png" } } as PipelineOptions;
    expect(previewCacheKey("C:\\a.jpg", p)).toBe(
      'C:\\a.jpg::{"resize":{"mode":{"kind":"width","px":800}},"save":{"quality":90,"format":"png"}}',
    );
  });
});

describe("PreviewCache", () => {
  it("answers a hit and misses an unknown key", () => {
    const cache = new PreviewCache();
    cache.put("a", "data:a");
    expect(cache.get("a")).toBe("data:a");
    expect(cache.get("b")).toBeUndefined();
  });

  it("with 32 entries, the 33rd evicts the first inserted, even just after a hit", () => {
    const cache = new PreviewCache();
    for (let i = 0; i < 32; i++) cache.put(`k${i}`, `v${i}`);
    expect(cache.get("k0")).toBe("v0");
    cache.put("k32", "v32");
    expect(cache.size).toBe(32);
    expect(cache.get("k0")).toBeUndefined();
    expect(cache.get("k1")).toBe("v1");
    expect(cache.get("k32")).toBe("v32");
    cache.put("k33", "v33");
    expect(cache.get("k1")).toBeUndefined();
  });

  it("putting a key it holds replaces the picture and evicts nothing", () => {
    const cache = new PreviewCache(2);
    cache.put("a", "1");
    cache.put("b", "2");
    cache.put("a", "3");
    expect([cache.get("a"), cache.get("b"), cache.size]).toEqual(["3", "2", 2]);
  });
});

describe("previewMaxEdge", () => {
  it.each<[unknown, number]>([
    ["fast", 480],
    ["balanced", 800],
    ["high", 1200],
    ["ultra", 800],
    [undefined, 800],
  ])("%j gives %i", (quality, edge) => {
    expect(previewMaxEdge(quality)).toBe(edge);
  });
});
