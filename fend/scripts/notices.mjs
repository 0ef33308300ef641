#!/usr/bin/env node
// Writes src/pages/legal/generated/notices.json, the data of the notices page: one entry for each
// outside component the program ships or links. Versions and licence texts are read from what is
// installed: Debian's copyright files (with the common licence texts they refer to) for the
// libraries the executable links, the packages' own licence files for the front-end packages in
// the bundle. Fails, naming what is missing, when a component cannot be found or when a package
// the bundle may hold has no entry below.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const fendDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const outFile = path.join(fendDir, "src/pages/legal/generated/notices.json");
const kCommonLicenses = "/usr/share/common-licenses";

// The libraries the desktop executable links (its NEEDED entries, and OpenSSL, which libcurl uses
// for the update downloads) and the JSON header it compiles in, by Debian package. The licence
// shown in the list is read from the first package's copyright file: in the machine-readable
// format, the licence of its "Files: *" paragraph, and after it each of `alsoLicensed` (licences of
// other parts of the same package that the file names too). A copyright file in free form cannot
// be read that way: its component names the licence in `license` and a passage of the file that
// says so in `evidence`.
const kDebianComponents = [
  { id: "webkitgtk", name: "WebKitGTK", packages: ["libwebkit2gtk-4.1-0", "libjavascriptcoregtk-4.1-0"],
    website: "https://webkitgtk.org/", alsoLicensed: ["LGPL-2+", "LGPL-2.1+"] },
  { id: "gtk", name: "GTK", packages: ["libgtk-3-0"], website: "https://www.gtk.org/" },
  { id: "glib", name: "GLib", packages: ["libglib2.0-0"], website: "https://docs.gtk.org/glib/" },
  { id: "gdkPixbuf", name: "GdkPixbuf", packages: ["libgdk-pixbuf-2.0-0"],
    website: "https://gitlab.gnome.org/GNOME/gdk-pixbuf" },
  { id: "libsoup", name: "libsoup", packages: ["libsoup-3.0-0"], website: "https://libsoup.org/" },
  { id: "icu", name: "ICU", packages: ["libicu72"], website: "https://icu.unicode.org/" },
  { id: "re2", name: "RE2", packages: ["libre2-9"], website: "https://github.com/google/re2" },
  { id: "libzip", name: "libzip", packages: ["libzip4"], website: "https://libzip.org/", license: "BSD-3-Clause",
    evidence: /Redistribution and use in source and binary forms[\s\S]*3\. The names of the authors may not be used/ },
  { id: "zlib", name: "zlib", packages: ["zlib1g"], website: "https://zlib.net/" },
  { id: "isal", name: "ISA-L", packages: ["libisal2"], website: "https://github.com/intel/isa-l" },
  { id: "expat", name: "Expat", packages: ["libexpat1"], website: "https://libexpat.github.io/" },
  { id: "nlohmannJson", name: "JSON for Modern C++", packages: ["nlohmann-json3-dev"],
    website: "https://github.com/nlohmann/json" },
  { id: "curl", name: "libcurl", packages: ["libcurl4"], website: "https://curl.se/" },
  { id: "openssl", name: "OpenSSL", packages: ["libssl3"], website: "https://www.openssl.org/" },
  { id: "libsodium", name: "libsodium", packages: ["libsodium23"], website: "https://libsodium.org/" },
  { id: "brotli", name: "Brotli", packages: ["libbrotli1"], website: "https://github.com/google/brotli" },
  { id: "gccRuntime", name: "GCC runtime libraries", packages: ["libstdc++6", "libgcc-s1"],
    website: "https://gcc.gnu.org/", license: "GPL-3+ with GCC Runtime Library Exception",
    evidence: /General Public License \(v3 or later\) with version 3\.1 of the GCC\s+Runtime Library Exception/ },
  { id: "glibc", name: "GNU C Library", packages: ["libc6"], website: "https://www.gnu.org/software/libc/",
    license: "LGPL-2.1+", evidence: /version 2\.1 of the License, or \(at your option\) any later version/ },
];

