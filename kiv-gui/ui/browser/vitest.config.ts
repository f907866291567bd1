// Browser tests: Vitest in Node drives Chromium through the bench; one file at a time, since
// each file starts its own browser.
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    root: new URL("..", import.meta.url).pathname,
    include: ["browser/**/*.test.ts"],
    environment: "node",
    fileParallelism: false,
    // Generous limits: a loaded CI machine renders slowly. Nothing here waits on time itself.
    testTimeout: 60_000,
    hookTimeout: 60_000,
    expect: { poll: { timeout: 10_000 } },
  },
});
