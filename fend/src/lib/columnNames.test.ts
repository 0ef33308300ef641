import { describe, expect, it } from "vitest";
import { createBackendClient } from "./backend";
import { fetchAllNames, kNamePage, NamePages } from "./columnNames";

const names = (from: number, to: number) => Array.from({ length: to - from }, (_, index) => `c${from + index + 1}`);

describe("pages of column names", () => {
  it.each([
    // names held (first page or none), count, range wanted → pages asked for
    ["first page held", true, 2500, [0, 1200], [1]],
    ["the last page is short", true, 2500, [2400, 2600], [2]],
    ["a run over three pages", true, 5000, [900, 3100], [1, 2, 3]],
    ["nothing past the count", true, 2500, [3000, 4000], []],
    ["a search before its first reply asks only where the run starts", false, null, [0, 5000], [0]],
  ])("%s", (_, first, total, [from, to], asked) => {
    const pages = new NamePages("", first ? names(0, kNamePage) : null, total);
    expect(pages.missing(from, to)).toEqual(asked);
    // A page asked for is not asked for again while its reply is on its way.
    expect(pages.missing(from, to)).toEqual([]);
  });

  it("finds a name once its page is there, asks again for a page whose request failed", () => {
    const pages = new NamePages("c1", null, null);
    expect(pages.missing(0, 10)).toEqual([0]);
    pages.take(0, null, undefined);
    expect(pages.total).toBeNull();
    expect(pages.missing(0, 10)).toEqual([0]);
    pages.take(0, ["c1", "c10", "c11"], 1111);
    expect(pages.total).toBe(1111);
    expect([pages.nameAt(1), pages.nameAt(3), pages.nameAt(kNamePage)]).toEqual(["c10", undefined, undefined]);
    expect(pages.missing(990, 1010)).toEqual([1]);
  });
});

describe("every column name", () => {
  // A back end of `count` names that gives at most `most` of them a reply, and fails at `failAt`.
  const backend = (count: number, most: number, failAt?: number) => {
    const sent: Array<Record<string, unknown>> = [];
    const client = createBackendClient(async (text) => {
      const request = JSON.parse(text) as { offset: number; limit: number; search?: string };
      sent.push(request);
      if (request.offset === failAt) return JSON.stringify({ status: "500", message: "No master file loaded" });
      const all = names(0, count).filter((name) => request.search === undefined || name.includes(request.search));
      const run = all.slice(request.offset, request.offset + Math.min(request.limit, most));
      return JSON.stringify({ status: "ok", names: run, start: request.offset, total: all.length });
    });
    return { client, sent };
  };

  it.each([
    ["in one reply", 2500, 100_000, undefined, 2500, 1],
    ["in as many replies as the back end needs", 250_000, 100_000, undefined, 250_000, 3],
    ["none of a table without columns", 0, 100_000, undefined, 0, 1],
    ["of those matching a search", 2500, 100_000, "c24", 111, 1],
  ])("%s", async (_, count, most, search, want, requests) => {
    const { client, sent } = backend(count, most);
    const got = await fetchAllNames(client, search);
    expect(got?.length).toBe(want);
    expect(got?.[0]).toBe(want === 0 ? undefined : search === undefined ? "c1" : "c24");
    expect(sent.length).toBe(requests);
  });

  it("gives nothing when a request fails half-way", async () => {
    const { client } = backend(250_000, 100_000, 100_000);
    expect(await fetchAllNames(client)).toBeNull();
  });
});
