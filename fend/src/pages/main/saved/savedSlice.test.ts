import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installMockPageApi, removeMockPageApi, type MockPageApi } from "../../../test/mockPageApi";
import { usePopulateColumnsStore } from "../../../stores/PopulateColumnsStore";
import { useSelectedColumnsStore } from "../../../stores/SelectedColumnsStore";
import type { SavedSetEntry } from "../../../lib/savedSets";
import { actionsOf, fakeBackend, newPage, preview, type Request, shown } from "../shared/testPage";

let api: MockPageApi;

const filterSet = (name: string, data: unknown = {}): SavedSetEntry => ({ name: `/sets/filters/${name}.json`, created_at: 1, data });
const groupSet = (name: string, data: unknown = { group_by: ["a"] }): SavedSetEntry => ({
  name: `/sets/groups/${name}.json`,
  created_at: 1,
  data,
});

// A back end whose two folders hold `filters` and `groups` (a deletion takes the set out), whose
// current table after a quick save has `total` rows of the columns k and v while its working
// table has the columns a, b, c and k, and which answers the rest as fakeBackend does.
function setsBackend(filters: SavedSetEntry[], groups: SavedSetEntry[], total = 30, overrides: Record<string, (request: Request) => unknown> = {}) {
  const folders = { filters: [...filters], groups: [...groups] };
  const slice = (request: Request) => {
    const limit = Number(request.limit);
    const count = Math.min(limit, total);
    const start = request.mode === "tail" ? total - count : 0;
    const rows = Array.from({ length: count }, (_, index) => ({ k: start + index + 1, v: "x" }));
    return { status: "ok", data_preview: { columns: ["k", "v"], rows, start, total } };
  };
  return fakeBackend({
    saved_file_list: () => ({ status: "ok", files: folders.filters }),
    saved_group_list: () => ({ status: "ok", files: folders.groups }),
    delete_filter_file: (request) => {
      folders.filters = folders.filters.filter((entry) => entry.name !== request.delete_filter_file);
      return { status: "ok", message: "Deleted successfully" };
    },
    delete_group_file: (request) => {
      folders.groups = folders.groups.filter((entry) => entry.name !== request.delete_group_file);
      return { status: "ok", message: "Deleted successfully" };
    },
    rename_filter_file: (request) => {
      const path = `/sets/filters/${request.new_file_name}.json`;
      folders.filters = folders.filters.map((entry) => (entry.name === request.rename_filter_file ? { ...entry, name: path } : entry));
      return { status: "ok", message: "renamed successfully", file_path: path };
    },
    quick_filter_apply_save: (request) => ({ status: "ok", message: "File saved", saved_path: `/data/${request.new_file_name}` }),
    get_preview_slice: slice,
    get_column_names: () => ({ status: "ok", names: ["a", "b", "c", "k"], start: 0, total: 4 }),
    ...overrides,
  });
}

async function loadedPage(filters: SavedSetEntry[], groups: SavedSetEntry[], total?: number, overrides = {}) {
  api = installMockPageApi(setsBackend(filters, groups, total, overrides));
  const page = newPage();
  await actionsOf(page).loadMasterFile("/data/in.csv");
  return page;
}

// Opens the Saved tab and waits for both listings.
async function openSaved(page: Awaited<ReturnType<typeof loadedPage>>) {
  const listings = () => api.backendRequests().filter((request) => "saved_group_list" in request).length;
  const before = listings();
  actionsOf(page).toggleSavedTab();
  await expect.poll(listings).toBe(before + 1);
  await new Promise((resolve) => setTimeout(resolve, 0));
}

const sent = (key: string) => api.backendRequests().filter((request) => key in request);

beforeEach(() => {
  useSelectedColumnsStore.setState({ selectedCols: [] });
  usePopulateColumnsStore.setState({ availableColumns: [], selected_popcols: [] });
});

afterEach(() => removeMockPageApi());

describe("the quick row's choice", () => {
  it("survives a tab switch and is replaced, shown and used alike, when its set is deleted", async () => {
    const [a, b, g] = [filterSet("a"), filterSet("b"), groupSet("g")];
    const page = await loadedPage([a, b], [g]);
    await openSaved(page);
    expect(page.getState().chosenSet).toBe(a.name);

    page.getState().setChosenSet(b.name);
    actionsOf(page).openTab("group");
    await openSaved(page);
    expect(page.getState().chosenSet).toBe(b.name);

    await actionsOf(page).deleteSavedSet({ kind: "filter", entry: b });
    expect(page.getState().chosenSet).toBe(a.name);
    await actionsOf(page).deleteSavedSet({ kind: "filter", entry: a });
    expect(page.getState().chosenSet).toBe(g.name);
    await actionsOf(page).quickApplySave();
    expect(sent("quick_filter_apply_save").at(-1)).toMatchObject({ quick_filter_apply_save: g.name });
  });

  it("deleting a set that is not chosen keeps the choice", async () => {
    const [a, b] = [filterSet("a"), filterSet("b")];
    const page = await loadedPage([a, b], [groupSet("g")]);
    await openSaved(page);
    await actionsOf(page).deleteSavedSet({ kind: "filter", entry: b });
    expect(page.getState().chosenSet).toBe(a.name);
  });
});

