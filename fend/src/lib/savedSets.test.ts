import { describe, expect, it } from "vitest";
import { outputFileName } from "./paths";
import { newColumnShape, type NewColumnShape } from "./savedSetContent";
import {
  kNoRename,
  nextSortOrder,
  renameCancelled,
  renameCommit,
  renameStarted,
  savedSetName,
  sortByFileName,
  visibleSavedSets,
  type SavedSetEntry,
  type SavedSetsSortOrder,
} from "./savedSets";

const entry = (name: string, created_at = 0): SavedSetEntry => ({ name, created_at, data: {} });

describe("savedSetName", () => {
  it.each([
    ["/home/u/.local/share/Sorvel/filters/sales.json", "sales"],
    ["C:\\Users\\u\\AppData\\Roaming\\Sorvel\\groups\\q3.v2.json", "q3.v2"],
    ["mixed/sep\\name.json", "name"],
    ["/f/noext", "noext"],
    ["/f/.json", ""],
    ["", ""],
  ])("%j is shown as %j", (path, name) => {
    expect(savedSetName(path)).toBe(name);
  });
});

describe("listing", () => {
  it("orders a folder by file name, not by the whole path", () => {
    const sorted = sortByFileName([entry("/z/b.json"), entry("/a/c.json"), entry("/y/a.json")]);
    expect(sorted.map((e) => e.name)).toEqual(["/y/a.json", "/z/b.json", "/a/c.json"]);
  });
});

describe("the seven orders", () => {
  // Filter sets and group sets as the page holds them (each by file name). Ties on purpose: two
  // sets named "same" and two created at 200, so an unstable sort shows.
  const filters = [entry("/f/beta.json", 300), entry("/f/same.json", 200), entry("/f/zeta.json")];
  const groups = [entry("/g/alpha.json", 100), entry("/g/same.json", 200), entry("/g/y.json", 400)];
  const shown = (order: SavedSetsSortOrder) =>
    visibleSavedSets(filters, groups, "", order).map(({ kind, entry: e }) => `${kind[0]}:${savedSetName(e.name)}`);

  it.each<[SavedSetsSortOrder, string[]]>([
    ["none", ["f:beta", "f:same", "f:zeta", "g:alpha", "g:same", "g:y"]],
    ["nameAsc", ["g:alpha", "f:beta", "f:same", "g:same", "g:y", "f:zeta"]],
    ["nameDesc", ["f:zeta", "g:y", "f:same", "g:same", "f:beta", "g:alpha"]],
    ["createdAsc", ["f:zeta", "g:alpha", "f:same", "g:same", "f:beta", "g:y"]],
    ["createdDesc", ["g:y", "f:beta", "f:same", "g:same", "g:alpha", "f:zeta"]],
    ["filtersFirst", ["f:beta", "f:same", "f:zeta", "g:alpha", "g:same", "g:y"]],
    ["groupsFirst", ["g:alpha", "g:same", "g:y", "f:beta", "f:same", "f:zeta"]],
  ])("%s", (order, expected) => {
    expect(shown(order)).toEqual(expected);
  });

  it("the button cycles through all seven from the start order and back", () => {
    const seen: SavedSetsSortOrder[] = [];
    let order: SavedSetsSortOrder = "createdDesc";
    for (let press = 0; press < 7; press++) {
      order = nextSortOrder(order);
      seen.push(order);
    }
    expect(seen).toEqual(["filtersFirst", "groupsFirst", "none", "nameAsc", "nameDesc", "createdAsc", "createdDesc"]);
  });
});

