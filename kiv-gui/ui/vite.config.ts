// The UI build: one page, one module script and one style sheet in ../dist.
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { readFileSync } from "node:fs";

// The build's date, shown in the settings' About tab; SOURCE_DATE_EPOCH pins it for a
// reproducible build.
const env = (globalThis as { process?: { env?: Record<string, string | undefined> } }).process?.env ?? {};
const epoch = Number(env.SOURCE_DATE_EPOCH);
const buildDate = new Date(epoch > 0 ? epoch * 1000 : Date.now()).toISOString().slice(0, 10);

// The program's version, shown in the About texts. Its one copy is the top-level CMakeLists.txt's
// project() line: the CMake build hands it over in KIV_VERSION, and runs without CMake (Vitest, a
// standalone build) read it from that line.
function projectVersion(): string {
  if (env.KIV_VERSION) return env.KIV_VERSION;
  const cmake = readFileSync(new URL("../../CMakeLists.txt", import.meta.url), "utf8");
  const found = /^project\(\s*kiv\s+VERSION\s+(\d+\.\d+\.\d+)\b/m.exec(cmake);
  if (!found) throw new Error("no project(kiv VERSION x.y.z) line in the top-level CMakeLists.txt");
  return found[1];
}

export default defineConfig({
  plugins: [react(), tailwindcss()],
  define: {
    __KIV_BUILD_DATE__: JSON.stringify(buildDate),
    __KIV_VERSION__: JSON.stringify(projectVersion()),
  },
  base: "/",
  server: { port: 1430, strictPort: true, host: "127.0.0.1" },
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    modulePreload: false,
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    reportCompressedSize: false,
    cssTarget: ["safari17.5"],
    rollupOptions: {
      output: { codeSplitting: false, assetFileNames: "assets/index-[hash][extname]" },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
  },
});
