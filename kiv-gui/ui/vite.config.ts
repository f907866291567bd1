// The UI build: one page, one module script and one style sheet in ../dist.
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The build's date, shown in the settings' About tab; SOURCE_DATE_EPOCH pins it for a
// reproducible build.
const env = (globalThis as { process?: { env?: Record<string, string | undefined> } }).process?.env ?? {};
const epoch = Number(env.SOURCE_DATE_EPOCH);
const buildDate = new Date(epoch > 0 ? epoch * 1000 : Date.now()).toISOString().slice(0, 10);

export default defineConfig({
  plugins: [react(), tailwindcss()],
  define: { __KIV_BUILD_DATE__: JSON.stringify(buildDate) },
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
