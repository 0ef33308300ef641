import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// The address of the maker's support contact page, a build setting like the update endpoints:
// SORVEL_SUPPORT_URL=https://… npm run build. Without it the manual's support button is disabled.
function supportAddress(): string {
  const address = (process.env.SORVEL_SUPPORT_URL ?? "").trim();
  if (address && !/^(https:\/\/|http:\/\/|mailto:)\S+$/.test(address)) {
    throw new Error(`SORVEL_SUPPORT_URL must be an http, https or mailto address, not "${address}"`);
  }
  return address;
}

// Built into fend/out, which the host compresses into the executable. Asset file names carry a
// content hash, so equal files share one stored stream there.
export default defineConfig({
  plugins: [react()],
  define: { __SORVEL_SUPPORT_URL__: JSON.stringify(supportAddress()) },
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
