import { beforeEach, describe, expect, it } from "vitest";
import { createBackendClient, type BackendClient, type Outcome } from "../../../../lib/backend";
import type { SavedSetEntry } from "../../../../lib/savedSets";
import { usePopulateColumnsStore } from "../../../../stores/PopulateColumnsStore";
import { useSelectedColumnsStore } from "../../../../stores/SelectedColumnsStore";
import { kHeaderRowPauseMs } from "../sessionSlice";
import { newPage, shown } from "../testPage";
import { bindPageActions, type PageActions } from "./pageActions";

type Answer = (...args: unknown[]) => Outcome<unknown>;

const ok = (reply: Record<string, unknown> = {}): Outcome<unknown> => ({ kind: "ok", reply: { status: "ok", ...reply } });
const failed = (message: string): Outcome<unknown> => ({ kind: "failed", message, reply: { status: "500", message } });
const data = (columns: string[], rows: number) => ({
  stats: [rows, columns.length],
  data_preview: { columns, rows: Array.from({ length: rows }, (_, index) => Object.fromEntries(columns.map((c) => [c, index]))) },
});
const loaded = (columns: string[], sheet = "") =>
  ok({ columns, ...data(columns, 3), sheet_names: sheet ? ["S1", "S2"] : null, active_sheet: sheet });

// A client that answers each request by `answers` (an unlisted one fails) and records the calls
// in order, as [request name, ...arguments].
function fakeClient(answers: Record<string, Answer>) {
  const calls: unknown[][] = [];
  const requests = Object.keys(createBackendClient(async () => ""));
  const client = Object.fromEntries(
    requests.map((name) => [
      name,
      async (...args: unknown[]) => {
        calls.push([name, ...args]);
        return answers[name]?.(...args) ?? failed(`unexpected ${name}`);
      },
    ]),
  ) as unknown as BackendClient;
  return { client, calls };
}

// A page whose actions use `answers`, with /d/in.xlsx loaded on sheet S1 (columns a, b).
async function loadedPage(answers: Record<string, Answer>) {
  let opened = false;
  const { client, calls } = fakeClient({
    ...answers,
    masterFile: (...args) => (opened && answers.masterFile ? answers.masterFile(...args) : loaded(["a", "b"], "S1")),
  });
  const page = newPage(client);
  const actions: PageActions = bindPageActions(page);
  await actions.loadMasterFile("/d/in.xlsx");
  opened = true;
  calls.length = 0;
  return { page, actions, calls };
}

const set = (name: string, content: unknown): SavedSetEntry => ({ name, created_at: 0, data: content });

beforeEach(() => useSelectedColumnsStore.setState({ selectedCols: [] }));

