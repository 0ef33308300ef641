import { afterEach, describe, expect, it } from "vitest";
import { installMockPageApi, removeMockPageApi, type MockPageApi } from "../../../test/mockPageApi";
import { actionsOf, fakeBackend, newPage, preview, type Request } from "../shared/testPage";
import { rowAtScroll, scrollTopForRow } from "../../../lib/previewRows";
import { createPreviewWindow, keyScrollTop, type PreviewWindow } from "./usePreviewWindow";

let api: MockPageApi;
let windows: PreviewWindow[] = [];
const slices = () => api.backendRequests().filter((request) => "get_preview_slice" in request);

afterEach(() => {
  for (const window of windows) window.dispose();
  windows = [];
  removeMockPageApi();
});

// A page with its preview window over a 10-row-high scroller of `rows` rows (the fake back end's
// 120 unless a test says otherwise).
function pageWithScroller(rows = 120) {
  const page = newPage();
  const scroller = document.createElement("div");
  Object.defineProperty(scroller, "clientHeight", { value: 280 });
  Object.defineProperty(scroller, "scrollHeight", { value: rows * 28 });
  const window = createPreviewWindow(page, () => scroller);
  windows.push(window);
  return { page, scroller, window };
}

describe("the full mode's window", () => {
  it("drops the old window when a new result arrives in the full mode and shows it from the top", async () => {
    api = installMockPageApi(fakeBackend());
    const { page, scroller, window } = pageWithScroller();
    await actionsOf(page).loadMasterFile("/data/a.csv");
    actionsOf(page).choosePreviewMode("full");
    await expect.poll(() => page.getState().preview.windowRows).toHaveLength(50);
    await window.fetchWindow(30);
    expect(page.getState().preview).toMatchObject({ windowStart: 19, windowTotal: 120, windowLoading: false });
    scroller.scrollTop = 28 * 40;
    await actionsOf(page).applySelection(["a"]);
    expect(page.getState().preview.windowRows).toEqual([]);
    await expect.poll(() => page.getState().preview.windowRows).toHaveLength(50);
    expect(slices().map((request) => [request.offset, request.limit])).toEqual([[0, 50], [19, 101], [0, 50]]);
    expect(scroller.scrollTop).toBe(0);
  });

  it("sends no second fetch for a window that is pending or already shown", async () => {
    api = installMockPageApi(fakeBackend());
    const { page, window } = pageWithScroller();
    await actionsOf(page).loadMasterFile("/data/a.csv");
    actionsOf(page).choosePreviewMode("full");
    await Promise.all([window.fetchWindow(0, 50), window.fetchWindow(0, 50)]);
    await expect.poll(() => page.getState().preview.windowRows).toHaveLength(50);
    await window.fetchWindow(0, 50);
    await Promise.all([window.fetchWindow(30), window.fetchWindow(30)]);
    expect(slices().map((request) => [request.offset, request.limit])).toEqual([[0, 50], [19, 101]]);
  });

  it("ignores a failed window reply but ends the fetch", async () => {
    api = installMockPageApi(fakeBackend({ get_preview_slice: () => ({ status: "500", message: "No file loaded" }) }));
    const { page, window } = pageWithScroller();
    await window.fetchWindow(0, 50);
    expect(page.getState().preview).toMatchObject({ windowRows: [], windowLoading: false });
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
    const { page, scroller, window } = pageWithScroller();
    await actionsOf(page).loadMasterFile("/data/a.csv");
    actionsOf(page).choosePreviewMode("full");
    await expect.poll(() => slices()).toHaveLength(1);
    scroller.scrollTop = 28 * 60;
    window.onScroll();
    answer();
    await expect.poll(() => page.getState().preview.windowStart).toBe(10);
    expect(scroller.scrollTop).toBe(28 * 60);
    expect(slices().map((request) => [request.offset, request.limit])).toEqual([[0, 50], [10, 101]]);
  });

  it.each([
    ["a scroll, after its pause", false],
    ["a key, at once", true],
  ])("answers %s, with the window around the row in view", async (_, key) => {
    api = installMockPageApi(fakeBackend());
    const { page, scroller, window } = pageWithScroller();
    await actionsOf(page).loadMasterFile("/data/a.csv");
    actionsOf(page).choosePreviewMode("full");
    await expect.poll(() => page.getState().preview.windowRows).toHaveLength(50);
    scroller.scrollTop = 28 * 60;
    window.onScroll();
    if (key) window.onKeyMove();
    expect(page.getState().preview.windowLoading).toBe(key);
    await expect.poll(() => page.getState().preview.windowStart).toBe(10);
    await new Promise((resolve) => setTimeout(resolve, 120));
    expect(slices().map((request) => [request.offset, request.limit])).toEqual([[0, 50], [10, 101]]);
  });

  it("opens the full mode on the window of the position the scroller is at", async () => {
    api = installMockPageApi(fakeBackend());
    const { page, scroller } = pageWithScroller();
    await actionsOf(page).loadMasterFile("/data/a.csv");
    actionsOf(page).choosePreviewMode("tail");
    scroller.scrollTop = 28 * 60;
    actionsOf(page).choosePreviewMode("full");
    await expect.poll(() => page.getState().preview.windowStart).toBe(10);
    expect(slices().filter((request) => request.mode === "window").map((request) => [request.offset, request.limit])).toEqual([[10, 101]]);
  });

  it("fetches while a scroll goes on, not only after it stops", async () => {
    const rows = 10000;
    const backend = fakeBackend();
    api = installMockPageApi((request) => {
      const reply = backend(request) as Record<string, unknown>;
      if ("get_preview_slice" in request) return { ...reply, data_preview: { ...(reply.data_preview as object), total: rows } };
      return "master_file" in request ? { ...reply, stats: [rows, 3] } : reply;
    });
    const { page, scroller, window } = pageWithScroller(rows);
    await actionsOf(page).loadMasterFile("/data/a.csv");
    actionsOf(page).choosePreviewMode("full");
    await expect.poll(() => page.getState().preview.windowRows).toHaveLength(50);
    // A steady scroll of ten rows every 10 ms for 0.5 s.
    for (let step = 1; step <= 50; step++) {
      scroller.scrollTop = 28 * 10 * step;
      window.onScroll();
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    expect(slices().length).toBeGreaterThanOrEqual(4);
  });
});

describe("keys in the full mode", () => {
  const viewHeight = 280;
  // The row at the top of the view after `key` pressed with `row` at the top, or null.
  function rowAfter(key: string, row: number, rowCount: number): number | null {
    const top = keyScrollTop(key, { scrollTop: scrollTopForRow(row, viewHeight, rowCount), viewHeight }, rowCount);
    return top === null ? null : Math.floor(rowAtScroll(top, viewHeight, rowCount));
  }

  it.each([
    ["PageDown", 1000, 0, 9],
    ["PageDown", 10_000_000, 5_000_000, 5_000_009],
    ["PageUp", 10_000_000, 5_000_000, 4_999_991],
    ["PageUp", 1000, 4, 0],
    ["ArrowDown", 10_000_000, 1_198_500, 1_198_501],
    ["ArrowUp", 1_000_000, 700_000, 699_999],
    ["Home", 10_000_000, 5_000_000, 0],
    ["End", 1000, 0, 990],
    ["End", 10_000_000, 3, 9_999_990],
    ["a", 1000, 40, null],
  ])("%s on %i rows from row %i puts row %j at the top", (key, rowCount, row, want) => {
    expect(rowAfter(key, row, rowCount)).toBe(want);
  });
});

describe("the columns of a wide result", () => {
  const names = (start: number, count: number) => Array.from({ length: count }, (_, index) => `c${start + index + 1}`);
  // A result of 1,000 columns and 120 rows; every reply holds the run of columns asked for.
  function wideBackend() {
    const backend = fakeBackend({
      master_file: () => ({
        status: "ok",
        columns: names(0, 1000),
        stats: [120, 1000],
        data_preview: { ...preview(names(0, 100), 23), column_start: 0, column_count: 1000 },
      }),
      get_preview_slice: (request) => {
        const start = Number(request.column_offset ?? 0);
        const limit = Number(request.limit ?? 50);
        const offset = request.mode === "tail" ? 120 - limit : Number(request.offset ?? 0);
        return {
          status: "ok",
          data_preview: { ...preview(names(start, 100), limit), start: offset, total: 120, column_start: start, column_count: 1000 },
        };
      },
    });
    return backend;
  }

  it("fetches the rows of the mode for the columns scrolled to, and asks for those columns after", async () => {
    api = installMockPageApi(wideBackend());
    const { page, scroller, window } = pageWithScroller();
    Object.defineProperty(scroller, "clientWidth", { value: 600 });
    await actionsOf(page).loadMasterFile("/data/wide.csv");
    expect(slices()).toEqual([]);
    // Columns 500.. are not among the last preview's first 100.
    scroller.scrollLeft = 120 * 500;
    window.onScroll();
    await expect.poll(() => page.getState().preview.columnWindow?.start).toBe(453);
    const peek = page.getState().preview.peekRows ?? [];
    expect(peek).toHaveLength(23);
    expect(peek[10].c501).toBe("...");
    actionsOf(page).choosePreviewMode("head");
    await expect.poll(() => page.getState().preview.headRows?.[0]?.c501).toBe(1);
    actionsOf(page).choosePreviewMode("full");
    await expect.poll(() => page.getState().preview.windowRows.length).toBeGreaterThan(0);
    // (Only this page's requests: a window fetch of an earlier test may still be on its way.)
    const wide = slices().filter((request) => "column_offset" in request);
    expect(wide.map(({ mode, limit, column_offset, column_limit }) => [mode, limit, column_offset, column_limit])).toEqual([
      ["head", 10, 453, 100],
      ["tail", 10, 453, 100],
      ["head", 50, 453, 100],
      ["window", 50, 453, 100],
    ]);
  });

  it("keeps only rows of one run of columns: a move drops the other modes' rows", async () => {
    api = installMockPageApi(wideBackend());
    const { page, scroller, window } = pageWithScroller();
    Object.defineProperty(scroller, "clientWidth", { value: 600 });
    await actionsOf(page).loadMasterFile("/data/wide.csv");
    actionsOf(page).choosePreviewMode("tail");
    await expect.poll(() => page.getState().preview.tailRows).toHaveLength(50);
    actionsOf(page).choosePreviewMode("head");
    await expect.poll(() => page.getState().preview.headRows).toHaveLength(50);
    scroller.scrollLeft = 120 * 900;
    window.onScroll();
    await expect.poll(() => page.getState().preview.columnWindow?.start).toBe(853);
    expect(page.getState().preview.tailRows).toBeNull();
    expect(page.getState().preview.headRows?.[0]).toHaveProperty("c901");
  });
});
