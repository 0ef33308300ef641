import { describe, expect, it } from "vitest";
import { matchingColumns } from "../../../lib/columnNames";
import { chipLines } from "../shared/ChipWindow";

describe("the lines of a long column list", () => {
  it.each([
    // chips, width, scroll top, view height → chips a line, lines, first and last line drawn
    [100_000, 600, 0, 162, { perLine: 4, lines: 25_000, first: 0, last: 9 }],
    [100_000, 600, 27_000, 162, { perLine: 4, lines: 25_000, first: 996, last: 1_009 }],
    [100_000, 600, 27 * 25_000, 162, { perLine: 4, lines: 25_000, first: 24_996, last: 25_000 }],
    [1_001, 100, 0, 162, { perLine: 1, lines: 1_001, first: 0, last: 9 }],
    [401, 0, 0, 162, { perLine: 1, lines: 401, first: 0, last: 9 }],
  ])("%i chips in %i px scrolled to %i", (count, width, scrollTop, viewHeight, want) => {
    expect(chipLines(count, width, scrollTop, viewHeight)).toEqual(want);
  });

  it("searches a long list by a part of the name in any case", () => {
    const names = Array.from({ length: 100_000 }, (_, index) => `Col${index + 1}`);
    expect(matchingColumns(names, " col99999 ")).toEqual(["Col99999"]);
  });
});
