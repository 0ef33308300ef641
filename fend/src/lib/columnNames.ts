import type { BackendClient } from "./backend";

// The working table's column names as the page holds them: every name of an ordinary table, and
// for a table of more than kNamePage columns only the first kNamePage, the rest fetched page by
// page from the back end when something is drawn from them.

// Names come in pages of this many; replies that name the columns carry the first page.
export const kNamePage = 1000;
// The most names the back end gives in one reply.
const kMostNamesPerReply = 100_000;

// The columns whose name contains the trimmed search text, compared in lower case.
export function matchingColumns(columns: readonly string[], search: string): string[] {
  const needle = search.trim().toLowerCase();
  return needle === "" ? [...columns] : columns.filter((name) => name.toLowerCase().includes(needle));
}

// Whether the page holds only some of the names: `count` columns, `known` of them named.
export function namesArePaged(known: readonly string[], count: number): boolean {
  return count > known.length;
}

// Every column name, or every name containing `search`, read from the back end in as few
// requests as it allows; null when one of them failed.
export async function fetchAllNames(client: BackendClient, search?: string): Promise<string[] | null> {
  const names: string[] = [];
  for (;;) {
    const outcome = await client.columnNames(names.length, kMostNamesPerReply, search);
    if (outcome.kind !== "ok") return null;
    // One by one: a spread of this many arguments passes some engines' limit.
    for (const name of outcome.reply.names) names.push(name);
    const total = outcome.reply.total ?? names.length;
    if (outcome.reply.names.length === 0 || names.length >= total) return names;
  }
}

// The pages of names fetched for one list of columns and one search text. A page is asked for
// once; a failed request leaves it unasked, so that a later drawing asks again.
export class NamePages {
  readonly pages = new Map<number, string[]>();
  private readonly asked = new Set<number>();
  total: number | null;

  constructor(
    readonly search: string,
    first: readonly string[] | null,
    total: number | null,
  ) {
    this.total = total;
    if (first) {
      this.pages.set(0, [...first]);
      this.asked.add(0);
    }
  }

  nameAt(index: number): string | undefined {
    return this.pages.get(Math.floor(index / kNamePage))?.[index % kNamePage];
  }

  // The pages holding names [from, to) that are neither here nor asked for yet; marks them asked.
  missing(from: number, to: number): number[] {
    const last = this.total === null ? Math.floor(from / kNamePage) : Math.min(Math.ceil(to / kNamePage), Math.ceil(this.total / kNamePage)) - 1;
    const pages: number[] = [];
    for (let page = Math.max(0, Math.floor(from / kNamePage)); page <= last; page += 1) {
      if (this.asked.has(page)) continue;
      this.asked.add(page);
      pages.push(page);
    }
    return pages;
  }

  // Takes the reply to the request for `page`: its names, or nothing when it failed.
  take(page: number, names: string[] | null, total: number | undefined) {
    if (names === null) {
      this.asked.delete(page);
      return;
    }
    this.pages.set(page, names);
    if (total !== undefined) this.total = total;
  }
}
