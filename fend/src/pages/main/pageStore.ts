import { createStore, type StoreApi } from "zustand/vanilla";
import type { Translate } from "../../i18n";
import { openFileDialog, shellOpen } from "../../platform";
import {
  backendMessageText,
  kEmptyResponse,
  readPreview,
  readStringList,
  sendRequest,
  type DataPreview,
  type Outcome,
  type PreviewRow,
  type Reply,
} from "../../lib/backend";
import { fileUriToPath } from "../../lib/fileUriToPath";
import { parseHeaderRow } from "../../lib/headerRow";
import { folderOf, lastComponent, outputFileName, saveTypeFor, type SaveType } from "../../lib/paths";
import {
  clampWindow,
  kPageSize,
  kRowHeight,
  kWindowLimit,
  statNumber,
  windowForScroll,
  type PreviewMode,
} from "../../lib/previewRows";
import { usePopulateColumnsStore } from "../../stores/PopulateColumnsStore";
import { useSelectedColumnsStore } from "../../stores/SelectedColumnsStore";
import {
  defaultUiSettings,
  kUiKey,
  mergeUiSettings,
  openSettingsStore,
  type UiSettings,
} from "../../settings/uiSettings";

export const kHeaderRowPauseMs = 400;
export const kScrollPauseMs = 80;
export const kOwnScrollMs = 120;

export const kNoDataToSave = "No data available to save";
export const kSelectionReset = "Selected columns reset";

export type TabName = "filters" | "group" | "saved";
export type Direction = "forward" | "back";

export interface ColumnInfo {
  dtype?: string;
  unique_count?: number;
  null_count?: number;
  col_filters?: string[];
}

// One row of the Filters tab's list, as sent to the back end.
export interface FilterItem {
  id: string;
  column: string;
  name: string;
  value: string;
  sort: string;
}

export interface PreviewState {
  mode: PreviewMode;
  headRows: PreviewRow[] | null;
  tailRows: PreviewRow[] | null;
  windowRows: PreviewRow[];
  windowStart: number;
  windowTotal: number;
  windowLoading: boolean;
  pendingOffset: number | null;
  ownScroll: boolean;
}

export interface PageState {
  masterPath: string | null;
  columns: string[];
  sheetNames: string[] | null;
  activeSheet: string;
  stats: unknown[] | null;
  sourceRowCount: number;
  headerRow: number;
  lastPreview: DataPreview | null;
  saveName: string;
  saveType: SaveType;
  quickType: SaveType;
  columnSearch: string;
  dragHighlight: boolean;
  activeTab: TabName;
  tabDirection: Direction;
  newColumnPanelShown: boolean;
  popoverOpen: boolean;
  statusText: string;
  toastText: string;
  mark: "" | "!";
  filterColumn: string;
  filterItems: FilterItem[];
  uiSettings: UiSettings;
  uiFirstLoad: boolean;
  preview: PreviewState;
}

export interface PageActions {
  setTranslate: (t: Translate) => void;
  setStatus: (text: string) => void;
  showToast: (text: string) => void;
  repeatMark: () => string;
  messageText: (section: string, message: string) => string;
  request: (body: Record<string, unknown>) => Promise<Outcome>;

  pickMasterFile: () => Promise<void>;
  loadDroppedPaths: (paths: readonly string[]) => Promise<void>;
  loadMasterFile: (path: string, sheet?: string) => Promise<boolean>;
  chooseSheet: (sheet: string) => Promise<void>;
  changeHeaderRow: (text: string) => void;
  applySelection: (list: readonly string[]) => Promise<void>;
  describeColumn: (column: string, fromSource: boolean) => Promise<ColumnInfo | null>;
  openContainingFolder: (path: string) => Promise<void>;
  saveCurrentResult: () => Promise<void>;
  resetPage: () => Promise<void>;
  resetSelectionPanel: () => void;
  resetFilterInputs: () => void;
  resetNewColumnPanel: () => void;
  resetGroupInputs: () => void;

  setColumnSearch: (text: string) => void;
  setDragHighlight: (on: boolean) => void;
  setSaveName: (text: string) => void;
  setSaveType: (type: SaveType) => void;
  openTab: (tab: TabName) => void;
  toggleSavedTab: () => void;
  setNewColumnPanelShown: (shown: boolean) => void;
  setPopoverOpen: (open: boolean) => void;

