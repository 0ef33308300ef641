import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installMockPageApi, removeMockPageApi, type MockPageApi } from "../../../test/mockPageApi";
import { useSelectedColumnsStore } from "../../../stores/SelectedColumnsStore";
import { usePopulateColumnsStore } from "../../../stores/PopulateColumnsStore";
import { resetUiSettingsStore, useUiSettingsStore } from "../../../stores/UiSettingsStore";
import { kHeaderRowPauseMs } from "./sessionSlice";
import { actionsOf, fakeBackend, newPage, preview, shown } from "./testPage";

let api: MockPageApi;

beforeEach(() => {
  useSelectedColumnsStore.setState({ selectedCols: [] });
  usePopulateColumnsStore.setState({ availableColumns: [], selected_popcols: [] });
  resetUiSettingsStore();
});

afterEach(() => {
  removeMockPageApi();
  vi.useRealTimers();
});

describe("loading a master file", () => {
  it("fills the page from the reply and remembers the folder", async () => {
    api = installMockPageApi(fakeBackend({ master_file: () => ({
      status: "ok", columns: ["a", "b"], stats: [120, 2], data_preview: preview(["a", "b"], 5),
      sheet_names: ["S1", "S2"], active_sheet: "S2",
    }) }));
    api.store.set("ui", { dark_mode: true });
    const page = newPage();
    await useUiSettingsStore.getState().loadUiSettings();
    useSelectedColumnsStore.setState({ selectedCols: ["old"] });

    expect(await actionsOf(page).loadMasterFile("/data/in.TSV")).toBe(true);

    const state = shown(page);
    expect(state).toMatchObject({
      masterPath: "/data/in.TSV", columns: ["a", "b"], stats: [120, 2], sourceRowCount: 120,
      sheetNames: ["S1", "S2"], activeSheet: "S2", statusText: "File loaded: in.TSV",
      saveType: "tsv", quickType: "tsv", headerRow: 0,
    });
    expect(useSelectedColumnsStore.getState().selectedCols).toEqual([]);
    expect(usePopulateColumnsStore.getState().availableColumns).toEqual(["a", "b"]);
    await vi.waitFor(() => expect(api.saves).toBe(2));
    expect(api.store.get("ui")).toMatchObject({ dark_mode: true, current_folder: "/data" });
    expect(api.backendRequests()).toEqual([{ master_file: "/data/in.TSV" }]);
  });

  it("keeps the previous file on screen after a failure, its columns included, and names the file", async () => {
    let fail = false;
    api = installMockPageApi(fakeBackend({
      master_file: () => (fail ? { status: "500", message: "No such file or directory" } : fakeBackend()({ master_file: "x" })),
    }));
    const page = newPage();
    await actionsOf(page).loadMasterFile("/data/a.csv");
    fail = true;
    await actionsOf(page).loadMasterFile("/data/b.csv");
    const failure = "Cannot open b.csv: No such file or directory";
    expect(shown(page)).toMatchObject({
      masterPath: "/data/a.csv", columns: ["a", "b", "c"], toastText: failure, statusText: failure,
    });
    expect(page.getState().lastPreview?.rows).toHaveLength(23);

    // The same failure again shows a new toast; in Korean the message is translated too.
    await actionsOf(page).loadMasterFile("/data/b.csv");
    expect(shown(page, "ko")).toMatchObject({
      toastText: "b.csv 파일을 열 수 없습니다: 파일이나 폴더가 없습니다!",
      statusText: "b.csv 파일을 열 수 없습니다: 파일이나 폴더가 없습니다",
    });
  });

  it("shows Empty response for an empty reply and changes nothing else", async () => {
    api = installMockPageApi(() => "");
    const page = newPage();
    expect(await actionsOf(page).loadMasterFile("/data/a.csv")).toBe(false);
    expect(shown(page)).toMatchObject({ statusText: "Empty response", masterPath: null });
  });

  it("sends the sheet when one is chosen", async () => {
    api = installMockPageApi(fakeBackend());
    const page = newPage();
    await actionsOf(page).loadMasterFile("/data/w.xlsx");
    await actionsOf(page).chooseSheet("Sheet2");
    expect(api.backendRequests()[1]).toEqual({ master_file: "/data/w.xlsx", sheet_name: "Sheet2" });
  });

  it("shows the sheet the back end holds after a sheet that cannot be loaded", async () => {
    api = installMockPageApi(fakeBackend({
      master_file: (request) =>
        request.sheet_name === "Bad"
          ? { status: "500", message: "Cannot read sheet: Bad" }
          : { status: "ok", columns: ["a", "b"], stats: [3, 2], data_preview: preview(["a", "b"], 3), sheet_names: ["Good", "Bad"], active_sheet: "Good" },
    }));
    const page = newPage();
    await actionsOf(page).loadMasterFile("/data/w.xlsx");
    await actionsOf(page).chooseSheet("Bad");
    expect(page.getState()).toMatchObject({ activeSheet: "Good", columns: ["a", "b"], stats: [3, 2], sheetNames: ["Good", "Bad"] });
    expect(shown(page).statusText).toContain("Cannot read sheet: Bad");
  });

  it("loads the first dropped path, converted from a file URI", async () => {
    api = installMockPageApi(fakeBackend());
    const page = newPage();
    await actionsOf(page).loadDroppedPaths(["file:///C:/data/a%20b.csv", "/x.csv", "/y.csv"]);
    expect(api.backendRequests()).toEqual([{ master_file: "C:/data/a b.csv" }]);
  });

  it("opens the dialog in the current folder and loads the chosen file", async () => {
    const dialog = vi.fn((_args: Record<string, unknown>): unknown => "/home/u/in.csv");
    api = installMockPageApi(fakeBackend(), { "plugin:dialog|open": dialog });
    const page = newPage();
    useUiSettingsStore.setState({ uiSettings: { ...useUiSettingsStore.getState().uiSettings, current_folder: "/home/u" } });
    await actionsOf(page).pickMasterFile();
    expect(dialog.mock.calls[0][0]).toEqual({ options: { multiple: false, directory: false, defaultPath: "/home/u" } });
    expect(page.getState().masterPath).toBe("/home/u/in.csv");

    dialog.mockReturnValueOnce(null);
    await actionsOf(page).pickMasterFile();
    expect(api.backendRequests()).toHaveLength(1);
  });
});

