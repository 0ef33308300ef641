import { describe, expect, it } from "vitest";
import { filterItemsOf, groupListsOf, listOf, newColumnsOf, textItems } from "./savedSetContent";

// Set files are the user's own: every list may hold items of any kind. They are read as the back
// end reads them, so that what the page shows and replays is what a quick save does.
describe("reading a set file's lists", () => {
  it.each<[string, unknown, unknown[]]>([
    ["null items as records without keys", [null, { column: "a" }, 3, ["x"], "s"], [{}, { column: "a" }, {}, {}, {}]],
    ["a list that is not a list", { column: "a" }, []],
    ["null", null, []],
  ])("records: %s", (_, value, records) => {
    expect(listOf(value)).toEqual(records);
  });

  it.each<[unknown, string[]]>([
    [["a", null, 1, "", ["b"], "c"], ["a", "", "c"]],
    ["a", []],
    [null, []],
  ])("names of %j", (value, names) => {
    expect(textItems(value)).toEqual(names);
  });

  it("gives filter rows the back end's defaults and keeps stored ids", () => {
    const items = filterItemsOf([null, { id: "f1", column: "city", name: "is in", value: "a,b", sort: 3 }]);
    expect(items[0]).toMatchObject({ column: "", name: "", value: "", sort: "None" });
    expect(items[0].id).not.toBe("");
    expect(items[1]).toEqual({ id: "f1", column: "city", name: "is in", value: "a,b", sort: "None" });
  });

  it("keeps the created columns that name their column, with the text terms only", () => {
    expect(
      newColumnsOf([
        null,
        { value: "x" },
        { column: "k", value: "1" },
        { column: "j", value: "None", filter_terms: { from_col: "from_columns", populate_cols: ["a", null, "b"], col_seperator: 5 } },
      ]),
    ).toEqual([
      { column: "k", value: "1" },
      { column: "j", value: "None", filter_terms: { from_col: "from_columns", populate_cols: ["a", "b"] } },
    ]);
  });

  it("reads a group set's rows with the query's defaults", () => {
    const lists = groupListsOf({
      group_by: ["city", null],
      result_cols: [null],
      conditions: [null, { id: "c", column: "id", op: ">", value: "2", join: "OR" }],
      having: [7],
      order_by: [{ id: "o", column: "id", direction: "DESC" }, null],
      pivot_columns: null,
    });
    expect(lists).toMatchObject({
      groupBy: ["city"],
      resultCols: [{ agg: "", column: "", name: "" }],
      conditions: [
        { column: "", op: "=", value: "", join: "AND" },
        { id: "c", column: "id", op: ">", value: "2", join: "OR" },
      ],
      having: [{ column: "", op: "=", value: "" }],
      orderBy: [
        { id: "o", column: "id", direction: "DESC" },
        { column: "", direction: "ASC" },
      ],
      pivotColumns: [],
    });
  });
});
