import { describe, expect, it } from "vitest";
import { lookup } from "../i18n";
import {
  addCondition,
  addGroupBy,
  addHaving,
  addOrderBy,
  addPivot,
  addResult,
  applyRequest,
  chooseResultAgg,
  chooseResultColumn,
  defaultResultName,
  groupedNameChoices,
  initialGroupState,
  newColumnText,
  pivotChoices,
  removeResult,
  resetGroupState,
  resultText,
  saveRequest,
  savedSetFileName,
  type GroupState,
} from "./groupRules";

const state = (patch: Partial<GroupState> = {}): GroupState => ({ ...initialGroupState(), ...patch });

describe("defaultResultName", () => {
  it.each([
    ["Price", "Sum", "Price Sum"],
    ["Unit price", "Distinct Count", "Unit price Distinct Count"],
    ["None", "Sum", ""],
    ["Price", "None", ""],
    ["", "Sum", ""],
  ])("%j and %j give %j", (column, agg, name) => {
    expect(defaultResultName(column, agg)).toBe(name);
  });

  it("replaces a typed name when the aggregation or the column changes", () => {
    const typed = state({ resultAgg: "Sum", resultColumn: "Price", resultName: "Total" });
    expect(chooseResultAgg("Count", typed)).toEqual({ resultAgg: "Count", resultName: "Price Count" });
    expect(chooseResultColumn("Qty", typed)).toEqual({ resultColumn: "Qty", resultName: "Qty Sum" });
    expect(chooseResultColumn("None", typed).resultName).toBe("");
  });
});

describe("adding WHERE and HAVING rows", () => {
  it.each([
    ["no column chosen", { conditionColumn: "None", conditionValue: "5" }, null],
    ["a blank value", { conditionColumn: "Qty", conditionValue: "   " }, null],
    ["a value kept as typed", { conditionColumn: "Qty", conditionValue: " 5 " }, " 5 "],
    ["IS EMPTY without a value", { conditionColumn: "Qty", conditionOp: "IS EMPTY" }, ""],
    ["IS NOT EMPTY drops a typed value", { conditionColumn: "Qty", conditionOp: "IS NOT EMPTY", conditionValue: "x" }, ""],
  ] as [string, Partial<GroupState>, string | null][])("%s", (_, inputs, stored) => {
    const patch = addCondition(state({ conditionJoin: "OR", ...inputs }), "c1");
    if (stored === null) {
      expect(patch).toEqual({});
      return;
    }
    expect(patch.conditions).toEqual([
      { id: "c1", column: "Qty", op: inputs.conditionOp ?? "=", value: stored, join: "OR" },
    ]);
    // The value input empties; join, column and operator stay.
    expect(patch).toEqual({ conditions: patch.conditions, conditionValue: "" });
  });

  it("HAVING rows carry no join", () => {
    const patch = addHaving(state({ havingColumn: "Price Sum", havingValue: "100" }), "h1");
    expect(patch.having).toEqual([{ id: "h1", column: "Price Sum", op: ">", value: "100" }]);
    expect(addHaving(state({ havingValue: "100" }), "h2")).toEqual({});
  });
});

describe("adding a group-by column", () => {
  const results = [
    { id: "r1", agg: "Sum", column: "Region", name: "Region Sum" },
    { id: "r2", agg: "Sum", column: "Price", name: "Price Sum" },
  ];

  it("drops the results over the new column and clears a result choice naming it", () => {
    const before = state({
      groupByChoice: "Region",
      resultCols: results,
      resultColumn: "Region",
      resultAgg: "Sum",
      resultName: "Region Sum",
    });
    const { patch, exists } = addGroupBy(before);
    expect(exists).toBe(false);
    expect(patch).toEqual({ groupBy: ["Region"], resultCols: [results[1]], resultColumn: "None", resultName: "" });
  });

  it("keeps the result choice when it names another column", () => {
    const { patch } = addGroupBy(state({ groupByChoice: "Region", resultColumn: "Price", resultName: "x" }));
    expect(patch).toEqual({ groupBy: ["Region"], resultCols: [] });
  });

  it.each([
    ["None", [], { patch: {}, exists: false }],
    ["Region", ["Region"], { patch: {}, exists: true }],
  ])("%j with %j changes nothing", (choice, groupBy, outcome) => {
    expect(addGroupBy(state({ groupByChoice: choice, groupBy }))).toEqual(outcome);
  });
});

