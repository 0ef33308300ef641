import type { StateCreator } from "zustand";
import type { Translate } from "../../../i18n";
import {
  backendMessageText,
  readPreview,
  readStringList,
  sendRequest,
  type Outcome,
  type Reply,
} from "../../../lib/backend";
import { fileUriToPath } from "../../../lib/fileUriToPath";
import { readHeaderRow } from "../../../lib/headerRow";
import { folderOf, lastComponent, outputFileName, saveTypeFor, type SaveType } from "../../../lib/paths";
import { statNumber } from "../../../lib/previewRows";
import { openFileDialog, shellOpen } from "../../../platform";
import { usePopulateColumnsStore } from "../../../stores/PopulateColumnsStore";
import { useSelectedColumnsStore } from "../../../stores/SelectedColumnsStore";
import { useUiSettingsStore } from "../../../stores/UiSettingsStore";
import { kNone } from "../../../lib/groupRules";
import type { PageStore } from "../pageStore";

export const kHeaderRowPauseMs = 400;

export interface ColumnInfo {
  dtype?: string;
  unique_count?: number;
  null_count?: number;
  col_filters?: string[];
}

// The data session with the back end: the master file, its header row, the selection, and saving
// the result; with the request and message helpers every part of the page uses.
export interface SessionSlice {
  masterPath: string | null;
  columns: string[];
  sheetNames: string[] | null;
  activeSheet: string;
  stats: unknown[] | null;
  sourceRowCount: number;
  headerRow: number;
  saveName: string;
  saveType: SaveType;
  quickType: SaveType;

  setTranslate: (t: Translate) => void;
  translate: Translate;
  messageText: (section: string, message: string) => string;
  request: (body: Record<string, unknown>) => Promise<Outcome>;

  pickMasterFile: () => Promise<void>;
  loadDroppedPaths: (paths: readonly string[]) => Promise<void>;
  loadMasterFile: (path: string, sheet?: string) => Promise<boolean>;
  chooseSheet: (sheet: string) => Promise<void>;
  // Takes the typed text as the header row; false when it is refused (the status line says why).
  changeHeaderRow: (text: string) => boolean;
  applySelection: (list: readonly string[]) => Promise<void>;
  describeColumn: (column: string, fromSource: boolean) => Promise<ColumnInfo | null>;
  openContainingFolder: (path: string) => Promise<void>;
  saveCurrentResult: () => Promise<void>;
  resetPage: () => Promise<void>;
  resetSelectionPanel: () => void;
  setSaveName: (text: string) => void;
  setSaveType: (type: SaveType) => void;
  dispose: () => void;
}

function readStats(reply: Reply): unknown[] | null {
  return Array.isArray(reply.stats) ? reply.stats : null;
}

const clearColumnsView = () => useSelectedColumnsStore.getState().clearSelectedCols();

