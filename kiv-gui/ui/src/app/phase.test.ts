import { describe, expect, it } from "vitest";
import { phaseAtScanEnd, phaseAtScanStart, type BatchPhase } from "./phase";

const running: BatchPhase = { kind: "running", progress: { done: 2, total: 5, current: "/a.jpg" } };
const done: BatchPhase = {
  kind: "done",
  report: { processed: 1, failed: 0, skipped: 0, elapsed_ms: 10, errors: [] },
};

describe("scans and the phase", () => {
  it.each<[string, BatchPhase, BatchPhase, BatchPhase]>([
    ["from idle", { kind: "idle" }, { kind: "scanning" }, { kind: "idle" }],
    ["from a finished batch", done, { kind: "scanning" }, { kind: "idle" }],
    // A running batch keeps its phase, so the convert button stays off.
    ["during a batch", running, running, running],
  ])("%s", (_name, before, atStart, atEnd) => {
    const started = phaseAtScanStart(before);
    expect(started).toEqual(atStart);
    expect(phaseAtScanEnd(started)).toEqual(atEnd);
  });

  it("a batch started while a scan ran is not ended by the scan", () => {
    expect(phaseAtScanEnd(running)).toBe(running);
    expect(phaseAtScanEnd(done)).toBe(done);
  });
});