describe("header row", () => {
  it("sends only the last value of a burst, after the pause", async () => {
    vi.useFakeTimers();
    api = installMockPageApi(fakeBackend());
    const page = newPage();
    await actionsOf(page).loadMasterFile("/data/a.csv");
    actionsOf(page).changeHeaderRow("1");
    await vi.advanceTimersByTimeAsync(kHeaderRowPauseMs / 2);
    actionsOf(page).changeHeaderRow("12");
    actionsOf(page).changeHeaderRow("-12");
    actionsOf(page).changeHeaderRow("1.5");
    expect(page.getState().headerRow).toBe(12);
    await vi.advanceTimersByTimeAsync(kHeaderRowPauseMs);
    expect(api.backendRequests().slice(1)).toEqual([{ header_row: 12 }]);
    expect(shown(page)).toMatchObject({
      columns: ["x", "y"], statusText: "Header row set to : 12", toastText: "Header row set to : 12",
    });
  });

  it("sends nothing of a burst that ends past the last row, and says why", async () => {
    vi.useFakeTimers();
    api = installMockPageApi(fakeBackend());
    const page = newPage();
    await actionsOf(page).loadMasterFile("/data/a.csv");
    actionsOf(page).changeHeaderRow("3");
    await vi.advanceTimersByTimeAsync(kHeaderRowPauseMs);
    for (const text of ["1", "11", "119", "1199"]) actionsOf(page).changeHeaderRow(text);
    await vi.advanceTimersByTimeAsync(kHeaderRowPauseMs * 2);
    expect(api.backendRequests().slice(1)).toEqual([{ header_row: 3 }]);
    expect(shown(page)).toMatchObject({
      headerRow: 3, statusText: "The header row must be below the row count (120)",
    });
  });

  it("refuses a row that is no whole number, says why and keeps the pending row", async () => {
    vi.useFakeTimers();
    api = installMockPageApi(fakeBackend());
    const page = newPage();
    await actionsOf(page).loadMasterFile("/data/a.csv");
    expect(actionsOf(page).changeHeaderRow("2")).toBe(true);
    for (const text of ["-1", "1.5"]) {
      expect(actionsOf(page).changeHeaderRow(text)).toBe(false);
      expect(shown(page)).toMatchObject({ headerRow: 2, statusText: "The header row must be a whole number, 0 or more" });
    }
    expect(actionsOf(page).changeHeaderRow("120")).toBe(false);
    await vi.advanceTimersByTimeAsync(kHeaderRowPauseMs * 2);
    expect(api.backendRequests().slice(1)).toEqual([]);
    expect(page.getState().headerRow).toBe(0);
  });

  it("changes the input but sends nothing without a file", async () => {
    vi.useFakeTimers();
    api = installMockPageApi(fakeBackend());
    const page = newPage();
    actionsOf(page).changeHeaderRow("3");
    await vi.advanceTimersByTimeAsync(kHeaderRowPauseMs * 2);
    expect(page.getState().headerRow).toBe(3);
    expect(api.backendRequests()).toEqual([]);
  });
});

