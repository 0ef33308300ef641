import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// Built into fend/out, which the host compresses into the executable. Asset file names carry a
// content hash, so equal files share one stored stream there.
export default defineConfig({
  plugins: [react()],
  base: "/",
  resolve: {
    alias: {
      "@fonts": fileURLToPath(new URL("./node_modules/@fontsource-variable", import.meta.url)),
    },
  },
  build: {
    outDir: "out",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    sourcemap: false,
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    restoreMocks: true,
  },
});
