import { describe, expect, it } from "vitest";
import type { PreviewRow } from "./backend";
import {
  cellText,
  clampWindow,
  previewHead,
  previewRowNumber,
  previewTail,
  windowForScroll,
  type PreviewMode,
} from "./previewRows";

const columns = ["a", "b"];
const row = (n: number): PreviewRow => ({ a: n, b: `r${n}` });
const separator: PreviewRow = { a: "...", b: "..." };
const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => row(from + i));

// The short preview of a 100-row table: rows 1..10, three separators, rows 91..100.
const peek100 = [...range(1, 10), separator, separator, separator, ...range(91, 100)];

function numbers(mode: PreviewMode, rows: PreviewRow[], rowCount: number, windowStart = 0) {
  return rows.map((_, index) => previewRowNumber({ mode, rows, columns, rowCount, windowStart }, index));
}

describe("previewRowNumber", () => {
  it("numbers a peek of 100 rows 1..10, ..., 91..100", () => {
    expect(numbers("peek", peek100, 100)).toEqual([
      ...range(1, 10).map((r) => String(r.a)),
      "...",
      "...",
      "...",
      ...range(91, 100).map((r) => String(r.a)),
    ]);
  });

  it("numbers a peek of 15 rows without separators 1..15", () => {
    expect(numbers("peek", range(1, 15), 15)).toEqual(range(1, 15).map((r) => String(r.a)));
  });

  it.each([
    ["head", range(1, 50), 100, 0, "1", "50"],
    ["tail", range(51, 100), 100, 0, "51", "100"],
    ["tail", range(1, 30), 30, 0, "1", "30"],
    ["full", range(451, 551), 1000, 450, "451", "551"],
  ] as const)("%s of %i rows (count %i, start %i) runs %s..%s", (mode, rows, count, start, first, last) => {
    const shown = numbers(mode, [...rows], count, start);
    expect([shown[0], shown[shown.length - 1]]).toEqual([first, last]);
  });

  it("shows ... for a separator row in every mode", () => {
    for (const mode of ["peek", "head", "tail", "full"] as const) {
      expect(numbers(mode, [row(1), separator], 100)[1]).toBe("...");
    }
  });

  it("needs a column to call a row a separator", () => {
    expect(previewRowNumber({ mode: "head", rows: [{}], columns: [], rowCount: 1, windowStart: 0 }, 0)).toBe("1");
  });
});

describe("head and tail before their fetch", () => {
  it("cut the short preview at its separators", () => {
    const preview = { columns, rows: peek100 };
    expect(previewHead(preview)).toEqual(range(1, 10));
    expect(previewTail(preview)).toEqual(range(91, 100));
    expect(previewHead({ columns, rows: range(1, 15) })).toHaveLength(15);
  });
});

describe("full-mode windows", () => {
  const geometry = (scrollTop: number) => ({ scrollTop, scrollHeight: 1000 * 28, clientHeight: 400 });
  it.each([
    ["the middle", 14000, { offset: 450, limit: 101 }],
    ["the bottom", 1000 * 28 - 400, { offset: 950, limit: 50 }],
    ["near the bottom", 1000 * 28 - 420, { offset: 950, limit: 50 }],
    ["the top", 0, { offset: 0, limit: 50 }],
    ["near the top", 28, { offset: 0, limit: 50 }],
    ["the second page", 2000, { offset: 21, limit: 101 }],
  ])("scrolled to %s asks for %j", (_, scrollTop, window) => {
    const target = windowForScroll(geometry(scrollTop), 1000);
    expect(clampWindow(target.offset, target.limit, 1000)).toEqual(window);
  });

  it.each([
    [-20, 101, 1000, { offset: 0, limit: 101 }],
    [950, 101, 1000, { offset: 899, limit: 101 }],
    [0, 101, 40, { offset: 0, limit: 40 }],
    [10, 50, 0, { offset: 10, limit: 50 }],
    [-5, 50, 0, { offset: 0, limit: 50 }],
  ])("offset %i limit %i of %i rows becomes %j", (offset, limit, count, window) => {
    expect(clampWindow(offset, limit, count)).toEqual(window);
  });
});

describe("cellText", () => {
  it.each([
    ["text", "text"],
    [3.5, "3.5"],
    [12, "12"],
    [true, "true"],
    [false, "false"],
    [null, ""],
    [undefined, ""],
  ])("%j shows %j", (value, text) => {
    expect(cellText(value)).toBe(text);
  });
});
