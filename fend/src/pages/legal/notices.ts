import data from "./generated/notices.json";

// One outside component of the notices page, generated at build time from the installed packages
// (scripts/notices.mjs). `description` tells whether the dictionaries hold a one-line description
// under legal.descriptions and the id.
export interface NoticeEntry {
  id: string;
  name: string;
  version: string;
  website: string;
  license: string;
  description: boolean;
  licenseText: string;
  // Names of the common licence texts the component's copyright file refers to.
  commonLicenses: string[];
  source: { kind: "debian" | "npm"; packages: string[] };
}

interface NoticesData {
  entries: NoticeEntry[];
  commonLicenses: Record<string, string>;
}

const notices = data as NoticesData;

export const noticeEntries: readonly NoticeEntry[] = notices.entries;

// The whole licence of an entry: its own text, then each common licence text it refers to under a
// heading naming the file it was taken from.
export function fullLicenseText(entry: NoticeEntry): string {
  const parts = [entry.licenseText.trimEnd()];
  for (const name of entry.commonLicenses) {
    parts.push(`--- /usr/share/common-licenses/${name} ---`, notices.commonLicenses[name].trimEnd());
  }
  return `${parts.join("\n\n")}\n`;
}

// Entries whose name or licence contains the search text, ignoring letter case.
export function matchingEntries(entries: readonly NoticeEntry[], search: string): readonly NoticeEntry[] {
  const needle = search.toLowerCase();
  if (!needle) return entries;
  return entries.filter(
    (entry) => entry.name.toLowerCase().includes(needle) || entry.license.toLowerCase().includes(needle),
  );
}
