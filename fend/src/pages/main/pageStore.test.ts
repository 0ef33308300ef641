import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installMockPageApi, removeMockPageApi, type MockPageApi } from "../../test/mockPageApi";
import { lookup } from "../../i18n";
import { useSelectedColumnsStore } from "../../stores/SelectedColumnsStore";
import { usePopulateColumnsStore } from "../../stores/PopulateColumnsStore";
import { createPageStore, kHeaderRowPauseMs, kNoDataToSave } from "./pageStore";

type Request = Record<string, unknown>;

const preview = (columns: string[], rows: number) => ({
  columns,
  rows: Array.from({ length: rows }, (_, index) => Object.fromEntries(columns.map((c) => [c, index + 1]))),
});

// A back end that loads any path, answers the other requests of the page, and records nothing.
function fakeBackend(overrides: Record<string, (request: Request) => unknown> = {}) {
  return (request: Request) => {
    for (const [key, answer] of Object.entries(overrides)) if (key in request) return answer(request);
    if ("master_file" in request) {
      return { status: "ok", columns: ["a", "b", "c"], stats: [120, 3], data_preview: preview(["a", "b", "c"], 23) };
    }
    if ("header_row" in request) {
      return { status: "ok", columns: ["x", "y"], stats: [119, 2], data_preview: preview(["x", "y"], 23) };
    }
    if ("selected_columns" in request) {
      const names = request.selected_columns as string[];
      return { status: "ok", selected_columns: names, stats: [120, names.length], data_preview: preview(names, 23) };
    }
    if ("get_preview_slice" in request) {
      const offset = Number(request.offset ?? 0);
      const limit = Number(request.limit ?? 50);
      return { status: "ok", data_preview: { ...preview(["a"], limit), start: offset, total: 120 } };
    }
    if ("save_current_file" in request) {
      return { status: "ok", message: "File saved", saved_path: `/data/${request.new_file_name}` };
    }
    if ("reset_master" in request) return { status: "ok", message: "Master file reset" };
    return { status: "500", message: "Unknown request" };
  };
}

let api: MockPageApi;

function newPage() {
  const store = createPageStore();
  store.getState().setTranslate((key) => lookup("en", key));
  return store;
}

beforeEach(() => {
  useSelectedColumnsStore.setState({ selectedCols: [] });
  usePopulateColumnsStore.setState({ availableColumns: [], selected_popcols: [] });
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
    await page.getState().loadUiSettings();
    useSelectedColumnsStore.setState({ selectedCols: ["old"] });

    expect(await page.getState().loadMasterFile("/data/in.TSV")).toBe(true);

    const state = page.getState();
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

  it("keeps the previous file on screen after a failure, with no columns", async () => {
    let fail = false;
    api = installMockPageApi(fakeBackend({
      master_file: () => (fail ? { status: "500", message: "Unsupported file type" } : fakeBackend()({ master_file: "x" })),
    }));
    const page = newPage();
    await page.getState().loadMasterFile("/data/a.csv");
    fail = true;
    await page.getState().loadMasterFile("/data/b.pdf");
    expect(page.getState()).toMatchObject({ masterPath: "/data/a.csv", columns: [], toastText: "Unsupported file type" });
    expect(page.getState().lastPreview?.rows).toHaveLength(23);
  });

  it("shows Empty response for an empty reply and changes nothing else", async () => {
    api = installMockPageApi(() => "");
    const page = newPage();
    expect(await page.getState().loadMasterFile("/data/a.csv")).toBe(false);
    expect(page.getState()).toMatchObject({ statusText: "Empty response", masterPath: null });
  });

  it("sends the sheet when one is chosen", async () => {
    api = installMockPageApi(fakeBackend());
    const page = newPage();
    await page.getState().loadMasterFile("/data/w.xlsx");
    await page.getState().chooseSheet("Sheet2");
    expect(api.backendRequests()[1]).toEqual({ master_file: "/data/w.xlsx", sheet_name: "Sheet2" });
  });

  it("loads the first dropped path, converted from a file URI", async () => {
    api = installMockPageApi(fakeBackend());
    const page = newPage();
    await page.getState().loadDroppedPaths(["file:///C:/data/a%20b.csv", "/x.csv", "/y.csv"]);
    expect(api.backendRequests()).toEqual([{ master_file: "C:/data/a b.csv" }]);
  });

  it("opens the dialog in the current folder and loads the chosen file", async () => {
    const dialog = vi.fn((_args: Record<string, unknown>): unknown => "/home/u/in.csv");
    api = installMockPageApi(fakeBackend(), { "plugin:dialog|open": dialog });
    const page = newPage();
    page.setState({ uiSettings: { ...page.getState().uiSettings, current_folder: "/home/u" } });
    await page.getState().pickMasterFile();
    expect(dialog.mock.calls[0][0]).toEqual({ options: { multiple: false, directory: false, defaultPath: "/home/u" } });
    expect(page.getState().masterPath).toBe("/home/u/in.csv");

    dialog.mockReturnValueOnce(null);
    await page.getState().pickMasterFile();
    expect(api.backendRequests()).toHaveLength(1);
  });
});