describe("page actions against a fake client", () => {
  it("a load fills the page; a failed one leaves it and says why", async () => {
    const { page, actions } = await loadedPage({ masterFile: () => failed("Sheet not found: S9") });
    expect(page.getState()).toMatchObject({ masterPath: "/d/in.xlsx", columns: ["a", "b"], activeSheet: "S1", stats: [3, 2] });
    expect(await actions.loadMasterFile("/d/in.xlsx", "S9")).toBe(false);
    expect(page.getState()).toMatchObject({ masterPath: "/d/in.xlsx", columns: ["a", "b"], activeSheet: "S1" });
    expect(shown(page).statusText).toBe("Cannot open in.xlsx: Sheet not found: S9");
  });

  it("a sheet that fails goes back to the sheet held; one that loads is shown", async () => {
    let fail = true;
    const { page, actions } = await loadedPage({
      masterFile: (_path, sheet) => (sheet === "S2" && fail ? failed("Cannot read sheet") : loaded(["c"], String(sheet ?? "S1"))),
    });
    await actions.chooseSheet("S2");
    expect(page.getState()).toMatchObject({ activeSheet: "S1", columns: ["a", "b"] });
    fail = false;
    await actions.chooseSheet("S2");
    expect(page.getState()).toMatchObject({ activeSheet: "S2", columns: ["c"] });
  });

  it("Reset empties the page's view of the file whatever the status", async () => {
    const { page, actions } = await loadedPage({ resetMaster: () => failed("No master file loaded") });
    page.getState().setGroupInputs({ groupByChoice: "a" });
    await actions.resetPage();
    expect(page.getState()).toMatchObject({ masterPath: null, columns: [], stats: null, lastPreview: null, activeSheet: "" });
    expect(page.getState().group.groupByChoice).toBe("None");
  });

  it("a query shows its result, or its refusal as sent", async () => {
    let answer = ok(data(["a", "n"], 2));
    const { page, actions, calls } = await loadedPage({ applyQuery: () => answer });
    await actions.applyQuery();
    expect(calls[0][0]).toBe("applyQuery");
    expect(shown(page)).toMatchObject({ stats: [2, 2], statusText: "Grouping applied" });
    answer = failed("Group column not found: z");
    await actions.applyQuery();
    expect(shown(page)).toMatchObject({ stats: [2, 2], statusText: "Group column not found: z" });
  });

  it.each<[string, Record<string, Answer>, string[]]>([
    ["runs every step in order", { addNewColumn: () => ok({ all_cols: ["a", "b", "k"] }), applyQuery: () => ok(data(["a"], 1)) }, [
      "masterFile",
      "addNewColumn",
      "addNewColumn",
      "applyQuery",
    ]],
    ["stops at the first created column that fails", { addNewColumn: () => failed("Column exists: k") }, ["masterFile", "addNewColumn"]],
    ["stops when the sheet cannot be loaded", { masterFile: () => failed("Sheet not found: S2") }, ["masterFile"]],
  ])("Edit Group %s", async (_, answers, requests) => {
    const { page, actions, calls } = await loadedPage(answers);
    const group = set("/s/groups/g.json", {
      sheet_name: "S2",
      group_by: ["a"],
      new_cols: [{ column: "k", value: "1" }, { column: "m", value: "2" }],
    });
    await actions.replayGroupSet(group);
    expect(calls.map(([name]) => name)).toEqual(requests);
    if (requests.length === 4) expect(shown(page)).toMatchObject({ activeTab: "group", statusText: "Loaded group: g" });
  });

  it("Edit Filters sends the header row, the selection and the filters, in order", async () => {
    const { page, actions, calls } = await loadedPage({
      headerRow: () => ok({ columns: ["a", "b"], ...data(["a", "b"], 3) }),
      selectedColumns: () => ok(data(["a"], 3)),
      applyFilterSet: () => ok(data(["a"], 1)),
      columnInfo: () => ok({ info: null }),
    });
    const filters = set("/s/filters/f.json", {
      header_row: 1,
      sel_cols: ["a"],
      filter_sets: [{ id: "1", column: "a", name: "is in", value: "0", sort: "None" }],
    });
    page.setState({ filterSets: [filters] });
    await actions.replayFilterSet(filters);
    expect(calls.map(([name]) => name).filter((name) => name !== "columnInfo")).toEqual([
      "headerRow",
      "selectedColumns",
      "applyFilterSet",
    ]);
    expect(calls[0]).toEqual(["headerRow", 1]);
    expect(shown(page)).toMatchObject({ headerRow: 1, stats: [1, 1], statusText: "Filters applied" });
  });

  it("a quick save shows the table the back end holds after it", async () => {
    const { page, actions, calls } = await loadedPage({
      quickApplySave: () => ok({ saved_path: "/d/in_flt.csv" }),
      previewSlice: () => ok({ data_preview: { columns: ["a", "n"], rows: [{ a: 1, n: 2 }], start: 0, total: 1 } }),
    });
    page.setState({ filterSets: [set("/s/filters/f.json", { sheet_name: "S2", header_row: 0 })] });
    await actions.quickApplySave();
    expect(calls[0]).toEqual(["quickApplySave", "/s/filters/f.json", "in_flt.xlsx", "/d/in.xlsx"]);
    expect(shown(page)).toMatchObject({
      columns: ["a", "n"],
      stats: [1, 2],
      activeSheet: "S2",
      statusText: "File saved as: in_flt.csv",
      lastPreview: { columns: ["a", "n"], rows: [{ a: 1, n: 2 }] },
    });
  });

  it("a quick save with a wide result keeps the column count the back end gives", async () => {
    const first = Array.from({ length: 100 }, (_, i) => `c${i + 1}`);
    const { page, actions } = await loadedPage({
      quickApplySave: () => ok({ saved_path: "/d/in_flt.csv" }),
      previewSlice: () =>
        ok({ data_preview: { columns: first, rows: [{ c1: 1 }], start: 0, total: 1, column_start: 0, column_count: 1500 } }),
    });
    page.setState({ filterSets: [set("/s/filters/f.json", { header_row: 0 })] });
    await actions.quickApplySave();
    expect(shown(page)).toMatchObject({ columns: first, stats: [1, 1500] });
    expect(page.getState().columnCount).toBe(1500);
    expect(page.getState().lastPreview).toMatchObject({ column_start: 0, column_count: 1500 });
  });

  it("the selection panel's Reset empties the selection, the filter row and the new columns, then sends the header row again", async () => {
    const { page, actions, calls } = await loadedPage({ headerRow: () => ok({ columns: ["a", "b"], ...data(["a", "b"], 3) }) });
    useSelectedColumnsStore.setState({ selectedCols: ["a"] });
    usePopulateColumnsStore.setState({ selected_popcols: ["b"] });
    page.setState({ filterColumn: "a", filterValue: "1", newColumnRecords: [{ column: "k", value: "1" }] });
    actions.resetSelectionPanel();
    expect(shown(page)).toMatchObject({
      statusText: "Selected columns reset",
      stats: null,
      lastPreview: null,
      filterColumn: "None",
      filterValue: "",
      newColumnRecords: [],
    });
    expect(useSelectedColumnsStore.getState().selectedCols).toEqual([]);
    expect(usePopulateColumnsStore.getState().selected_popcols).toEqual([]);
    expect(calls).toEqual([]);
    await new Promise((resolve) => setTimeout(resolve, kHeaderRowPauseMs + 50));
    expect(calls).toEqual([["headerRow", 0]]);
    expect(page.getState()).toMatchObject({ stats: [3, 2], columns: ["a", "b"] });
  });

  it("the filter section's Reset empties the list and leaves save mode, then shows the selection unfiltered", async () => {
    const { page, actions, calls } = await loadedPage({ selectedColumns: (names) => ok(data(names as string[], 3)) });
    useSelectedColumnsStore.setState({ selectedCols: ["b"] });
    page.getState().setFilterItems([{ id: "1", column: "b", name: "is in", value: "x", sort: "None" }]);
    page.getState().setFilterSaveMode(true);
    await actions.resetFilterSection();
    expect(calls).toEqual([["selectedColumns", ["b"]]]);
    expect(shown(page)).toMatchObject({ filterItems: [], filterSaveMode: false, stats: [3, 1], statusText: "Applied 1 columns" });
  });
});