describe("applySelection", () => {
  it("refuses an empty list and keeps filters on the chosen columns", async () => {
    api = installMockPageApi(fakeBackend());
    const page = newPage();
    await actionsOf(page).loadMasterFile("/data/a.csv");
    await actionsOf(page).applySelection([]);
    expect(shown(page).statusText).toBe("No columns selected");

    const item = (id: string, column: string) => ({ id, column, name: "is in", value: "1", sort: "None" });
    page.setState({ filterItems: [item("1", "a"), item("2", "b"), item("3", "c")] });
    await actionsOf(page).applySelection(["c", "a"]);
    expect(shown(page)).toMatchObject({
      filterColumn: "c", stats: [120, 2], statusText: "Applied 2 columns",
      filterItems: [item("1", "a"), item("3", "c")],
    });
  });

  it("shows a failure translated in the toast and as sent in the status line", async () => {
    api = installMockPageApi(fakeBackend({ selected_columns: () => ({ status: "500", message: "Columns does not match!" }) }));
    const page = newPage();
    await actionsOf(page).loadMasterFile("/data/a.csv");
    await actionsOf(page).applySelection(["zz"]);
    expect(shown(page, "ko")).toMatchObject({
      columns: ["a", "b", "c"], toastText: "열이 일치하지 않습니다!", statusText: "Columns does not match!",
    });
  });
});

describe("saveCurrentResult", () => {
  it("names the file after the master file and reports the saved name", async () => {
    api = installMockPageApi(fakeBackend());
    const page = newPage();
    await actionsOf(page).loadMasterFile("/data/in.xlsx");
    await actionsOf(page).saveCurrentResult();
    expect(api.backendRequests()[1]).toEqual({ save_current_file: "/data/in.xlsx", new_file_name: "in_flt.xlsx" });
    expect(shown(page)).toMatchObject({
      toastText: "File saved as: in_flt.xlsx", statusText: "File saved as: in_flt.xlsx",
    });
  });

  it("puts a failed save in the status line in place of the last saved name", async () => {
    let fail = false;
    api = installMockPageApi(fakeBackend({
      save_current_file: () => (fail ? { status: "500", message: "Cannot create file: /data/x.csv" } : { status: "ok", saved_path: "/data/x.csv" }),
    }));
    const page = newPage();
    await actionsOf(page).loadMasterFile("/data/in.csv");
    await actionsOf(page).saveCurrentResult();
    expect(shown(page).statusText).toBe("File saved as: x.csv");
    fail = true;
    await actionsOf(page).saveCurrentResult();
    expect(shown(page)).toMatchObject({
      toastText: "Cannot create file: /data/x.csv", statusText: "Cannot create file: /data/x.csv",
    });
  });

  it("sends nothing without preview columns", async () => {
    api = installMockPageApi(fakeBackend({ master_file: () => ({ status: "ok", columns: [], stats: [0, 0], data_preview: { columns: [], rows: [] } }) }));
    const page = newPage();
    await actionsOf(page).saveCurrentResult();
    expect(api.backendRequests()).toEqual([]);
    await actionsOf(page).loadMasterFile("/data/empty.csv");
    await actionsOf(page).saveCurrentResult();
    expect(shown(page).statusText).toBe("No data available to save");
    expect(api.backendRequests()).toHaveLength(1);
  });
});

