import { describe, expect, it } from "vitest";
import { lookup } from "../i18n";
import { parseCharExtract } from "./charExtract";
import { filterDescription, hasSameItem, savedSetToast } from "./filterItems";
import { noteText } from "./notes";
import {
  columnWasAdded,
  newColumnRequest,
  newColumnSummary,
  selectionWith,
  withRecord,
  type NewColumn,
} from "./newColumns";
import { filterValuePlaceholder, newColumnValuePlaceholder, operatorOptions } from "./operators";

const en = (key: string) => lookup("en", key);

describe("operatorOptions", () => {
  it("groups the names in each group's order and puts unknown names under Other", () => {
    const list = ["zap", "is in", "math", "= equals", "replace", "delete empty cells", "convert", "not in"];
    expect(operatorOptions(list)).toEqual([
      { label: "Clean", names: ["delete empty cells"] },
      { label: "Modify", names: ["replace", "math"] },
      { label: "List", names: ["is in", "not in"] },
      { label: "Compare", names: ["= equals"] },
      { label: "Other", names: ["zap", "convert"] },
    ]);
  });

  it("leaves out excluded names and the groups they empty", () => {
    expect(operatorOptions(["replace", "starts with"], ["replace"])).toEqual([
      { label: "Position", names: ["starts with"] },
    ]);
    expect(operatorOptions([])).toEqual([]);
  });
});

describe("value placeholders", () => {
  it.each([
    ["replace", "object", "old : new, old : new, (case-insensitive)"],
    ["only contains", "object", "Value (case-insensitive)"],
    ["char extract", "object", "first : 5 | last : 3"],
    ["math", "float64", "e.g., *2, /4, +3, -5, mod 2, round(2), sqrt"],
    ["is in", "object", "Value, Value, ..."],
    ["> greater than", "datetime64[ns]", "yyyy-mm-dd"],
    ["delete empty cells", "object", ""],
    ["delete duplicates", "datetime64[ns]", ""],
  ])("filters tab: %j on %j shows %j", (operator, dtype, placeholder) => {
    expect(filterValuePlaceholder(operator, dtype, en)).toBe(placeholder);
  });

  it.each([
    ["is in", "is in"],
    ["math", "e.g., *2, /4, +3, -5, mod 2, round(2), sqrt"],
    ["is exactly", "Value (case-insensitive)"],
    ["delete non-empty cells", ""],
  ])("new column: %j shows %j", (operator, placeholder) => {
    expect(newColumnValuePlaceholder(operator, en)).toBe(placeholder);
  });
});

describe("parseCharExtract", () => {
  it.each([
    ["Last : 3", { isValid: true, keyword: "last", number: "3" }],
    ["  first:5 ", { isValid: true, keyword: "first", number: "5" }],
    ["처음:4", { isValid: true, keyword: "first", number: "4" }],
    ["마지막 : 12", { isValid: true, keyword: "last", number: "12" }],
    ["오른쪽:2", { isValid: true, keyword: "right", number: "2" }],
    ["", { isValid: false, errorKey: "message.EnterValue" }],
    ["   ", { isValid: false, errorKey: "message.EnterValue" }],
    ["first", { isValid: false, errorKey: "message.CharacterExtractInvalid" }],
    ["first:2:3", { isValid: false, errorKey: "message.CharacterExtractInvalid" }],
    [":3", { isValid: false, errorKey: "message.CharacterExtractInvalid" }],
    ["first:", { isValid: false, errorKey: "message.CharacterExtractInvalid" }],
    ["middle:2", { isValid: false, errorKey: "message.CharacterExtractInvalid", keyword: "middle" }],
    ["first:-1", { isValid: false, errorKey: "message.CharacterExtractInvalid", keyword: "first", number: "-1" }],
    ["first:1.5", { isValid: false, errorKey: "message.CharacterExtractInvalid", keyword: "first", number: "1.5" }],
  ])("%j gives %j", (text, result) => {
    expect(parseCharExtract(text)).toEqual(result);
  });

  it("has a real text for every error key in every language", () => {
    for (const language of ["en", "ko", "ja"]) {
      for (const key of ["message.EnterValue", "message.CharacterExtractInvalid"]) {
        expect(lookup(language, key)).not.toBe(key);
      }
    }
  });
});

