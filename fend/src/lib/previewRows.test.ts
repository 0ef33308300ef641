import { describe, expect, it } from "vitest";
import type { PreviewRow } from "./backend";
import {
  clampWindow,
  fullBodyHeight,
  fullLayout,
  fullRows,
  kMaxBodyHeight,
  kRowHeight,
  previewHead,
  previewRowNumber,
  previewTail,
  rowAtScroll,
  columnLayout,
  columnWindowStart,
  kColumnWidth,
  peekRows,
  scrollTopForRow,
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

describe("full-mode layout", () => {
  const view = 372;
  // The rows drawn for a scroll position, with the window holding exactly the rows asked for.
  function drawnAt(scrollTop: number, rowCount: number) {
    const layout = fullLayout({ rowCount, scrollTop, viewHeight: view });
    // The row at the top of the view and the last row wholly in it.
    const topRow = layout.from + Math.floor((scrollTop - layout.above) / kRowHeight);
    const bottomRow = layout.from + Math.floor((scrollTop + view - layout.above) / kRowHeight) - 1;
    return { layout, topRow, bottomRow };
  }

  it("keeps a table that fits at 28 px a row and the row at the top at scroll top / 28", () => {
    expect(fullBodyHeight(10000)).toBe(280000);
    const { layout, topRow } = drawnAt(28 * 5000, 10000);
    expect(topRow).toBe(5000);
    expect(layout.above % kRowHeight).toBe(0);
    expect(layout.above + (layout.to - layout.from) * kRowHeight + layout.below).toBe(280000);
  });

  it.each([1_500_000, 10_000_000])("reaches every row of %i rows within the capped height", (rowCount) => {
    const body = fullBodyHeight(rowCount);
    expect(body).toBe(kMaxBodyHeight);
    const maxTop = body - view;
    // One pixel of scrolling never skips a row, so every row can be brought into view.
    const step = rowAtScroll(maxTop / 2 + 1, view, rowCount) - rowAtScroll(maxTop / 2, view, rowCount);
    expect(step).toBeLessThan(view / kRowHeight);
    expect(drawnAt(0, rowCount).topRow).toBe(0);
    // The engine may report the end of the range a fraction past it.
    for (const end of [maxTop, maxTop + 0.5, maxTop + 1]) {
      const bottom = drawnAt(end, rowCount);
      expect(bottom.bottomRow).toBe(rowCount - 1);
      expect(bottom.layout.to).toBe(rowCount);
    }
    for (const target of [1_198_000, Math.floor(rowCount * 0.9), rowCount - 20]) {
      const scrollTop = Math.round((target * kRowHeight * (body - view)) / (rowCount * kRowHeight - view));
      const { layout, topRow, bottomRow } = drawnAt(scrollTop, rowCount);
      expect(topRow).toBeLessThanOrEqual(target);
      expect(bottomRow).toBeGreaterThanOrEqual(target);
      expect(layout.above + (layout.to - layout.from) * kRowHeight + layout.below).toBeCloseTo(body, 3);
    }
  });

  it.each([
    // scroll top, the window's first row: a window far above or below the view, and one that
    // overlaps its top or bottom edge
    [28 * 5000, 1000],
    [28 * 10, 1000],
    [28 * 995, 1000],
    [28 * 1095, 1000],
  ])("draws the rows of scroll top %i, placeholders where the window from row %i holds none", (scrollTop, windowStart) => {
    const rowCount = 10000;
    const layout = fullLayout({ rowCount, scrollTop, viewHeight: view });
    const top = scrollTop / kRowHeight;
    expect(layout.above + (top - layout.from) * kRowHeight).toBe(scrollTop);
    expect(layout.to).toBeGreaterThanOrEqual(top + view / kRowHeight);
    const windowRows = range(windowStart + 1, windowStart + 101);
    const pending = { pending: true };
    fullRows(layout, windowRows, windowStart, pending).forEach((drawn, index) => {
      const tableRow = layout.from + index;
      const held = tableRow >= windowStart && tableRow < windowStart + 101;
      expect(drawn).toEqual(held ? row(tableRow + 1) : pending);
    });
  });

  it.each([
    [10_000, 0],
    [10_000, 5_000],
    [10_000, 9_986],
    [1_000_000, 1],
    [1_000_000, 777_777],
    [10_000_000, 1_198_500],
    [10_000_000, 9_999_986],
  ])("scrolls %i rows to put row %i at the top of the view", (rowCount, row) => {
    const top = scrollTopForRow(row, view, rowCount);
    expect(Math.floor(rowAtScroll(top, view, rowCount))).toBe(row);
    expect(top).toBeLessThanOrEqual(fullBodyHeight(rowCount) - view);
  });

  it("asks for the window around the mapped row of a long table", () => {
    const rowCount = 10_000_000;
    const body = fullBodyHeight(rowCount);
    const geometry = { scrollTop: (body - view) / 2, scrollHeight: body + 28, clientHeight: view + 28 };
    const { offset, limit } = windowForScroll(geometry, rowCount, view);
    expect(limit).toBe(101);
    expect(Math.abs(offset + 50 - (rowCount * kRowHeight - view) / 2 / kRowHeight)).toBeLessThan(1);
  });
});

describe("columns of a wide result", () => {
  const viewWidth = 600;
  // The columns drawn for a scroll position and the one at the left edge of the view.
  function drawnAt(scrollLeft: number, columnCount: number) {
    const layout = columnLayout({ columnCount, scrollLeft, viewWidth });
    const total = layout.before + (layout.to - layout.from) * kColumnWidth + layout.after;
    const left = layout.from + Math.floor((Math.min(scrollLeft, total - viewWidth) - layout.before) / kColumnWidth);
    return { layout, left, total };
  }

  it.each([
    // columns, scroll left, column at the left edge
    [1_000, 0, 0],
    [1_000, 120 * 500, 500],
    [1_000, 120 * 1_000, 995],
    [100_000, 120 * 54_321, 54_321],
    [1_000_000, 0, 0],
    [1_000_000, 15_000_000, 999_995],
  ])("%i columns scrolled to %i px show column %i at the left edge", (columnCount, scrollLeft, left) => {
    const drawn = drawnAt(scrollLeft, columnCount);
    expect(drawn.left).toBe(left);
    // The drawn columns cover the view, and the spacers keep the whole width.
    expect(drawn.layout.to - drawn.layout.from).toBeGreaterThanOrEqual(Math.min(columnCount, viewWidth / kColumnWidth));
    expect(drawn.layout.to - drawn.layout.from).toBeLessThan(12);
    expect(drawn.total).toBeCloseTo(Math.min(columnCount * kColumnWidth, 15_000_000), 3);
  });

  it("reaches a column deep in a million columns within the capped width", () => {
    const { left } = drawnAt(7_500_000, 1_000_000);
    expect(Math.abs(left - 500_000)).toBeLessThan(100);
  });

  it.each([
    [0, 6, 1_000, 0],
    [500, 506, 1_000, 453],
    [995, 1_000, 1_000, 900],
    [3, 9, 150, 0],
  ])("fetches the columns around %i..%i of %i from %i", (from, to, count, start) => {
    expect(columnWindowStart(from, to, count)).toBe(start);
  });

  it("makes the short preview of a head and a tail page", () => {
    const rows = (first: number, count: number) => Array.from({ length: count }, (_, index) => ({ c7: first + index }));
    const many = peekRows(rows(1, 10), rows(91, 10), ["c7"], 100);
    expect(many.map((row) => row.c7)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, "...", "...", "...", 91, 92, 93, 94, 95, 96, 97, 98, 99, 100]);
    expect(peekRows(rows(1, 15), [], ["c7"], 15)).toHaveLength(15);
  });
});
