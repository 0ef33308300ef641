import { describe, expect, it } from "vitest";
import { matchingColumns } from "../../../lib/columnNames";
import { chipLines } from "../shared/ChipWindow";

describe("the lines of a long column list", () => {
  it.each([
    // chips, width, scroll top, view height → chips a line, lines, first and last line drawn, their
    // top and the block's height
    [100_000, 600, 0, 162, { perLine: 4, lines: 25_000, first: 0, last: 9, top: 0, height: 674_995 }],
    [100_000, 600, 27_000, 162, { perLine: 4, lines: 25_000, first: 996, last: 1_009, top: 26_892, height: 674_995 }],
    [100_000, 600, 27 * 25_000, 162, { perLine: 4, lines: 25_000, first: 24_996, last: 25_000, top: 674_892, height: 674_995 }],
    [1_001, 100, 0, 162, { perLine: 1, lines: 1_001, first: 0, last: 9, top: 0, height: 27_022 }],
    [401, 0, 0, 162, { perLine: 1, lines: 401, first: 0, last: 9, top: 0, height: 10_822 }],
    // Taller than an element may be: the block keeps the capped height, and its end (a scroll top
    // past it counts as the end) shows the last lines at its bottom.
    [1_000_000, 100, 0, 162, { perLine: 1, lines: 1_000_000, first: 0, last: 9, top: 0, height: 15_000_000 }],
    [1_000_000, 100, 15_000_008 - 162, 162, { perLine: 1, lines: 1_000_000, first: 999_991, last: 1_000_000, top: 14_999_757, height: 15_000_000 }],
    [1_000_000, 100, 20_000_000, 162, { perLine: 1, lines: 1_000_000, first: 999_991, last: 1_000_000, top: 14_999_757, height: 15_000_000 }],
  ])("%i chips in %i px scrolled to %i", (count, width, scrollTop, viewHeight, want) => {
    expect(chipLines(count, width, scrollTop, viewHeight)).toEqual(want);
  });

  it("spreads the scroll range of a run too tall for one element over its lines", () => {
    const view = 240;
    const layout = { itemWidth: null, lineHeight: 24, gap: 0 };
    for (const share of [0.25, 0.5, 0.9]) {
      const scrollTop = (15_000_000 - view) * share;
      const lines = chipLines(1_000_000, 300, scrollTop, view, 0, layout);
      // The line at the top of the view is the one at the same share of the run, and the drawn
      // lines cover the view where it stands in the block.
      const atTop = lines.first + (scrollTop - lines.top) / 24;
      expect(Math.abs(atTop - (1_000_000 - view / 24) * share)).toBeLessThan(1);
      expect(lines.top).toBeLessThanOrEqual(scrollTop);
      expect(lines.top + (lines.last - lines.first) * 24).toBeGreaterThanOrEqual(scrollTop + view);
    }
  });

  it("searches a long list by a part of the name in any case", () => {
    const names = Array.from({ length: 100_000 }, (_, index) => `Col${index + 1}`);
    expect(matchingColumns(names, " col99999 ")).toEqual(["Col99999"]);
  });
});