describe("open entries", () => {
  it("count only the sets still listed after a rename or a deletion", async () => {
    const [a, b] = [filterSet("a"), filterSet("b")];
    const page = await loadedPage([a, b], []);
    await openSaved(page);
    page.getState().toggleSavedEntry(a.name);
    page.getState().toggleSavedEntry(b.name);

    page.getState().startRename(a.name, "filter");
    page.getState().setRenameText("c");
    await actionsOf(page).commitRename();
    expect(page.getState().expandedSets).toEqual(["/sets/filters/c.json", b.name]);

    await actionsOf(page).deleteSavedSet({ kind: "filter", entry: b });
    expect(page.getState().expandedSets).toEqual(["/sets/filters/c.json"]);
    await actionsOf(page).deleteSavedSet({ kind: "filter", entry: filterSet("c") });
    expect(page.getState().expandedSets).toEqual([]);
  });
});

describe("after a quick save the page shows the back end's tables", () => {
  it.each([
    // A table longer than twice the edge: the first and last ten rows with "..." between.
    ["a group set of 30 rows", groupSet("g", { group_by: ["k"] }), 30, 23, [1, 10, "...", 21, 30]],
    ["a filter set of 12 rows on a sheet and header row", filterSet("f", { sheet_name: "S2", header_row: 2 }), 12, 12, [1, 12]],
  ])("%s", async (_, set, total, rowsShown, edges) => {
    const page = await loadedPage(set.name.includes("/groups/") ? [] : [set], set.name.includes("/groups/") ? [set] : [], total);
    await openSaved(page);
    useSelectedColumnsStore.setState({ selectedCols: ["a"] });
    await actionsOf(page).quickApplySave();
    const state = shown(page);
    expect(state).toMatchObject({ columns: ["a", "b", "c", "k"], stats: [total, 2], statusText: "File saved as: in_flt.csv" });
    expect(state.lastPreview?.columns).toEqual(["k", "v"]);
    expect(state.lastPreview?.rows).toHaveLength(rowsShown);
    const keys = state.lastPreview!.rows.map((row) => row.k);
    expect([keys[0], ...(rowsShown > 20 ? [keys[9], keys[10], keys[13]] : []), keys.at(-1)]).toEqual(edges);
    expect(useSelectedColumnsStore.getState().selectedCols).toEqual([]);
    const data = set.data as Record<string, unknown>;
    if ("sheet_name" in data) expect(state).toMatchObject({ activeSheet: "S2", headerRow: 2 });
  });

  it("keeps the page as it was when the save fails", async () => {
    const page = await loadedPage([filterSet("f")], [], 30, {
      quick_filter_apply_save: () => ({ status: "500", message: "Columns does not match!" }),
    });
    await openSaved(page);
    await actionsOf(page).quickApplySave();
    expect(page.getState()).toMatchObject({ columns: ["a", "b", "c"], stats: [120, 3] });
    expect(sent("get_preview_slice")).toEqual([]);
  });
});

describe("replaying a set", () => {
  it("reads null items as the back end does and never sends them", async () => {
    const set = filterSet("nulls", {
      sel_cols: [null, "a"],
      filter_sets: [null, { id: "f1", column: "a", name: "is in", value: "1", sort: "None" }],
      new_cols: [null, { value: "x" }],
    });
    const page = await loadedPage([set], []);
    page.setState({ filterSets: [set] });
    await actionsOf(page).replayFilterSet(set);
    expect(sent("adding_new_column_one")).toEqual([]);
    expect(sent("selected_columns")).toEqual([{ selected_columns: ["a"] }]);
    const items = page.getState().filterItems;
    expect(items.map(({ column, name, value, sort }) => [column, name, value, sort])).toEqual([
      ["", "", "", "None"],
      ["a", "is in", "1", "None"],
    ]);
    expect(sent("apply_filter_set")).toEqual([{ apply_filter_set: items }]);
  });

  it("stops at a selection the file cannot give, names the missing columns and keeps the file's columns", async () => {
    const set = filterSet("sales", {
      header_row: 0,
      sel_cols: ["a", "tag", "zz"],
      filter_sets: [{ id: "f1", column: "a", name: "is in", value: "1", sort: "None" }],
    });
    const page = await loadedPage([set], [], 30, {
      header_row: () => ({ status: "ok", columns: ["a", "b", "c"], stats: [120, 3], data_preview: preview(["a", "b", "c"], 23) }),
      selected_columns: () => ({ status: "500", message: "Columns does not match!" }),
    });
    page.setState({ filterSets: [set] });
    await actionsOf(page).replayFilterSet(set);
    const text = "Columns does not match! Missing columns: tag, zz";
    expect(shown(page)).toMatchObject({ columns: ["a", "b", "c"], statusText: text, filterItems: [] });
    expect(shown(page).toastText.startsWith(text)).toBe(true);
    expect(useSelectedColumnsStore.getState().selectedCols).toEqual([]);
    expect(sent("apply_filter_set")).toEqual([]);
  });

  it("stops when the set's header row is refused", async () => {
    const set = filterSet("h", { header_row: 5, sel_cols: ["a"] });
    const page = await loadedPage([set], [], 30, { header_row: () => ({ status: "500", message: "Header row out of range" }) });
    page.setState({ filterSets: [set] });
    await actionsOf(page).replayFilterSet(set);
    expect(sent("selected_columns")).toEqual([]);
    expect(shown(page).toastText).toBe("Header row out of range");
  });
});