// The licence of a Debian copyright file as it states it (see kDebianComponents).
export function copyrightLicense(text, component) {
  const machineReadable = /^Format: \S*copyright-format/.test(text);
  if (!machineReadable) {
    if (!component.license || !component.evidence?.test(text)) {
      throw new NoticeError(`the copyright file of ${component.name} is in free form and does not say ` +
        `${component.license ? `"${component.license}" as its entry claims` : "its licence in a way the script can read"}`);
    }
    return component.license;
  }
  const paragraphs = text.split(/\n[ \t]*\n/);
  const licenseOf = (paragraph) => paragraph.match(/^License:[ \t]*(.+)$/m)?.[1].trim();
  const main = paragraphs.find((paragraph) => /^Files:[ \t]*\*[ \t]*$/m.test(paragraph));
  const license = main && licenseOf(main);
  if (!license) throw new NoticeError(`the copyright file of ${component.name} has no licence for "Files: *"`);
  const named = new Set(paragraphs.map(licenseOf).filter(Boolean));
  for (const more of component.alsoLicensed ?? []) {
    if (!named.has(more)) throw new NoticeError(`the copyright file of ${component.name} names no licence "${more}"`);
  }
  return [license, ...(component.alsoLicensed ?? [])].join(" and ");
}

// The front-end packages the bundle may hold: every package of the lock file that the build uses
// (not a development package) and that holds code, styles or fonts.
const kNpmIds = {
  "@dnd-kit/accessibility": "dndKitAccessibility",
  "@dnd-kit/core": "dndKitCore",
  "@dnd-kit/sortable": "dndKitSortable",
  "@dnd-kit/utilities": "dndKitUtilities",
  "@fontsource-variable/noto-sans": "notoSans",
  "@fontsource-variable/noto-sans-mono": "notoSansMono",
  cookie: "cookie",
  react: "react",
  "react-dom": "reactDom",
  "react-router": "reactRouter",
  scheduler: "scheduler",
  "set-cookie-parser": "setCookieParser",
  "@tanstack/react-virtual": "tanstackReactVirtual",
  "@tanstack/virtual-core": "tanstackVirtualCore",
  tslib: "tslib",
  zod: "zod",
  zustand: "zustand",
};

class NoticeError extends Error {}

function debianVersion(pkg) {
  try {
    return execFileSync("dpkg-query", ["-W", "-f", "${Version}", pkg], { encoding: "utf8" }).trim();
  } catch {
    throw new NoticeError(`the Debian package ${pkg} is not installed (scripts/install-deps installs it)`);
  }
}

// "1:1.2.13.dfsg-1" → "1.2.13": no epoch, no Debian revision, no repacking mark.
export function upstreamVersion(version) {
  return version.replace(/^\d+:/, "").replace(/-[^-]*$/, "").replace(/[.+~]dfsg.*$/, "");
}

// The common licence texts a copyright file refers to ("/usr/share/common-licenses/GPL-3."), by
// their file names; "GPL" and "LGPL" name the newest version and are read through their links.
export function referencedLicenses(text) {
  const names = new Set();
  for (const match of text.matchAll(/\/usr\/share\/common-licenses\/([A-Za-z0-9.+-]*[A-Za-z0-9+])/g)) {
    names.add(match[1]);
  }
  return [...names].sort();
}

function debianEntry(component, commonLicenses) {
  const [first] = component.packages;
  const versions = component.packages.map(debianVersion);
  const copyrightFile = `/usr/share/doc/${first}/copyright`;
  if (!fs.existsSync(copyrightFile)) throw new NoticeError(`${copyrightFile} is missing`);
  const copyright = fs.readFileSync(copyrightFile, "utf8");
  // "GPL" is a link to "GPL-3": each text once, under its versioned name.
  const refs = [
    ...new Set(
      referencedLicenses(copyright)
        .filter((name) => fs.existsSync(path.join(kCommonLicenses, name)))
        .map((name) => path.basename(fs.realpathSync(path.join(kCommonLicenses, name)))),
    ),
  ].sort();
  for (const name of refs) {
    commonLicenses[name] ??= fs.readFileSync(path.join(kCommonLicenses, name), "utf8");
  }
  const { id, name, website } = component;
  return {
    id,
    name,
    website,
    license: copyrightLicense(copyright, component),
    version: upstreamVersion(versions[0]),
    description: true,
    licenseText: copyright,
    commonLicenses: refs,
    source: { kind: "debian", packages: component.packages },
  };
}

function readJson(file) {
  return JSON.parse(fs.readFileSync(file, "utf8"));
}