describe("filter list rows", () => {
  const item = { id: "1", column: "city", name: "is in", value: "Seoul, Lima", sort: "None" };

  it.each([
    [item, "is in : [Seoul, Lima]"],
    [{ ...item, name: "delete duplicates", value: "", sort: "DSC" }, "delete duplicates, keep first : [] | Sort: DSC"],
    [{ ...item, name: "", value: "", sort: "ASC" }, " | Sort: ASC"],
    [{ ...item, name: "None", value: "", sort: "ASC" }, "None : [] | Sort: ASC"],
  ])("%j reads %j", (row, text) => {
    expect(filterDescription(row, en)).toBe(text);
  });

  it("finds a duplicate only when column, operator, value and sort all match", () => {
    const list = [item];
    expect(hasSameItem(list, { column: "city", name: "is in", value: "Seoul, Lima", sort: "None" })).toBe(true);
    expect(hasSameItem(list, { column: "city", name: "is in", value: "Seoul, Lima", sort: "ASC" })).toBe(false);
    expect(hasSameItem(list, { column: "name", name: "is in", value: "Seoul, Lima", sort: "None" })).toBe(false);
    expect(hasSameItem(list, { column: "city", name: "is in", value: "Seoul,Lima", sort: "None" })).toBe(false);
  });

  it("builds the saved-set toast from the reply's message", () => {
    const ko = (key: string) => lookup("ko", key);
    expect(noteText(savedSetToast("Filters are saved: my_filter_1.json"), ko)).toBe(
      `${lookup("ko", "message.Filters are saved")} :  my_filter_1.json`,
    );
  });
});

describe("new columns", () => {
  const constant: NewColumn = { column: "Region", value: "EU" };
  const joined: NewColumn = {
    column: "Full",
    value: "None",
    filter_terms: {
      from_col: "from_columns", filter_name: "", filter_value: "", true_value: "", false_value: "",
      populate_cols: ["First", "Last"], col_seperator: " ",
    },
  };
  const conditional: NewColumn = {
    column: "Band",
    value: "None",
    filter_terms: { from_col: "id", filter_name: "is in", filter_value: "1, 2, 3", true_value: "Q1", false_value: "Other" },
  };

  it("sends only the terms a record has", () => {
    expect(newColumnRequest(constant)).toEqual({ adding_new_column_one: "Region", new_column_value: "EU", filter_terms: {} });
    expect(newColumnRequest(conditional)).toEqual({
      adding_new_column_one: "Band",
      new_column_value: "None",
      filter_terms: conditional.filter_terms,
    });
  });

  it("keeps one record per name and ends the selection with the new column", () => {
    expect(withRecord([constant], { column: "Region", value: "US" })).toEqual([constant]);
    expect(withRecord([constant], joined)).toEqual([constant, joined]);
    expect(selectionWith(["A", "B"], "Full")).toEqual(["A", "B", "Full"]);
    expect(selectionWith(["A", "Full"], "Full")).toEqual(["A", "Full"]);
  });

  it("tells an added column from an operator that added none", () => {
    expect(columnWasAdded(["id", "Band"], "Band")).toBe(true);
    expect(columnWasAdded(["id"], "Band")).toBe(false);
  });

  it("lists selected columns first and mutes the others", () => {
    const lines = newColumnSummary([constant, joined, conditional, { column: "Skip", value: "None" }], ["Band", "Full"], en);
    expect(lines).toEqual([
      { column: "Full", muted: false, text: ": from columns : [First] [Last]" },
      {
        column: "Band",
        muted: false,
        text: ": If [ id ] is in : [ 1, 2, 3 ] then [ Q1 ]",
        elseText: "else [ Other] ",
      },
      { column: "Region", muted: true, text: ": EU" },
    ]);
  });
});