describe("adding pivot, result and order rows", () => {
  it("adds a pivot column once and puts the choice back", () => {
    expect(addPivot(state({ pivotChoice: "Year" }))).toEqual({ pivotColumns: ["Year"], pivotChoice: "None" });
    expect(addPivot(state({ pivotChoice: "Year", pivotColumns: ["Year"] }))).toEqual({});
    expect(addPivot(state())).toEqual({});
  });

  it("offers as pivot only the columns in neither list", () => {
    expect(pivotChoices(["a", "b", "c", "d"], state({ groupBy: ["a"], pivotColumns: ["c"] }))).toEqual(["b", "d"]);
  });

  it("adds a result under its default name once, and again under another name", () => {
    let s = state({ resultAgg: "Sum", resultColumn: "Price", resultName: "  " });
    s = { ...s, ...addResult(s, "r1") };
    expect(s.resultCols).toEqual([{ id: "r1", agg: "Sum", column: "Price", name: "Price Sum" }]);
    expect(addResult({ ...s, resultName: "Price Sum" }, "r2")).toEqual({});
    s = { ...s, ...addResult({ ...s, resultName: " Total " }, "r3") };
    expect(s.resultCols.map((row) => row.name)).toEqual(["Price Sum", "Total"]);
    expect(addResult(state({ resultAgg: "None", resultColumn: "Price" }), "r4")).toEqual({});
    expect(addResult(state({ resultAgg: "Sum", resultColumn: "None" }), "r5")).toEqual({});
  });

  it("adds an ordering once per column and direction", () => {
    const s = state({ orderColumn: "Total", orderDirection: "DESC", orderBy: [{ id: "o1", column: "Total", direction: "ASC" }] });
    expect(addOrderBy(s, "o2").orderBy).toEqual([...s.orderBy, { id: "o2", column: "Total", direction: "DESC" }]);
    expect(addOrderBy({ ...s, orderDirection: "ASC" }, "o3")).toEqual({});
    expect(addOrderBy({ ...s, orderColumn: "None" }, "o4")).toEqual({});
  });

  it("offers HAVING and ORDER BY the group columns, then the result names", () => {
    const s = state({
      groupBy: ["Region", "Year"],
      resultCols: [
        { id: "r1", agg: "Sum", column: "Price", name: "Price Sum" },
        { id: "r2", agg: "Count", column: "Id", name: "" },
      ],
    });
    expect(groupedNameChoices(s)).toEqual(["Region", "Year", "Price Sum", "Id Count"]);
  });
});

describe("removing a result", () => {
  const s = state({
    resultCols: [
      { id: "r1", agg: "Sum", column: "Price", name: "Price Sum" },
      { id: "r2", agg: "Count", column: "Price", name: "n" },
    ],
    orderBy: [
      { id: "o1", column: "Price Sum", direction: "ASC" },
      { id: "o2", column: "Region", direction: "ASC" },
      { id: "o3", column: "Price Sum", direction: "DESC" },
    ],
    orderColumn: "Price Sum",
  });

  it("drops the orderings on its name and the order choice naming it", () => {
    expect(removeResult(s, "r1")).toEqual({
      resultCols: [s.resultCols[1]],
      orderBy: [s.orderBy[1]],
      orderColumn: "None",
    });
  });

  it("leaves other orderings and choices alone", () => {
    expect(removeResult(s, "r2")).toEqual({ resultCols: [s.resultCols[0]], orderBy: s.orderBy });
    expect(removeResult(s, "missing")).toEqual({});
  });
});

