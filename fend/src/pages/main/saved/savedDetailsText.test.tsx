import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { TranslationProvider } from "../../../i18n";
import { FilterSetDetails } from "./FilterSetDetails";
import { GroupSetDetails } from "./GroupSetDetails";

afterEach(() => cleanup());

const kLong = "a".repeat(70_000) + "END";
const kCut = "a".repeat(10_000) + "…";

// The text of each line of the details as drawn.
function drawnLines(details: React.ReactNode): string[] {
  const { container } = render(<TranslationProvider>{details}</TranslationProvider>);
  return [...container.querySelectorAll(".saved-details__line, .chip")].map((line) => line.textContent ?? "");
}

describe("saved set details draw members as the page draws cells", () => {
  it("writes numbers out and cuts long texts in a filter set", () => {
    const lines = drawnLines(
      <FilterSetDetails
        data={{
          header_row: 1e21,
          sheet_name: kLong,
          sel_cols: [kLong],
          new_cols: [
            { column: "k", value: -0 },
            { column: "c", value: "", filter_terms: { from_col: "q", filter_name: "is exactly", filter_value: 1.5e-7, true_value: kLong, false_value: "n" } },
          ],
          filter_sets: [{ column: "q", name: "is exactly", value: kLong, sort: "None" }, { column: 2, name: "is exactly", value: -0 }],
        }}
      />,
    );
    expect(lines).toEqual([
      `SHEET : ${kCut}`,
      "HEADER : 1000000000000000000000 ",
      "[ k ] [ -0 ]",
      `[ c ]  If [ q ] is exactly : 0.00000015 → ${kCut}, else → n`,
      kCut,
      ` [ q ]is exactly :${kCut}`,
      " [ 2 ]is exactly :-0",
    ]);
  });

  it("writes numbers out and cuts long texts in a group set", () => {
    const lines = drawnLines(
      <GroupSetDetails
        data={{
          group_by: [kLong],
          conditions: [{ column: "q", op: ">", value: 1e21 }],
          having: [{ column: "n", op: "=", value: -0 }],
          new_cols: [{ column: "k", value: kLong }],
        }}
      />,
    );
    expect(lines).toEqual([
      `1. ${kCut}`,
      "q > 1000000000000000000000",
      "No result columns",
      "n = -0",
      "No order by rules",
      `k: ${kCut}`,
    ]);
  });
});
