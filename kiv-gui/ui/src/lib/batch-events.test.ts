import { afterEach, expect, it } from "vitest";
import { batchEvents } from "./batch-events";
import { backendApi } from "./backend-api";
import { installFakeBridge, uninstallFakeBridge } from "../testing/fake-bridge";
import { batchSummary } from "../testing/fixtures";

afterEach(uninstallFakeBridge);

it("hands each batch event's payload to its own callback until the subscription ends", async () => {
  const bridge = installFakeBridge();
  const seen: unknown[] = [];
  const stopProgress = await batchEvents.onBatchProgress((p) => seen.push(["progress", p.done]));
  const stopDone = await batchEvents.onBatchDone((s) => seen.push(["done", s.processed]));
  await bridge.emit("batch:progress", { done: 1, total: 2, current: "/a.png" });
  await bridge.emit("batch:done", batchSummary({ processed: 2 }));
  stopProgress();
  await bridge.emit("batch:done", batchSummary({ processed: 3 }));
  stopDone();
  expect(seen).toEqual([
    ["progress", 1],
    ["done", 2],
    ["done", 3],
  ]);
  expect(bridge.listening.size).toBe(0);
  expect(bridge.argsOf("event.listen")).toEqual([{ event: "batch:progress" }, { event: "batch:done" }]);
});

it("answers commands from per-test handlers and rejects with a thrown handler's message", async () => {
  const bridge = installFakeBridge().command("cli_install", () => {
    throw new Error("이름이 비어 있습니다");
  });
  await expect(backendApi.listPresets()).resolves.toHaveLength(9);
  await expect(backendApi.cliInstall(" ")).rejects.toThrow(new Error("이름이 비어 있습니다"));
  expect(bridge.calls.map((c) => [c.name, c.text])).toEqual([
    ["list_presets", "{}"],
    ["cli_install", '{"name":" "}'],
  ]);
});