  loadUiSettings: () => Promise<void>;
  setUiSettings: (next: UiSettings) => void;

  setPreviewScroller: (element: HTMLElement | null) => void;
  choosePreviewMode: (mode: PreviewMode) => void;
  fetchPreviewWindow: (offset: number, limit?: number) => Promise<void>;
  onPreviewScroll: () => void;
  previewRowCount: () => number;
  dispose: () => void;
}

export type PageStore = PageState & PageActions;

const initialPreview: PreviewState = {
  mode: "peek",
  headRows: null,
  tailRows: null,
  windowRows: [],
  windowStart: 0,
  windowTotal: 0,
  windowLoading: false,
  pendingOffset: null,
  ownScroll: false,
};

function initialState(): PageState {
  return {
    masterPath: null,
    columns: [],
    sheetNames: null,
    activeSheet: "",
    stats: null,
    sourceRowCount: 0,
    headerRow: 0,
    lastPreview: null,
    saveName: "",
    saveType: "csv",
    quickType: "csv",
    columnSearch: "",
    dragHighlight: false,
    activeTab: "filters",
    tabDirection: "forward",
    newColumnPanelShown: false,
    popoverOpen: false,
    statusText: "",
    toastText: "",
    mark: "",
    filterColumn: "None",
    filterItems: [],
    uiSettings: { ...defaultUiSettings },
    uiFirstLoad: true,
    preview: { ...initialPreview },
  };
}

function nextFrame(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => resolve()));
}