describe("header row", () => {
  it("sends only the last value of a burst, after the pause", async () => {
    vi.useFakeTimers();
    api = installMockPageApi(fakeBackend());
    const page = newPage();
    await page.getState().loadMasterFile("/data/a.csv");
    page.getState().changeHeaderRow("1");
    await vi.advanceTimersByTimeAsync(kHeaderRowPauseMs / 2);
    page.getState().changeHeaderRow("12");
    page.getState().changeHeaderRow("120");
    expect(page.getState().headerRow).toBe(12);
    await vi.advanceTimersByTimeAsync(kHeaderRowPauseMs);
    expect(api.backendRequests().slice(1)).toEqual([{ header_row: 12 }]);
    expect(page.getState()).toMatchObject({
      columns: ["x", "y"], statusText: "Header row set to : 12", toastText: "Header row set to : 12",
    });
  });

  it("changes the input but sends nothing without a file", async () => {
    vi.useFakeTimers();
    api = installMockPageApi(fakeBackend());
    const page = newPage();
    page.getState().changeHeaderRow("3");
    await vi.advanceTimersByTimeAsync(kHeaderRowPauseMs * 2);
    expect(page.getState().headerRow).toBe(3);
    expect(api.backendRequests()).toEqual([]);
  });
});

describe("applySelection", () => {
  it("refuses an empty list and keeps filters on the chosen columns", async () => {
    api = installMockPageApi(fakeBackend());
    const page = newPage();
    await page.getState().loadMasterFile("/data/a.csv");
    await page.getState().applySelection([]);
    expect(page.getState().statusText).toBe("No columns selected");

    const item = (id: string, column: string) => ({ id, column, name: "is in", value: "1", sort: "None" });
    page.setState({ filterItems: [item("1", "a"), item("2", "b"), item("3", "c")] });
    await page.getState().applySelection(["c", "a"]);
    expect(page.getState()).toMatchObject({
      filterColumn: "c", stats: [120, 2], statusText: "Applied 2 columns",
      filterItems: [item("1", "a"), item("3", "c")],
    });
  });

  it("shows a failure translated in the toast and as sent in the status line", async () => {
    api = installMockPageApi(fakeBackend({ selected_columns: () => ({ status: "500", message: "Columns does not match!" }) }));
    const page = newPage();
    page.getState().setTranslate((key) => lookup("ko", key));
    await page.getState().loadMasterFile("/data/a.csv");
    await page.getState().applySelection(["zz"]);
    expect(page.getState()).toMatchObject({
      columns: [], toastText: "열이 일치하지 않습니다!", statusText: "Columns does not match!",
    });
  });
});