export const createSessionSlice: StateCreator<PageStore, [], [], SessionSlice> = (set, get) => {
  let translate: Translate = (key) => key;
  let headerTimer: ReturnType<typeof setTimeout> | undefined;
  // The header row the back end holds for the loaded file.
  let sentHeaderRow = 0;

  const sendHeaderRow = async (value: number) => {
    const outcome = await get().request({ header_row: value });
    if (outcome.kind === "failed") {
      get().showToast(get().messageText("message", outcome.message));
      return;
    }
    if (outcome.kind !== "ok") return;
    const { reply } = outcome;
    sentHeaderRow = value;
    clearColumnsView();
    set({ columns: readStringList(reply.columns), stats: readStats(reply) });
    get().setLastPreview(readPreview(reply.data_preview));
    const text = `${translate("message.HeaderRowSetTo")} : ${value}`;
    get().setStatus(text);
    get().showToast(text);
  };

  return {
    masterPath: null,
    columns: [],
    sheetNames: null,
    activeSheet: "",
    stats: null,
    sourceRowCount: 0,
    headerRow: 0,
    saveName: "",
    saveType: "csv",
    quickType: "csv",

    setTranslate: (t) => {
      translate = t;
    },
    translate: (key) => translate(key),
    messageText: (section, message) => backendMessageText(translate, section, message),

    // Every request of the page. An empty reply shows "Empty response"; a host fault reaches the
    // console only. Callers act on "ok" and "failed".
    request: async (body) => {
      const outcome = await sendRequest(body);
      if (outcome.kind === "empty") get().setStatus(translate("message.emptyResponse"));
      if (outcome.kind === "rejected") console.error("Request failed:", outcome.error);
      return outcome;
    },

    pickMasterFile: async () => {
      let chosen: string | null;
      try {
        chosen = await openFileDialog(useUiSettingsStore.getState().uiSettings.current_folder || undefined);
      } catch (error) {
        console.error("Failed to open the file dialog:", error);
        return;
      }
      if (chosen) await get().loadMasterFile(fileUriToPath(chosen));
    },

    loadDroppedPaths: async (paths) => {
      get().setDragHighlight(false);
      if (paths.length > 0) await get().loadMasterFile(fileUriToPath(paths[0]));
    },

    loadMasterFile: async (path, sheet) => {
      const body: Record<string, unknown> = { master_file: path };
      if (sheet !== undefined) body.sheet_name = sheet;
      const outcome = await get().request(body);
      if (outcome.kind === "failed") {
        set({ columns: [] });
        const cannotOpen = translate("message.cannotOpenFile").replace("{name}", lastComponent(path));
        const text = `${cannotOpen}: ${get().messageText("message", outcome.message)}`;
        get().setStatus(text);
        get().showToast(text + get().repeatMark());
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
      const settings = useUiSettingsStore.getState();
      if (folder !== "" && folder !== settings.uiSettings.current_folder) {
        settings.setUiSettings({ ...settings.uiSettings, current_folder: folder });
      }
      get().setLastPreview(readPreview(reply.data_preview));
      const sheetNames = Array.isArray(reply.sheet_names) ? readStringList(reply.sheet_names) : null;
      set({
        sheetNames,
        activeSheet: typeof reply.active_sheet === "string" ? reply.active_sheet : "",
      });
      clearColumnsView();
      get().setStatus(`${translate("message.fileLoaded")}: ${lastComponent(path)}`);
      const type = saveTypeFor(path);
      sentHeaderRow = 0;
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
      const rowCount = get().sourceRowCount;
      const reading = readHeaderRow(text, rowCount);
      if ("refusal" in reading) {
        if (reading.refusal === "notWhole") {
          get().setStatus(translate("message.headerRowNotWhole"));
          return false;
        }
        // The typing ended on a row the file does not have: nothing of it is sent, and the user
        // learns why.
        clearTimeout(headerTimer);
        headerTimer = undefined;
        set({ headerRow: sentHeaderRow });
        get().setStatus(`${translate("message.headerRowBelowRowCount")} (${rowCount})`);
        return false;
      }
      const { value } = reading;
      set({ headerRow: value });
      clearTimeout(headerTimer);
      headerTimer = setTimeout(() => {
        headerTimer = undefined;
        if (get().masterPath !== null) void sendHeaderRow(value);
      }, kHeaderRowPauseMs);
      return true;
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
      set({ stats: readStats(outcome.reply) });
      get().keepFiltersFor(names);
      get().setLastPreview(readPreview(outcome.reply.data_preview));
      get().setStatus(translate("message.appliedColumns").replace("{count}", String(names.length)));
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
      const folder = folderOf(path);
      if (folder === "") return;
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
        get().setStatus(translate("message.noDataToSave"));
        return;
      }
      const outcome = await get().request({ save_current_file: masterPath, new_file_name: name });
      if (outcome.kind === "failed") {
        const text = get().messageText("message", outcome.message);
        get().showToast(text);
        get().setStatus(text);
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
      sentHeaderRow = 0;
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
      get().setLastPreview(null);
      get().setStatus("");
      get().resetNewColumnPanel();
      get().resetGroupInputs();
      get().setGroupInputs({ groupByChoice: kNone });
    },

    // The selection panel's Reset: back to the unfiltered, unselected table of the chosen header
    // row.
    resetSelectionPanel: () => {
      clearColumnsView();
      get().setLastPreview(null);
      set({ stats: null });
      get().setStatus(translate("message.selectedColumnsReset"));
      get().resetFilterInputs();
      get().changeHeaderRow(String(get().headerRow));
      get().resetNewColumnPanel();
    },

    setSaveName: (text) => set({ saveName: text }),
    setSaveType: (type) => set({ saveType: type }),

    dispose: () => {
      clearTimeout(headerTimer);
      headerTimer = undefined;
    },
  };
};