describe("search", () => {
  const filters = [entry("/d/Sales Q3.json"), entry("/d/costs.json"), entry("")];
  const groups = [entry("C:\\d\\groups\\Regions.json")];
  const names = (search: string) =>
    visibleSavedSets(filters, groups, search, "none").map(({ entry: e }) => savedSetName(e.name));

  it.each([
    ["", ["Sales Q3", "costs", "Regions"]],
    ["json", ["Sales Q3", "costs", "Regions"]],
    ["SALES", ["Sales Q3"]],
    ["q3.js", ["Sales Q3"]],
    ["regions", ["Regions"]],
    // The folder is not part of the name searched.
    ["groups", []],
    ["st", ["costs"]],
  ])("%j finds %j", (search, expected) => {
    expect(names(search)).toEqual(expected);
  });
});

describe("inline rename", () => {
  const path = "/d/filters/sales.json";

  it.each([
    ["Q3 totals", { rename_filter_file: path, new_file_name: "Q3 totals" }],
    ["  padded  ", { rename_filter_file: path, new_file_name: "padded" }],
    ["Sales", { rename_filter_file: path, new_file_name: "Sales" }],
  ])("typing %j sends %j", (text, request) => {
    expect(renameCommit({ ...renameStarted(path, "filter"), text })).toEqual({ action: "send", request });
  });

  it("a group set is renamed by its own request", () => {
    const state = { ...renameStarted("/d/groups/g.json", "group"), text: "h" };
    expect(renameCommit(state)).toEqual({
      action: "send",
      request: { rename_group_file: "/d/groups/g.json", new_file_name: "h" },
    });
  });

  it.each(["sales", "  sales ", "", "   "])("the same or an empty name (%j) cancels", (text) => {
    expect(renameCommit({ ...renameStarted(path, "filter"), text })).toEqual({ action: "cancel" });
  });

  it("starts with the shown name and no pending cancel", () => {
    expect(renameStarted(path, "filter")).toEqual({ target: { path, kind: "filter" }, text: "sales", cancelled: false });
  });

  it("Escape and then leaving the input sends nothing, and only that one commit is swallowed", () => {
    const cancelled = renameCancelled();
    expect(cancelled.target).toBeNull();
    const first = renameCommit(cancelled);
    expect(first).toEqual({ action: "none", next: kNoRename });
    if (first.action !== "none") throw new Error("unreachable");
    expect(renameCommit(first.next)).toEqual({ action: "none", next: kNoRename });
    const again = { ...renameStarted(path, "filter"), text: "new" };
    expect(renameCommit(again).action).toBe("send");
  });
});

describe("quick row output name", () => {
  it.each([
    ["", "C:\\d\\in.csv", "xlsx", "in_flt.xlsx"],
    ["", "/home/u/sales.tsv", "csv", "sales_flt.csv"],
    ["result", "/home/u/sales.tsv", "txt", "result.txt"],
    ["", "/home/u/.hidden", "csv", "file_flt.csv"],
  ])("name %j for %j as %s is %j", (typed, master, type, name) => {
    expect(outputFileName(typed, master, type)).toBe(name);
  });
});

describe("stored new-column records", () => {
  const terms = { from_col: "city", filter_name: "is in", filter_value: "1, 2", true_value: "Q1", false_value: "Other" };
  it.each<[string, Record<string, unknown>, NewColumnShape]>([
    ["a constant", { column: "c", value: "0" }, { kind: "constant", value: "0" }],
    ["a number stored as a number", { column: "c", value: 7 }, { kind: "constant", value: "7" }],
    [
      "joined columns",
      { column: "c", value: "None", filter_terms: { from_col: "from_columns", populate_cols: ["a", "b"], col_seperator: "-" } },
      { kind: "joined", columns: ["a", "b"], separator: "-" },
    ],
    ["a condition", { column: "c", value: "None", filter_terms: terms }, { kind: "conditional", terms }],
    ["the value None without terms", { column: "c", value: "None" }, { kind: "none" }],
    ["terms that are not an object", { column: "c", filter_terms: ["x"] }, { kind: "none" }],
  ])("%s", (_, record, shape) => {
    expect(newColumnShape(record)).toEqual(shape);
  });
});
