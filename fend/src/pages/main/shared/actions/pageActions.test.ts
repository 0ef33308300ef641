import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createBackendClient, type BackendClient, type Outcome } from "../../../../lib/backend";
import type { SavedSetEntry } from "../../../../lib/savedSets";
import { usePopulateColumnsStore } from "../../../../stores/PopulateColumnsStore";
import { useSelectedColumnsStore } from "../../../../stores/SelectedColumnsStore";
import { kHeaderRowPauseMs } from "../sessionSlice";
import { installMockPageApi, removeMockPageApi } from "../../../../test/mockPageApi";
import { fakeBackend, newPage, preview, shown } from "../testPage";
import { bindPageActions, type PageActions } from "./pageActions";

type Answer = (...args: unknown[]) => Outcome<unknown> | Promise<Outcome<unknown>>;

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

  // The column list names the working table (the file's columns and the set's created ones), which
  // the next filter or query runs on; the counts and the preview show the result, which Save writes.
  it("a quick save shows the back end's working columns and its result", async () => {
    const { page, actions, calls } = await loadedPage({
      quickApplySave: () => ok({ saved_path: "/d/in_flt.csv" }),
      columnNames: () => ok({ names: ["a", "b", "k"], start: 0, total: 3 }),
      previewSlice: () => ok({ data_preview: { columns: ["a", "n"], rows: [{ a: 1, n: 2 }], start: 0, total: 1 } }),
    });
    page.setState({ filterSets: [set("/s/filters/f.json", { sheet_name: "S2", header_row: 0 })] });
    await actions.quickApplySave();
    expect(calls[0]).toEqual(["quickApplySave", "/s/filters/f.json", "in_flt.xlsx", "/d/in.xlsx"]);
    expect(shown(page)).toMatchObject({
      columns: ["a", "b", "k"],
      stats: [1, 2],
      activeSheet: "S2",
      statusText: "File saved as: in_flt.csv",
      lastPreview: { columns: ["a", "n"], rows: [{ a: 1, n: 2 }] },
    });
  });

  it("a quick save on a wide table keeps the counts the back end gives for each table", async () => {
    const first = Array.from({ length: 100 }, (_, i) => `c${i + 1}`);
    const working = Array.from({ length: 1000 }, (_, i) => `w${i + 1}`);
    const { page, actions } = await loadedPage({
      quickApplySave: () => ok({ saved_path: "/d/in_flt.csv" }),
      columnNames: () => ok({ names: working, start: 0, total: 1600 }),
      previewSlice: () =>
        ok({ data_preview: { columns: first, rows: [{ c1: 1 }], start: 0, total: 1, column_start: 0, column_count: 1500 } }),
    });
    page.setState({ filterSets: [set("/s/filters/f.json", { header_row: 0 })] });
    await actions.quickApplySave();
    expect(shown(page)).toMatchObject({ columns: working, stats: [1, 1500] });
    expect(page.getState().columnCount).toBe(1600);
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

// An answer that comes when the test says.
function later() {
  let answer: (outcome: Outcome<unknown>) => void = () => {};
  const outcome = new Promise<Outcome<unknown>>((resolve) => (answer = resolve));
  return { outcome, answer };
}

describe("one run at a time of what may take seconds", () => {
  const filterRow = { id: "1", column: "a", name: "is in", value: "1", sort: "None" };
  it.each<[string, string, (actions: PageActions) => Promise<void>, Outcome<unknown>, string, string]>([
    ["Save", "saveCurrentFile", (actions) => actions.saveCurrentResult(), ok({ saved_path: "/d/in_flt.xlsx" }), "Saving…", "저장하는 중…"],
    ["the quick Save", "quickApplySave", (actions) => actions.quickApplySave(), failed("Columns does not match!"), "Saving…", "保存しています…"],
    ["the Group tab's Apply", "applyQuery", (actions) => actions.applyQuery(), ok(data(["a"], 1)), "Working…", "처리하는 중…"],
    ["the filters' Apply", "applyFilterSet", (actions) => actions.applyFilterList([filterRow]), failed("Bad filter"), "Working…", "処理しています…"],
  ])("%s: pressed again while it runs, sends nothing; the status line says it runs", async (_, request, press, outcome, english, translated) => {
    const pending = later();
    const { page, actions, calls } = await loadedPage({ [request]: () => pending.outcome, columnInfo: () => failed("none") });
    page.setState({ filterSets: [set("/s/filters/f.json", {})] });
    const first = press(actions);
    await press(actions);
    await press(actions);
    expect(calls.filter(([name]) => name === request)).toHaveLength(1);
    expect(shown(page).statusText).toBe(english);
    const language = translated === "저장하는 중…" || translated === "처리하는 중…" ? "ko" : "ja";
    expect(shown(page, language).statusText).toBe(translated);
    pending.answer(outcome);
    await first;
    expect(page.getState().busy).toEqual({});
    expect(shown(page).statusText).not.toBe(english);
    void press(actions);
    expect(calls.filter(([name]) => name === request)).toHaveLength(2);
  });

  it("a press that sends nothing leaves the status line as it was", async () => {
    const { page, actions, calls } = await loadedPage({});
    page.getState().setStatus("before");
    page.setState({ lastPreview: null });
    await actions.saveCurrentResult();
    expect(shown(page).statusText).toBe("No data available to save");
    page.getState().setStatus("before");
    await actions.applyFilterList([]);
    expect(shown(page).statusText).toBe("No filters to apply");
    page.getState().setStatus("before");
    page.setState({ masterPath: null });
    await actions.applyFilterList([filterRow]);
    expect(shown(page).statusText).toBe("before");
    expect(calls).toEqual([]);
  });
});

describe("a reply the page cannot read", () => {
  // The console gets each such reply; the test needs it not.
  beforeEach(() => void vi.spyOn(console, "error").mockImplementation(() => {}));
  afterEach(() => vi.restoreAllMocks());
  const cut: Outcome<unknown> = { kind: "unreadable", error: new SyntaxError("Unexpected end of JSON input") };
  const peek = (columns: string[], total: number) =>
    ok({ data_preview: { columns, rows: [Object.fromEntries(columns.map((c) => [c, 1]))], start: 0, total } });
  const names = (list: string[]) => ok({ names: list, start: 0, total: list.length });

  async function afterCatchUp(page: Awaited<ReturnType<typeof loadedPage>>["page"]) {
    expect(page.getState().catchingUp).not.toBeNull();
    await page.getState().catchingUp;
  }

  it("after a load, shows the back end's table as the new file's, and Save writes it under that name", async () => {
    const { page, actions, calls } = await loadedPage({
      masterFile: () => cut,
      columnNames: () => names(["z"]),
      previewSlice: () => peek(["z"], 5),
      saveCurrentFile: (_path, name) => ok({ saved_path: `/big/${name}` }),
    });
    expect(await actions.loadMasterFile("/big/wide.csv")).toBe(false);
    expect(shown(page)).toMatchObject({ toastText: "The back end's reply could not be read" });
    await afterCatchUp(page);
    expect(shown(page)).toMatchObject({
      masterPath: "/big/wide.csv",
      columns: ["z"],
      stats: [5, 1],
      sheetNames: null,
      statusText: "The back end's reply could not be read; the page shows the back end's data again",
      lastPreview: { columns: ["z"] },
    });
    await actions.saveCurrentResult();
    expect(calls.at(-1)).toEqual(["saveCurrentFile", "/big/wide.csv", "wide_flt.csv"]);
  });

  it("after a load the back end did not take, keeps the file shown", async () => {
    const { page, actions } = await loadedPage({ masterFile: () => cut, columnNames: () => names(["a", "b"]), previewSlice: () => peek(["a", "b"], 3) });
    await actions.loadMasterFile("/big/wide.csv");
    await afterCatchUp(page);
    expect(page.getState()).toMatchObject({ masterPath: "/d/in.xlsx", activeSheet: "S1", columns: ["a", "b"], stats: [3, 2] });
  });

  it.each<[string, (actions: PageActions) => Promise<unknown>]>([
    ["a selection", (actions) => actions.applySelection(["b"])],
    ["a query", (actions) => actions.applyQuery()],
    ["a quick save", (actions) => actions.quickApplySave()],
  ])("after %s, shows the back end's tables as they stand", async (_, press) => {
    const { page, actions, calls } = await loadedPage({
      selectedColumns: () => cut,
      applyQuery: () => cut,
      quickApplySave: () => cut,
      columnNames: () => names(["a", "b", "k"]),
      previewSlice: () => peek(["k"], 7),
    });
    page.setState({ filterSets: [set("/s/filters/f.json", {})] });
    await press(actions);
    await afterCatchUp(page);
    expect(calls.map(([name]) => name).slice(1)).toEqual(["columnNames", "previewSlice"]);
    expect(page.getState()).toMatchObject({ masterPath: "/d/in.xlsx", columns: ["a", "b", "k"], stats: [7, 1], lastPreview: { columns: ["k"] } });
  });

  it("when the back end's state cannot be read either, closes the file on both sides", async () => {
    const { page, actions, calls } = await loadedPage({
      masterFile: () => cut,
      columnNames: () => cut,
      resetMaster: () => ok(),
    });
    await actions.loadMasterFile("/big/wide.csv");
    await afterCatchUp(page);
    expect(calls.map(([name]) => name)).toEqual(["masterFile", "columnNames", "resetMaster"]);
    expect(shown(page)).toMatchObject({
      masterPath: null,
      columns: [],
      lastPreview: null,
      statusText: "The back end's data could not be read; the file was closed",
    });
    await actions.saveCurrentResult();
    expect(calls.at(-1)?.[0]).toBe("resetMaster");
  });

  it("when the back end holds no file, shows none", async () => {
    const { page, actions } = await loadedPage({ resetMaster: () => cut, columnNames: () => failed("No master file loaded") });
    await actions.resetPage();
    await afterCatchUp(page);
    expect(page.getState()).toMatchObject({ masterPath: null, columns: [] });
  });

  it("of a request that changes nothing, is told and nothing more is asked", async () => {
    const { page, calls } = await loadedPage({ previewSlice: () => cut });
    await page.getState().client.previewSlice("head", 50);
    expect(shown(page, "ja").toastText).toBe("バックエンドの応答を読み取れませんでした");
    expect(page.getState().catchingUp).toBeNull();
    expect(calls).toHaveLength(1);
  });
});

describe("a reply cut short on its way through the page API", () => {
  beforeEach(() => void vi.spyOn(console, "error").mockImplementation(() => {}));
  afterEach(() => {
    vi.restoreAllMocks();
    removeMockPageApi();
  });

  it("leaves the page showing the file the back end loaded, and Save writes it", async () => {
    let held = ["a", "b", "c"];
    const api = installMockPageApi(
      fakeBackend({
        master_file: (request) => {
          if (request.master_file === "/data/people.csv") return fakeBackend()(request);
          held = ["n"];
          return `{"status":"ok","columns":["n"],"stats":[40,1],"data_preview":{"columns":["n"],"rows":[{"n":1},{"n":`;
        },
        get_column_names: () => ({ status: "ok", names: held, start: 0, total: held.length }),
        get_preview_slice: (request) => ({ status: "ok", data_preview: { ...preview(held, Number(request.limit)), start: 0, total: 40 } }),
      }),
    );
    const page = newPage();
    const actions = bindPageActions(page);
    await actions.loadMasterFile("/data/people.csv");
    await actions.loadMasterFile("/data/other.csv");
    await page.getState().catchingUp;
    expect(shown(page)).toMatchObject({ masterPath: "/data/other.csv", columns: ["n"], stats: [40, 1], lastPreview: { columns: ["n"] } });
    await actions.saveCurrentResult();
    expect(api.backendRequests().at(-1)).toEqual({ save_current_file: "/data/other.csv", new_file_name: "other_flt.csv" });
  });
});