// A package holds something the bundle can take when it has a script, a style sheet or a font.
function holdsBundleFiles(dir) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    if (entry.name === "node_modules") continue;
    const full = path.join(dir, entry.name);
    if (entry.isDirectory() ? holdsBundleFiles(full) : /\.(c?js|mjs|css|woff2?)$/.test(entry.name)) return true;
  }
  return false;
}

export function bundledPackages(lockFile = path.join(fendDir, "package-lock.json"), nodeModules = path.join(fendDir, "node_modules")) {
  const lock = readJson(lockFile);
  return Object.entries(lock.packages)
    .filter(([key, info]) => key.startsWith("node_modules/") && !info.dev && !info.devOptional)
    .map(([key]) => key.slice("node_modules/".length))
    .filter((name) => holdsBundleFiles(path.join(nodeModules, name)))
    .sort();
}

function repositoryAddress(repository) {
  const address = typeof repository === "string" ? repository : repository?.url ?? "";
  if (/^[\w.-]+\/[\w.-]+$/.test(address)) return `https://github.com/${address}`;
  return address.replace(/^git\+/, "").replace(/\.git$/, "");
}

function npmEntry(name, nodeModules) {
  const dir = path.join(nodeModules, name);
  const manifest = readJson(path.join(dir, "package.json"));
  const licenseFile = fs.readdirSync(dir).find((file) => /^(licen[cs]e|copying)(\.(md|txt))?$/i.test(file));
  if (!licenseFile) throw new NoticeError(`${name} has no licence file in ${dir}`);
  const license = typeof manifest.license === "string" ? manifest.license : manifest.license?.type;
  if (!license) throw new NoticeError(`${name} names no licence in its package.json`);
  return {
    id: kNpmIds[name],
    name,
    version: manifest.version,
    website: manifest.homepage || repositoryAddress(manifest.repository),
    license,
    description: true,
    licenseText: fs.readFileSync(path.join(dir, licenseFile), "utf8"),
    commonLicenses: [],
    source: { kind: "npm", packages: [name] },
  };
}

// Code that the page's build writes into the bundle of its own: Vite's helper that preloads the
// modules a page loads later. It is Vite's, under Vite's own licence (the first part of its licence
// file; the rest names the packages bundled into Vite itself, none of which reaches the page).
function vitePreloadHelperEntry(nodeModules) {
  const dir = path.join(nodeModules, "vite");
  const manifest = readJson(path.join(dir, "package.json"));
  const licenseFile = fs.readFileSync(path.join(dir, "LICENSE.md"), "utf8");
  const ownLicense = licenseFile.split(/^# Licenses of bundled dependencies/m)[0].trim();
  if (!/MIT License/.test(ownLicense)) throw new NoticeError(`vite's LICENSE.md no longer starts with its own licence`);
  return {
    id: "vitePreloadHelper",
    name: "Vite module preload helper",
    version: manifest.version,
    website: "https://vite.dev/",
    license: manifest.license,
    description: true,
    licenseText: `${ownLicense}\n`,
    commonLicenses: [],
    source: { kind: "npm", packages: ["vite"] },
  };
}

export function buildNotices() {
  const nodeModules = path.join(fendDir, "node_modules");
  const bundled = bundledPackages();
  const unnamed = bundled.filter((name) => !kNpmIds[name]);
  if (unnamed.length > 0) {
    throw new NoticeError(`no notice entry for ${unnamed.join(", ")}: add each to kNpmIds in scripts/notices.mjs`);
  }
  const commonLicenses = {};
  const entries = [
    ...kDebianComponents.map((component) => debianEntry(component, commonLicenses)),
    ...bundled.map((name) => npmEntry(name, nodeModules)),
    vitePreloadHelperEntry(nodeModules),
  ];
  return { entries, commonLicenses };
}

if (process.argv[1] && fs.realpathSync(process.argv[1]) === fileURLToPath(import.meta.url)) {
  try {
    const notices = buildNotices();
    const text = `${JSON.stringify(notices, null, 1)}\n`;
    fs.mkdirSync(path.dirname(outFile), { recursive: true });
    if (!fs.existsSync(outFile) || fs.readFileSync(outFile, "utf8") !== text) fs.writeFileSync(outFile, text);
  } catch (error) {
    if (!(error instanceof NoticeError)) throw error;
    console.error(`notices: ${error.message}`);
    process.exit(1);
  }
}
