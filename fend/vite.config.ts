import fs from "node:fs";
import { fileURLToPath } from "node:url";
import { defineConfig, type Plugin } from "vitest/config";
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

// Fails the build when the bundle holds a package that the notices page does not list.
function everyBundledPackageHasANotice(): Plugin {
  return {
    name: "sorvel-notices",
    apply: "build",
    generateBundle() {
      const file = fileURLToPath(new URL("./src/pages/legal/generated/notices.json", import.meta.url));
      const notices = JSON.parse(fs.readFileSync(file, "utf8")) as { entries: Array<{ source: { packages: string[] } }> };
      const listed = new Set(notices.entries.flatMap((entry) => entry.source.packages));
      const missing = new Set<string>();
      for (const id of this.getModuleIds()) {
        const match = /[\\/]node_modules[\\/]((?:@[^\\/]+[\\/])?[^\\/]+)/.exec(id);
        if (match && !listed.has(match[1].replace("\\", "/"))) missing.add(match[1]);
      }
      if (missing.size > 0) this.error(`the notices page lists no entry for ${[...missing].join(", ")}`);
    },
  };
}

// Built into fend/out, which the host compresses into the executable. Asset file names carry a
// content hash, so equal files share one stored stream there.
export default defineConfig({
  plugins: [react(), everyBundledPackageHasANotice()],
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
    // The notices page's chunk carries the full licence texts (about 800 kB before compression).
    chunkSizeWarningLimit: 1024,
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    restoreMocks: true,
    // The first test of a file that draws the page also waits for the page's modules to load,
    // which takes seconds on a machine busy with other builds.
    testTimeout: 20000,
  },
});