describe("saveCurrentResult", () => {
  it("names the file after the master file and reports the saved name", async () => {
    api = installMockPageApi(fakeBackend());
    const page = newPage();
    await page.getState().loadMasterFile("/data/in.xlsx");
    await page.getState().saveCurrentResult();
    expect(api.backendRequests()[1]).toEqual({ save_current_file: "/data/in.xlsx", new_file_name: "in_flt.xlsx" });
    expect(page.getState()).toMatchObject({
      toastText: "File saved as: in_flt.xlsx", statusText: "File saved as: in_flt.xlsx",
    });
  });

  it("sends nothing without preview columns", async () => {
    api = installMockPageApi(fakeBackend({ master_file: () => ({ status: "ok", columns: [], stats: [0, 0], data_preview: { columns: [], rows: [] } }) }));
    const page = newPage();
    await page.getState().saveCurrentResult();
    expect(api.backendRequests()).toEqual([]);
    await page.getState().loadMasterFile("/data/empty.csv");
    await page.getState().saveCurrentResult();
    expect(page.getState().statusText).toBe(kNoDataToSave);
    expect(api.backendRequests()).toHaveLength(1);
  });
});

describe("resetPage", () => {
  it("empties the view whatever the status, but keeps modes and choices", async () => {
    api = installMockPageApi(fakeBackend({ reset_master: () => ({ status: "500", message: "x" }) }));
    const page = newPage();
    await page.getState().loadMasterFile("/data/in.tsv");
    useSelectedColumnsStore.setState({ selectedCols: ["a"] });
    page.getState().choosePreviewMode("head");
    page.setState({ saveName: "keep", activeTab: "group" });
    await page.getState().resetPage();
    expect(page.getState()).toMatchObject({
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
    await page.getState().loadMasterFile("/data/in.csv");
    empty = true;
    await page.getState().resetPage();
    expect(page.getState()).toMatchObject({ masterPath: "/data/in.csv", statusText: "Empty response" });
  });
});

describe("UiSettings load and write", () => {
  it("writes a stored object back merged at once, keeping unknown fields", async () => {
    api = installMockPageApi(fakeBackend());
    api.store.set("ui", { dark_mode: true, extra: 5 });
    const page = newPage();
    await page.getState().loadUiSettings();
    await vi.waitFor(() => expect(api.saves).toBe(1));
    expect(api.store.get("ui")).toEqual({
      dark_mode: true, auto_mode: false, filter_page: false, quick_mode: false, language: "en", current_folder: "", extra: 5,
    });
  });

  it("writes nothing without a stored object until a change", async () => {
    api = installMockPageApi(fakeBackend());
    const page = newPage();
    await page.getState().loadUiSettings();
    expect(api.saves).toBe(0);
    page.getState().setUiSettings({ ...page.getState().uiSettings, dark_mode: true });
    await vi.waitFor(() => expect(api.saves).toBe(1));
    expect(api.store.get("ui")).toMatchObject({ dark_mode: true });
  });

  it("never writes after a failed load", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    api = installMockPageApi(fakeBackend(), { "plugin:store|load": () => { throw new Error("no store"); } });
    const page = newPage();
    await page.getState().loadUiSettings();
    page.getState().setUiSettings({ ...page.getState().uiSettings, dark_mode: true });
    expect(page.getState().uiSettings.dark_mode).toBe(true);
    expect(error).toHaveBeenCalledWith("Failed to load settings:", expect.any(Error));
    expect(api.calls.filter((call) => call.cmd === "plugin:store|set")).toEqual([]);
  });
});

describe("result preview", () => {
  const slices = () => api.backendRequests().filter((request) => "get_preview_slice" in request);

  // A page in the full mode over the fake back end's 120 rows, with a 10-row-high scroller.
  async function fullModeOf120Rows() {
    const page = newPage();
    const scroller = document.createElement("div");
    Object.defineProperty(scroller, "clientHeight", { value: 280 });
    Object.defineProperty(scroller, "scrollHeight", { value: 120 * 28 });
    page.getState().setPreviewScroller(scroller);
    await page.getState().loadMasterFile("/data/a.csv");
    page.getState().choosePreviewMode("full");
    return { page, scroller };
  }

  it("fetches the rows of the chosen mode once per preview", async () => {
    api = installMockPageApi(fakeBackend());
    const page = newPage();
    page.getState().choosePreviewMode("tail");
    expect(slices()).toEqual([]);
    await page.getState().loadMasterFile("/data/a.csv");
    await vi.waitFor(() => expect(page.getState().preview.tailRows).toHaveLength(50));
    page.getState().choosePreviewMode("peek");
    page.getState().choosePreviewMode("tail");
    expect(slices()).toEqual([{ get_preview_slice: true, mode: "tail", limit: 50 }]);
  });

  it("drops the old window when a new result arrives in the full mode", async () => {
    api = installMockPageApi(fakeBackend());
    const page = newPage();
    await page.getState().loadMasterFile("/data/a.csv");
    page.getState().choosePreviewMode("full");
    await vi.waitFor(() => expect(page.getState().preview.windowRows).toHaveLength(50));
    await page.getState().fetchPreviewWindow(30);
    expect(page.getState().preview).toMatchObject({ windowStart: 19, windowTotal: 120, pendingOffset: null });
    await page.getState().applySelection(["a"]);
    expect(page.getState().preview.windowRows).toEqual([]);
    await vi.waitFor(() => expect(page.getState().preview.windowRows).toHaveLength(50));
    expect(slices().map((request) => [request.offset, request.limit])).toEqual([[0, 50], [19, 101], [0, 50]]);
  });

  it("sends no second fetch for a window that is pending or already shown", async () => {
    api = installMockPageApi(fakeBackend());
    const page = newPage();
    await page.getState().loadMasterFile("/data/a.csv");
    page.setState({ preview: { ...page.getState().preview, mode: "full" } });
    const first = page.getState().fetchPreviewWindow(0, 50);
    const second = page.getState().fetchPreviewWindow(0, 50);
    await Promise.all([first, second]);
    await page.getState().fetchPreviewWindow(0, 50);
    expect(slices()).toHaveLength(1);
  });

  it("ignores a failed window reply but ends the fetch", async () => {
    api = installMockPageApi(fakeBackend({ get_preview_slice: () => ({ status: "500", message: "No file loaded" }) }));
    const page = newPage();
    await page.getState().fetchPreviewWindow(0, 50);
    expect(page.getState().preview).toMatchObject({ windowRows: [], pendingOffset: null, windowLoading: false });
  });

  it("keeps a scroll made while a window was being fetched and then follows it", async () => {
    let answer: () => void = () => {};
    const held = new Promise<void>((resolve) => (answer = resolve));
    const backend = fakeBackend();
    api = installMockPageApi(backend, {
      call_backend: async (args) => {
        const request = JSON.parse(String(args.fdata)) as Request;
        if (request.offset === 0 && request.limit === 50) await held;
        return JSON.stringify(backend(request));
      },
    });
    const { page, scroller } = await fullModeOf120Rows();
    await vi.waitFor(() => expect(slices()).toHaveLength(1));
    scroller.scrollTop = 28 * 60;
    page.getState().onPreviewScroll();
    answer();
    await vi.waitFor(() => expect(page.getState().preview.windowStart).toBe(10));
    expect(scroller.scrollTop).toBe(28 * 60);
    expect(slices().map((request) => [request.offset, request.limit])).toEqual([[0, 50], [10, 101]]);
  });

  it("answers a scroll that came during the page's own scroll once the guard is off", async () => {
    api = installMockPageApi(fakeBackend());
    const { page, scroller } = await fullModeOf120Rows();
    await vi.waitFor(() => expect(page.getState().preview.ownScroll).toBe(true));
    scroller.scrollTop = 28 * 60;
    page.getState().onPreviewScroll();
    await vi.waitFor(() => expect(page.getState().preview.windowStart).toBe(10));
    expect(slices().map((request) => [request.offset, request.limit])).toEqual([[0, 50], [10, 101]]);
  });
});
