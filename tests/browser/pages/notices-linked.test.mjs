// The notices page names every shared library the desktop executable links: each library that
// build/sorvel needs is looked up in Debian's package database, and its package must be the
// source of a notices entry.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { buildDir } from "./harness.mjs";

const noticesFile = path.resolve(
  path.dirname(fileURLToPath(import.meta.url)),
  "../../../fend/src/pages/legal/generated/notices.json",
);

function neededLibraries(executable) {
  const dynamic = execFileSync("readelf", ["-d", executable], { encoding: "utf8" });
  return [...dynamic.matchAll(/\(NEEDED\)\s+Shared library: \[([^\]]+)\]/g)].map((match) => match[1]);
}

// The Debian package that holds the library the dynamic linker would load for `name`.
function packageOf(name) {
  const cache = execFileSync("ldconfig", ["-p"], { encoding: "utf8" });
  const line = cache.split("\n").find((entry) => entry.trim().startsWith(`${name} `) && entry.includes("x86-64"));
  assert.ok(line, `${name} is not in the linker cache`);
  const file = line.split(" => ")[1].trim();
  // With a merged /usr the package database may name the file under /usr/lib or under /lib.
  const candidates = [file, fs.realpathSync(file), file.replace(/^\/usr\/lib\//, "/lib/"), file.replace(/^\/lib\//, "/usr/lib/")];
  for (const candidate of new Set(candidates)) {
    try {
      return execFileSync("dpkg-query", ["-S", candidate], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] })
        .split(":")[0]
        .trim();
    } catch {
      // try the next spelling of the path
    }
  }
  assert.fail(`no Debian package holds ${file}`);
}

test("every library the desktop executable links has a notices entry", { skip: process.arch !== "x64" }, () => {
  const executable = path.join(buildDir, "sorvel");
  assert.ok(fs.existsSync(executable), `${executable} is not built`);
  const notices = JSON.parse(fs.readFileSync(noticesFile, "utf8"));
  const listed = new Set(notices.entries.flatMap((entry) => (entry.source.kind === "debian" ? entry.source.packages : [])));
  const libraries = neededLibraries(executable);
  assert.ok(libraries.includes("libwebkit2gtk-4.1.so.0"), libraries.join(", "));
  const missing = libraries.map((name) => [name, packageOf(name)]).filter(([, pkg]) => !listed.has(pkg));
  assert.deepEqual(missing, []);
});
