// The four batch events: each method subscribes its callback to the event's payload and returns
// the pending subscription, which resolves to the function that ends it.
import { listen } from "./bridge";
import type { BatchEventName } from "./contract";
import type { BatchItemEvent, BatchProgress, BatchSummary } from "./types";

function on<T>(event: BatchEventName, callback: (payload: T) => void): Promise<() => void> {
  return listen<T>(event, (e) => callback(e.payload));
}

export const batchEvents = {
  onBatchProgress: (callback: (p: BatchProgress) => void) => on("batch:progress", callback),
  onBatchItemStart: (callback: (e: BatchItemEvent) => void) => on("batch:item-start", callback),
  onBatchItemDone: (callback: (e: BatchItemEvent) => void) => on("batch:item-done", callback),
  onBatchDone: (callback: (s: BatchSummary) => void) => on("batch:done", callback),
};

// Compile-time check against the runner: every event it sends has its method here, so an event
// the UI would never hear fails the build.
const subscribers = {
  "batch:progress": "onBatchProgress",
  "batch:item-start": "onBatchItemStart",
  "batch:item-done": "onBatchItemDone",
  "batch:done": "onBatchDone",
} as const satisfies Record<BatchEventName, keyof typeof batchEvents>;
void subscribers;