describe("the requests built from the lists", () => {
  const lists = state({
    groupBy: ["Region"],
    resultCols: [{ id: "r1", agg: "Sum", column: "Price", name: "Price Sum" }],
    conditions: [{ id: "c1", column: "Qty", op: ">", value: "2", join: "AND" }],
    having: [{ id: "h1", column: "Price Sum", op: ">", value: "10" }],
    orderBy: [{ id: "o1", column: "Price Sum", direction: "DESC" }],
  });

  it("apply sends every list with its ids, pivot columns only when there are some", () => {
    const request = applyRequest(lists);
    expect(Object.keys(request)).toEqual(["apply_sql_builder", "group_by", "result_cols", "conditions", "having", "order_by"]);
    expect(request).toMatchObject({ apply_sql_builder: true, order_by: [{ id: "o1", column: "Price Sum", direction: "DESC" }] });
    expect(applyRequest({ ...lists, pivotColumns: ["Year"] }).pivot_columns).toEqual(["Year"]);
  });

  it("save writes the lists, the named new columns and the sheet, in file order", () => {
    const newColumns = [{ column: "Flag", value: "1" }, { column: "  ", value: "x" }];
    const request = saveRequest({ ...lists, pivotColumns: ["Year"] }, "q1", newColumns, "Sheet2");
    expect(request.save_group_set).toBe(true);
    expect(request.file_name).toBe("q1");
    const settings = request.group_settings as Record<string, unknown>;
    expect(Object.keys(settings)).toEqual([
      "group_by",
      "result_cols",
      "conditions",
      "having",
      "order_by",
      "pivot_columns",
      "new_cols",
      "sheet_name",
    ]);
    expect(settings.new_cols).toEqual([{ column: "Flag", value: "1" }]);
  });

  it("save without a name or a sheet", () => {
    const request = saveRequest(state({ conditions: lists.conditions }), "", [], "");
    expect(request.file_name).toBe("my_group");
    expect(request.group_settings).toEqual({
      group_by: [],
      result_cols: [],
      conditions: lists.conditions,
      having: [],
      order_by: [],
      new_cols: [],
    });
  });

  it.each([
    ["/home/u/.local/share/Sorvel/groups/my_group_1.json", "my_group_1.json"],
    ["C:\\Users\\u\\Sorvel\\groups\\q.json", "q.json"],
    ["", "group.json"],
    [undefined, "group.json"],
  ])("the saved file of %j is %j", (path, name) => {
    expect(savedSetFileName(path)).toBe(name);
  });
});

describe("texts of rows", () => {
  const en = (key: string) => lookup("en", key);

  // The aggregation and "as" read in the page's language; the name stays as it is sent.
  it.each([
    ["en", { agg: "Sum", name: "" }, 'Sum Price as "Price Sum"'],
    ["ko", { agg: "Sum", name: "" }, '합계 Price 별칭 "Price Sum"'],
    ["ja", { agg: "Distinct Count", name: "Kinds" }, '重複なし件数 Price 別名 "Kinds"'],
    ["ko", { agg: "Median", name: "" }, 'Median Price 별칭 "Price Median"'],
  ])("in %s the result %j reads %j", (language, row, text) => {
    expect(resultText({ id: "r", column: "Price", ...row }, (key) => lookup(language, key))).toBe(text);
  });

  it.each([
    [{ column: "c", value: "7" }, "7"],
    [{ column: "c", value: "None", filter_terms: { populate_cols: ["a", "b"] } }, "From columns: [a][b]"],
    [
      {
        column: "c",
        value: "None",
        filter_terms: { from_col: "Qty", filter_name: "> greater than", filter_value: "5", true_value: "big", false_value: "small" },
      },
      "If [Qty] > greater than: [5] then [big] else [small]",
    ],
    [{ column: "c", value: "" }, "N/A"],
  ])("a new column %j reads %j", (record, text) => {
    expect(newColumnText(record, en)).toBe(text);
  });
});

it("a reset keeps only the group-by choice", () => {
  const busy = state({ groupBy: ["a"], groupByChoice: "a", saveMode: true, setName: "x", havingOp: "=" });
  expect(resetGroupState(busy)).toEqual({ ...initialGroupState(), groupByChoice: "a" });
});
