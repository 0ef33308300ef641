// @vitest-environment node
import { describe, expect, it } from "vitest";
import { bundledPackages, copyrightLicense, referencedLicenses, upstreamVersion } from "../../../scripts/notices.mjs";
import { dictionaries, lookup, supportedLanguages } from "../../i18n";
import { fullLicenseText, matchingEntries, noticeEntries } from "./notices";

describe("notices data", () => {
  it.each(noticeEntries.map((entry) => [entry.id, entry] as const))("%s is complete", (_id, entry) => {
    expect(entry.id).toMatch(/^[A-Za-z][A-Za-z0-9]*$/);
    expect(entry.name.trim()).not.toBe("");
    expect(entry.version).toMatch(/^\d/);
    expect(entry.website).toMatch(/^https:\/\/\S+$/);
    expect(entry.license.trim()).not.toBe("");
    expect(entry.licenseText).toMatch(/copyright|permission|licen[cs]e/i);
    expect(entry.description).toBe(true);
    for (const { code } of supportedLanguages) {
      expect(lookup(code, `legal.descriptions.${entry.id}`)).not.toBe(`legal.descriptions.${entry.id}`);
    }
    // The full text carries every common licence the copyright file names, to its last line.
    const full = fullLicenseText(entry);
    for (const name of entry.commonLicenses) {
      expect(full).toContain(`--- /usr/share/common-licenses/${name} ---`);
    }
    expect(full.startsWith(entry.licenseText.trimEnd())).toBe(true);
  });

  it("has one entry per id, and a description key only for an entry", () => {
    const ids = noticeEntries.map((entry) => entry.id);
    expect(new Set(ids).size).toBe(ids.length);
    for (const code of Object.keys(dictionaries)) {
      const descriptions = (dictionaries[code].legal as Record<string, Record<string, string>>).descriptions;
      expect(Object.keys(descriptions).sort()).toEqual([...ids].sort());
    }
  });

  it("lists every package the front-end bundle may hold", () => {
    const listed = new Set(noticeEntries.flatMap((entry) => (entry.source.kind === "npm" ? entry.source.packages : [])));
    const bundled = bundledPackages();
    expect(bundled).toEqual(expect.arrayContaining(["react", "react-dom", "react-router", "zustand", "@dnd-kit/core"]));
    expect(bundled.filter((name) => !listed.has(name))).toEqual([]);
    // Type-only packages never reach the bundle.
    expect(bundled).not.toContain("@types/react");
  });

  it("names the web view, the toolkit and the libraries the program links", () => {
    const debian = noticeEntries.filter((entry) => entry.source.kind === "debian").map((entry) => entry.name);
    expect(debian).toEqual(
      expect.arrayContaining(["WebKitGTK", "GTK", "ICU", "RE2", "libzip", "zlib", "ISA-L", "Expat", "JSON for Modern C++",
        "libcurl", "OpenSSL", "libsodium", "Brotli"]),
    );
  });

  it("labels each library with the licence its own copyright file states", () => {
    const byId = new Map(noticeEntries.map((entry) => [entry.id, entry]));
    expect(byId.get("libsoup")?.license).toBe("LGPL-2+");
    for (const entry of noticeEntries.filter((one) => one.source.kind === "debian")) {
      if (!entry.licenseText.startsWith("Format:")) continue;
      const first = entry.license.split(" and ")[0];
      expect(entry.licenseText, entry.id).toMatch(new RegExp(`^License: ${first.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`, "m"));
    }
  });

  it("lists the code the page's build adds of its own", () => {
    const helper = noticeEntries.find((entry) => entry.id === "vitePreloadHelper");
    expect(helper?.license).toBe("MIT");
    expect(helper?.licenseText).toMatch(/^# Vite core license[\s\S]*MIT License/);
    expect(helper?.licenseText).not.toContain("Licenses of bundled dependencies");
  });
});

describe("copyrightLicense", () => {
  const machineReadable = (...paragraphs: string[]) =>
    ["Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\nUpstream-Name: x", ...paragraphs].join("\n\n");
  const dep5 = machineReadable(
    "Files: *\nCopyright: 2000 A\nLicense: LGPL-2+",
    "Files: tests/*\nCopyright: 2001 B\nLicense: LGPL-2.1+",
    "License: LGPL-2+\n This library is free software.",
  );
  it.each([
    ["the licence of Files: *", dep5, { name: "x" }, "LGPL-2+"],
    ["with other licences the file names", dep5, { name: "x", alsoLicensed: ["LGPL-2.1+"] }, "LGPL-2+ and LGPL-2.1+"],
    ["a free-form file that says what its entry claims", "Permission is granted under version 2.1 or later",
      { name: "x", license: "LGPL-2.1+", evidence: /version 2\.1 or later/ }, "LGPL-2.1+"],
  ])("reads %s", (_what, text, component, label) => {
    expect(copyrightLicense(text, component)).toBe(label);
  });

  it.each([
    ["a licence the file does not name", dep5, { name: "x", alsoLicensed: ["MIT"] }, 'names no licence "MIT"'],
    ["a file without Files: *", machineReadable("Files: src/*\nLicense: MIT"), { name: "x" }, 'no licence for "Files: *"'],
    ["a free-form file that does not say the claimed licence", "All rights reserved.",
      { name: "x", license: "MIT", evidence: /Permission is hereby granted/ }, 'does not say "MIT"'],
    ["a free-form file without a claim", "All rights reserved.", { name: "x" }, "does not say its licence"],
  ])("refuses %s", (_what, text, component, message) => {
    expect(() => copyrightLicense(text, component)).toThrow(message);
  });
});

describe("notices helpers", () => {
  it.each([
    ["1:1.2.13.dfsg-1", "1.2.13"],
    ["20220601+dfsg-1+b1", "20220601"],
    ["2.50.6-1~deb12u2", "2.50.6"],
    ["3.11.2-2", "3.11.2"],
    ["72.1-3+deb12u1", "72.1"],
  ])("the Debian version %s shows as %s", (version, shown) => {
    expect(upstreamVersion(version)).toBe(shown);
  });

  it("finds the common licences a copyright file names, without the sentence's full stop", () => {
    const text = "can be found in /usr/share/common-licenses/GPL-3.\nSee /usr/share/common-licenses/LGPL-2.1 and\n" +
      "`/usr/share/common-licenses/Apache-2.0'; again /usr/share/common-licenses/GPL-3";
    expect(referencedLicenses(text)).toEqual(["Apache-2.0", "GPL-3", "LGPL-2.1"]);
  });

  it("searches names and licences ignoring letter case", () => {
    expect(matchingEntries(noticeEntries, "webkit").map((entry) => entry.id)).toEqual(["webkitgtk"]);
    expect(matchingEntries(noticeEntries, "ofl").map((entry) => entry.id)).toEqual(["notoSans", "notoSansMono"]);
    expect(matchingEntries(noticeEntries, "")).toHaveLength(noticeEntries.length);
  });
});