// The state and operations of one mount of the main page. Everything here starts afresh when the
// page mounts again; the two column stores are shared and outlive it.
export function createPageStore(): StoreApi<PageStore> {
  let translate: Translate = (key) => key;
  let headerTimer: ReturnType<typeof setTimeout> | undefined;
  let scrollTimer: ReturnType<typeof setTimeout> | undefined;
  let ownScrollTimer: ReturnType<typeof setTimeout> | undefined;
  let scroller: HTMLElement | null = null;
  // Counts the last previews: a window reply for an older one is dropped.
  let previewGeneration = 0;
  let uiWrites: Promise<void> = Promise.resolve();

  return createStore<PageStore>()((set, get) => {
    const setPreview = (patch: Partial<PreviewState>) =>
      set((state) => ({ preview: { ...state.preview, ...patch } }));

    const cancelScrollResponse = () => {
      clearTimeout(scrollTimer);
      scrollTimer = undefined;
    };

    // Head and tail pages: any reply but "ok" leaves the rows shown as they were.
    const fetchEdgeRows = async (mode: "head" | "tail") => {
      const outcome = await get().request({ get_preview_slice: true, mode, limit: kPageSize });
      if (outcome.kind !== "ok") return;
      const rows = readPreview(outcome.reply.data_preview)?.rows;
      if (rows) setPreview(mode === "head" ? { headRows: rows } : { tailRows: rows });
    };

    // A new last preview drops every row fetched for the old one and fetches the current mode's.
    const setLastPreview = (preview: DataPreview | null) => {
      previewGeneration += 1;
      cancelScrollResponse();
      clearTimeout(ownScrollTimer);
      set((state) => ({
        lastPreview: preview,
        preview: { ...initialPreview, mode: state.preview.mode },
      }));
      const mode = get().preview.mode;
      if (mode === "head" || mode === "tail") void fetchEdgeRows(mode);
      else if (mode === "full") void get().fetchPreviewWindow(0, kPageSize);
    };

    // A scroll made while a window was being fetched, or just after, is ignored; when that leaves
    // rows in view that the window does not hold, the page answers it once the guards are off, so
    // the view never stays on empty spacer rows.
    const followScrollIfUncovered = () => {
      const { preview } = get();
      if (!scroller || preview.mode !== "full" || preview.windowRows.length === 0) return;
      const top = Math.floor(scroller.scrollTop / kRowHeight);
      const bottom = Math.floor((scroller.scrollTop + scroller.clientHeight) / kRowHeight);
      const end = preview.windowStart + preview.windowRows.length;
      if (top < preview.windowStart || Math.min(bottom, get().previewRowCount() - 1) >= end) get().onPreviewScroll();
    };

    const clearColumnsView = () => {
      useSelectedColumnsStore.getState().clearSelectedCols();
    };

    // Writes of "ui" run one after another, so an older object never lands over a newer one.
    const persistUiSettings = (settings: UiSettings) => {
      uiWrites = uiWrites.then(async () => {
        try {
          const store = await openSettingsStore();
          await store.set(kUiKey, settings);
          await store.save();
        } catch (error) {
          console.error("Failed to save settings:", error);
        }
      });
    };

    const sendHeaderRow = async (value: number) => {
      const outcome = await get().request({ header_row: value });
      if (outcome.kind === "failed") {
        get().showToast(get().messageText("message", outcome.message));
        return;
      }
      if (outcome.kind !== "ok") return;
      const { reply } = outcome;
      clearColumnsView();
      set({ columns: readStringList(reply.columns), stats: readStats(reply) });
      setLastPreview(readPreview(reply.data_preview));
      const text = `${translate("message.HeaderRowSetTo")} : ${value}`;
      get().setStatus(text);
      get().showToast(text);
    };

    return {
      ...initialState(),

      setTranslate: (t) => {
        translate = t;
      },
      setStatus: (text) => set({ statusText: text }),
      showToast: (text) => set({ toastText: text }),
      repeatMark: () => {
        const current = get().mark;
        set({ mark: current === "" ? "!" : "" });
        return current;
      },
      messageText: (section, message) => backendMessageText(translate, section, message),

      // Every request of the page. An empty reply shows "Empty response"; a host fault reaches the
      // console only. Callers act on "ok" and "failed".
      request: async (body) => {
        const outcome = await sendRequest(body);
        if (outcome.kind === "empty") get().setStatus(kEmptyResponse);
        if (outcome.kind === "rejected") console.error("Request failed:", outcome.error);
        return outcome;
      },

      pickMasterFile: async () => {
        let chosen: string | null;
        try {
          chosen = await openFileDialog(get().uiSettings.current_folder || undefined);
        } catch (error) {
          console.error("Failed to open the file dialog:", error);
          return;
        }
        if (chosen) await get().loadMasterFile(fileUriToPath(chosen));
      },

      loadDroppedPaths: async (paths) => {
        set({ dragHighlight: false });
        if (paths.length > 0) await get().loadMasterFile(fileUriToPath(paths[0]));
      },

      loadMasterFile: async (path, sheet) => {
        const body: Record<string, unknown> = { master_file: path };
        if (sheet !== undefined) body.sheet_name = sheet;
        const outcome = await get().request(body);
        if (outcome.kind === "failed") {
          set({ columns: [] });
          get().showToast(get().messageText("message", outcome.message));
          return false;
        }
        if (outcome.kind !== "ok") return false;
        const { reply } = outcome;
        const folder = folderOf(path);
        const columns = readStringList(reply.columns);
        usePopulateColumnsStore.getState().setAvailableColumns(columns);
        const stats = readStats(reply);
        const sourceRows = statNumber(stats?.[0]);
        set({ columns, stats, sourceRowCount: Number.isFinite(sourceRows) ? sourceRows : 0, masterPath: path });
        const ui = get().uiSettings;
        if (folder !== "" && folder !== ui.current_folder) get().setUiSettings({ ...ui, current_folder: folder });
        setLastPreview(readPreview(reply.data_preview));
        const sheetNames = Array.isArray(reply.sheet_names) ? readStringList(reply.sheet_names) : null;
        set({
          sheetNames,
          activeSheet: typeof reply.active_sheet === "string" ? reply.active_sheet : "",
        });
        clearColumnsView();
        get().setStatus(`File loaded: ${lastComponent(path)}`);
        const type = saveTypeFor(path);
        set({ saveType: type, quickType: type, headerRow: 0 });
        get().resetNewColumnPanel();
        return true;
      },

      chooseSheet: async (sheet) => {
        const path = get().masterPath;
        if (path === null) return;
        set({ activeSheet: sheet });
        await get().loadMasterFile(path, sheet);
      },

      changeHeaderRow: (text) => {
        const value = parseHeaderRow(text, get().sourceRowCount);
        if (value === null) return;
        set({ headerRow: value });
        clearTimeout(headerTimer);
        headerTimer = setTimeout(() => {
          headerTimer = undefined;
          if (get().masterPath !== null) void sendHeaderRow(value);
        }, kHeaderRowPauseMs);
      },

      applySelection: async (list) => {
        if (get().masterPath === null) return;
        if (list.length === 0) {
          get().setStatus(translate("message.noColumnsSelected"));
          return;
        }
        const names = [...list];
        const outcome = await get().request({ selected_columns: names });
        if (outcome.kind === "failed") {
          set({ columns: [] });
          get().showToast(get().messageText("message", outcome.message));
          get().setStatus(get().messageText("info", outcome.message));
          return;
        }
        if (outcome.kind !== "ok") return;
        set((state) => ({
          filterColumn: names[0],
          stats: readStats(outcome.reply),
          filterItems: state.filterItems.filter((item) => names.includes(item.column)),
        }));
        setLastPreview(readPreview(outcome.reply.data_preview));
        get().setStatus(`Applied ${names.length} columns`);
      },

      describeColumn: async (column, fromSource) => {
        if (get().masterPath === null) return null;
        const key = fromSource ? "column_info_orig" : "column_info_curr";
        const outcome = await get().request({ [key]: column });
        if (outcome.kind !== "ok") return null;
        const info = outcome.reply.info;
        return info !== null && typeof info === "object" ? (info as ColumnInfo) : null;
      },

      openContainingFolder: async (path) => {
        const folder = path.slice(0, Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")));
        try {
          await shellOpen(folder);
        } catch (error) {
          console.error("Failed to open the folder:", error);
        }
      },

      saveCurrentResult: async () => {
        const { masterPath, lastPreview, saveName, saveType } = get();
        if (masterPath === null) return;
        const name = outputFileName(saveName, masterPath, saveType);
        if (!lastPreview || lastPreview.columns.length === 0) {
          get().setStatus(kNoDataToSave);
          return;
        }
        const outcome = await get().request({ save_current_file: masterPath, new_file_name: name });
        if (outcome.kind === "failed") {
          get().showToast(get().messageText("message", outcome.message));
          return;
        }
        if (outcome.kind !== "ok") return;
        const saved = typeof outcome.reply.saved_path === "string" ? outcome.reply.saved_path : "";
        const text = `${translate("message.fileSavedAs")}: ${lastComponent(saved)}`;
        get().showToast(text);
        get().setStatus(text);
      },

      resetPage: async () => {
        const outcome = await get().request({ reset_master: true });
        if (outcome.kind === "empty" || outcome.kind === "rejected") return;
        clearTimeout(headerTimer);
        set({
          headerRow: 0,
          sourceRowCount: 0,
          masterPath: null,
          sheetNames: null,
          activeSheet: "",
          stats: null,
          columns: [],
        });
        clearColumnsView();
        get().resetFilterInputs();
        setLastPreview(null);
        get().setStatus("");
        get().resetNewColumnPanel();
        get().resetGroupInputs();
      },

      // The selection panel's Reset: back to the unfiltered, unselected table of the chosen header
      // row.
      resetSelectionPanel: () => {
        clearColumnsView();
        setLastPreview(null);
        set({ stats: null });
        get().setStatus(kSelectionReset);
        get().resetFilterInputs();
        get().changeHeaderRow(String(get().headerRow));
        get().resetNewColumnPanel();
      },

      resetFilterInputs: () => set({ filterColumn: "None", filterItems: [] }),
      resetNewColumnPanel: () => usePopulateColumnsStore.getState().clearSelectedPopCols(),
      resetGroupInputs: () => {},

      setColumnSearch: (text) => set({ columnSearch: text }),
      setDragHighlight: (on) => set({ dragHighlight: on }),
      setSaveName: (text) => set({ saveName: text }),
      setSaveType: (type) => set({ saveType: type }),
      openTab: (tab) => {
        const { activeTab } = get();
        if (tab === activeTab) return;
        if (tab === "saved") {
          get().toggleSavedTab();
          return;
        }
        set({ activeTab: tab, tabDirection: tab === "filters" ? "back" : "forward" });
      },
      toggleSavedTab: () => {
        if (get().activeTab === "saved") set({ activeTab: "filters", tabDirection: "back" });
        else set({ activeTab: "saved", tabDirection: "forward" });
      },
      setNewColumnPanelShown: (shown) => set({ newColumnPanelShown: shown }),
      setPopoverOpen: (open) => set({ popoverOpen: open }),

      // Read "ui" once; a stored object overlays the defaults and is written back merged at once.
      // A failed read keeps the defaults and the first-load flag, so nothing is written later.
      loadUiSettings: async () => {
        let stored: unknown;
        try {
          const store = await openSettingsStore();
          stored = await store.get(kUiKey);
        } catch (error) {
          console.error("Failed to load settings:", error);
          return;
        }
        set({ uiFirstLoad: false });
        if (stored !== undefined && stored !== null) get().setUiSettings(mergeUiSettings(stored));
      },

      setUiSettings: (next) => {
        set({ uiSettings: next });
        if (!get().uiFirstLoad) persistUiSettings(next);
      },

      setPreviewScroller: (element) => {
        scroller = element;
      },

      choosePreviewMode: (mode) => {
        setPreview({ mode });
        const { preview, lastPreview } = get();
        if (!lastPreview) return;
        if (mode === "head" && preview.headRows === null) void fetchEdgeRows("head");
        else if (mode === "tail" && preview.tailRows === null) void fetchEdgeRows("tail");
        else if (mode === "full" && preview.windowRows.length === 0 && preview.pendingOffset === null) {
          void get().fetchPreviewWindow(0, kPageSize);
        }
      },

      fetchPreviewWindow: async (requestedOffset, requestedLimit = kWindowLimit) => {
        const count = get().previewRowCount();
        const { offset, limit } = clampWindow(requestedOffset, requestedLimit, count);
        const { preview } = get();
        if (preview.pendingOffset === offset) return;
        if (preview.windowStart === offset && preview.windowRows.length === limit) return;
        const generation = previewGeneration;
        setPreview({ pendingOffset: offset, windowLoading: true });
        await nextFrame();
        const outcome = await get().request({ get_preview_slice: true, mode: "window", offset, limit });
        if (generation !== previewGeneration) return;
        const slice = outcome.kind === "ok" ? readPreview(outcome.reply.data_preview) : null;
        if (slice) {
          // The position to keep is the one the new rows land under: the user may have scrolled
          // while the request was out, and putting back the position of the request's start
          // would throw that scroll away (and with it the window it asks for).
          const scrollTop = scroller?.scrollTop ?? 0;
          setPreview({
            windowRows: slice.rows,
            windowStart: typeof slice.start === "number" ? slice.start : offset,
            windowTotal: typeof slice.total === "number" ? slice.total : count,
          });
          await nextFrame();
          if (scroller) scroller.scrollTop = scrollTop;
          setPreview({ ownScroll: true });
          clearTimeout(ownScrollTimer);
          ownScrollTimer = setTimeout(() => {
            setPreview({ ownScroll: false });
            followScrollIfUncovered();
          }, kOwnScrollMs);
        }
        setPreview({ pendingOffset: null, windowLoading: false });
      },

      onPreviewScroll: () => {
        const { preview, stats } = get();
        if (preview.mode !== "full" || preview.ownScroll || preview.pendingOffset !== null) return;
        const fromStats = statNumber(stats?.[0]);
        const count = preview.windowTotal > 0 ? preview.windowTotal : Number.isFinite(fromStats) ? fromStats : 0;
        if (count <= kPageSize) return;
        cancelScrollResponse();
        scrollTimer = setTimeout(() => {
          scrollTimer = undefined;
          if (!scroller) return;
          const target = windowForScroll(scroller, get().previewRowCount());
          void get().fetchPreviewWindow(target.offset, target.limit);
        }, kScrollPauseMs);
      },

      // The row count of the full mode: the window total when known, else stats[0], else the rows
      // shown.
      previewRowCount: () => {
        const { preview, stats, lastPreview } = get();
        if (preview.windowTotal > 0) return preview.windowTotal;
        const fromStats = statNumber(stats?.[0]);
        if (Number.isFinite(fromStats)) return fromStats;
        return preview.mode === "full" ? preview.windowRows.length : (lastPreview?.rows.length ?? 0);
      },

      dispose: () => {
        clearTimeout(headerTimer);
        clearTimeout(scrollTimer);
        clearTimeout(ownScrollTimer);
        scroller = null;
      },
    };
  });
}

function readStats(reply: Reply): unknown[] | null {
  return Array.isArray(reply.stats) ? reply.stats : null;
}