describe("resetPage", () => {
  it("empties the view whatever the status, but keeps modes and choices", async () => {
    api = installMockPageApi(fakeBackend({ reset_master: () => ({ status: "500", message: "x" }) }));
    const page = newPage();
    await actionsOf(page).loadMasterFile("/data/in.tsv");
    useSelectedColumnsStore.setState({ selectedCols: ["a"] });
    actionsOf(page).choosePreviewMode("head");
    page.setState({ saveName: "keep", activeTab: "group" });
    await actionsOf(page).resetPage();
    expect(shown(page)).toMatchObject({
      masterPath: null, columns: [], stats: null, lastPreview: null, statusText: "", headerRow: 0,
      sourceRowCount: 0, saveName: "keep", saveType: "tsv", activeTab: "group",
    });
    expect(page.getState().preview.mode).toBe("head");
    expect(useSelectedColumnsStore.getState().selectedCols).toEqual([]);
  });

  it("clears nothing when the reply is empty", async () => {
    let empty = false;
    api = installMockPageApi((request) => (empty ? "" : fakeBackend()(request)));
    const page = newPage();
    await actionsOf(page).loadMasterFile("/data/in.csv");
    empty = true;
    await actionsOf(page).resetPage();
    expect(shown(page)).toMatchObject({ masterPath: "/data/in.csv", statusText: "Empty response" });
  });
});

describe("openContainingFolder", () => {
  it.each([
    ["/data/in.csv", ["/data"]],
    ["C:\\d\\in.xlsx", ["C:\\d"]],
    ["a.csv", []],
  ])("for %j opens %j", async (path, opened) => {
    const open = vi.fn();
    api = installMockPageApi(fakeBackend(), { "plugin:shell|open": (args) => open(args.path) });
    await actionsOf(newPage()).openContainingFolder(path);
    expect(open.mock.calls.map((call) => call[0])).toEqual(opened);
  });
});

describe("a table of more columns than a reply names", () => {
  const kWidth = 2500;
  const all = Array.from({ length: kWidth }, (_, index) => `c${index + 1}`);
  // A back end whose working table has `width` columns and names the first 1,000 in its replies.
  const wideBackend = () => {
    let width = kWidth;
    const names = () => [...all.slice(0, width - 1), width > kWidth ? "made" : all[kWidth - 1]].slice(0, width);
    return fakeBackend({
      master_file: () => ({ status: "ok", columns: all.slice(0, 1000), column_count: kWidth, stats: [3, kWidth], data_preview: preview(all.slice(0, 100), 3) }),
      get_column_names: (request) => {
        const search = typeof request.search === "string" ? request.search : "";
        const found = names().filter((name) => name.includes(search));
        const offset = Number(request.offset);
        return { status: "ok", names: found.slice(offset, offset + Number(request.limit)), start: offset, total: found.length };
      },
      adding_new_column_one: (request) => {
        if (request.adding_new_column_one === "made") width += 1;
        return { status: "ok", all_cols: names().slice(0, 1000), column_count: width, new_col: request.adding_new_column_one };
      },
    });
  };
  const namesRequests = () => api.backendRequests().filter((request) => "get_column_names" in request);

  it("holds the names the reply gave, and fetches the others only when all are needed", async () => {
    api = installMockPageApi(wideBackend());
    const page = newPage();
    await actionsOf(page).loadMasterFile("/data/wide.csv");
    expect(page.getState()).toMatchObject({ columnCount: kWidth });
    expect(page.getState().columns).toEqual(all.slice(0, 1000));
    expect(namesRequests()).toEqual([]);
    expect(await actionsOf(page).allColumnNames()).toEqual(all);
    expect(namesRequests()).toEqual([{ get_column_names: true, offset: 0, limit: 100_000 }]);
  });

  it.each([
    // new column name → toast, whether it was made
    ["c2400", "Column with that name already exists. Select another name", false],
    ["c1", "Column with that name already exists. Select another name", false],
    ["made", "Added new column: made", true],
    ["c24000", "No column was added", false],
  ])("a new column %j beyond the names held: %j", async (name, toast, made) => {
    api = installMockPageApi(wideBackend());
    const page = newPage();
    await actionsOf(page).loadMasterFile("/data/wide.csv");
    page.getState().setNewColumnField("newColumnName", name);
    page.getState().setNewColumnField("newColumnSingleValue", "k");
    await actionsOf(page).addNewColumn();
    expect(shown(page).toastText).toContain(toast);
    expect(page.getState().columnCount).toBe(made ? kWidth + 1 : kWidth);
    expect(useSelectedColumnsStore.getState().selectedCols.includes(name)).toBe(made);
  });
});
