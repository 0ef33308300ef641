import type { StateCreator } from "zustand";
import { keyed } from "../../../lib/notes";
import {
  type BackendClient,
  type ColumnInfo,
  type DataPreview,
  type DataReply,
  type LoadReply,
  type Outcome,
} from "../../../lib/backend";
import { fetchAllNames, namesArePaged } from "../../../lib/columnNames";
import { readHeaderRow } from "../../../lib/headerRow";
import { folderOf, lastComponent, outputFileName, saveTypeFor, type SaveType } from "../../../lib/paths";
import { kSeparatorCell, statNumber } from "../../../lib/previewRows";
import { shellOpen } from "../../../platform";
import { useSelectedColumnsStore } from "../../../stores/SelectedColumnsStore";
import type { PageStore } from "../pageStore";

export const kHeaderRowPauseMs = 400;
// Rows shown from each end of a table that a data reply would preview in part.
const kPeekEdge = 10;

export type { ColumnInfo } from "../../../lib/backend";

// The data session with the back end: the master file, its header row, the selection, and saving
// the result; with the request and message helpers every part of the page uses.
export interface SessionSlice {
  masterPath: string | null;
  // The working table's column names as far as the page holds them (all of an ordinary table, the
  // first page of a wide one) and how many columns it has.
  columns: string[];
  columnCount: number;
  sheetNames: string[] | null;
  activeSheet: string;
  stats: unknown[] | null;
  sourceRowCount: number;
  headerRow: number;
  saveName: string;
  saveType: SaveType;

  // The back end's requests; an empty reply shows "Empty response", a host fault reaches the
  // console only, and callers act on "ok" and "failed".
  client: BackendClient;
  noteOutcome: (outcome: Outcome<unknown>) => void;
  // Shows the counts and preview of a reply that carries them.
  applyDataReply: (reply: Pick<DataReply, "stats" | "data_preview">) => void;

  // The page's view of a newly loaded file: its path, columns, counts and sheets, the save types
  // of its extension and header row 0.
  showLoadedFile: (path: string, reply: Pick<LoadReply, "columns" | "column_count" | "stats" | "sheet_names" | "active_sheet">) => void;
  // No file: the page's view of the file emptied.
  clearLoadedFile: () => void;
  setActiveSheet: (sheet: string) => void;
  // The names a reply gave, with the count it gave when it named only the first of them.
  setColumns: (columns: string[], count?: number) => void;
  // Every column name of the working table, fetched when the page holds only some; null when the
  // back end did not give them.
  allColumnNames: () => Promise<string[] | null>;
  // Whether the working table has a column of exactly that name.
  hasColumn: (name: string) => Promise<boolean>;
  // Takes the typed text as the header row; false when it is refused (the status line says why).
  changeHeaderRow: (text: string) => boolean;
  // Sends the header row at once; true when the back end took it (the page then shows its table).
  sendHeaderRow: (value: number, announce: boolean) => Promise<boolean>;
  // The header row the back end holds after a request that set it by itself.
  heldHeaderRow: (value: number) => void;
  // Shows the back end's current table as it stands (columns, counts, first and last rows), with
  // no selection: after a request that changed the table without saying how.
  takeCurrentTable: () => Promise<boolean>;
  // True when the back end took the selection.
  applySelection: (list: readonly string[]) => Promise<boolean>;
  describeColumn: (column: string, fromSource: boolean) => Promise<ColumnInfo | null>;
  openContainingFolder: (path: string) => Promise<void>;
  saveCurrentResult: () => Promise<void>;
  resetSelectionPanel: () => void;
  setSaveName: (text: string) => void;
  setSaveType: (type: SaveType) => void;
  dispose: () => void;
}

const clearColumnsView = () => useSelectedColumnsStore.getState().clearSelectedCols();

export const createSessionSlice: StateCreator<PageStore, [], [], SessionSlice> = (set, get) => {
  let headerTimer: ReturnType<typeof setTimeout> | undefined;
  // The header row the back end holds for the loaded file.
  let sentHeaderRow = 0;

  // Fills the page from a reply that carries the working table: the column list, the counts and the
  // preview, with no selection.
  const showWorkingTable = (reply: DataReply & { columns: string[]; column_count?: number }) => {
    clearColumnsView();
    get().setColumns(reply.columns, reply.column_count);
    get().applyDataReply(reply);
  };

  // The first and last rows of the current table in the form of a data reply's preview: all rows
  // up to twice the edge, else the first and last `kPeekEdge` with three rows of "..." between.
  const fetchPeek = async (): Promise<DataPreview | null> => {
    const first = await get().client.previewSlice("head", 2 * kPeekEdge);
    if (first.kind !== "ok") return null;
    const head = first.reply.data_preview;
    if (!head) return null;
    const total = statNumber(head.total);
    if (!Number.isFinite(total) || total <= 2 * kPeekEdge) return { columns: head.columns, rows: head.rows, total };
    const last = await get().client.previewSlice("tail", kPeekEdge);
    const tail = last.kind === "ok" ? last.reply.data_preview : null;
    if (!tail) return null;
    const separator = Object.fromEntries(head.columns.map((column) => [column, kSeparatorCell]));
    const rows = [...head.rows.slice(0, kPeekEdge), separator, separator, separator, ...tail.rows];
    return { columns: head.columns, rows, total };
  };
  return {
    masterPath: null,
    columns: [],
    columnCount: 0,
    sheetNames: null,
    activeSheet: "",
    stats: null,
    sourceRowCount: 0,
    headerRow: 0,
    saveName: "",
    saveType: "csv",


    // Set by the store: the client whose every outcome passes `noteOutcome`.
    client: undefined as unknown as BackendClient,
    noteOutcome: (outcome) => {
      if (outcome.kind === "empty") get().setStatus(keyed("message.emptyResponse"));
      if (outcome.kind === "rejected") console.error("Request failed:", outcome.error);
    },

    applyDataReply: (reply) => {
      set({ stats: reply.stats });
      get().setLastPreview(reply.data_preview);
    },

    showLoadedFile: (path, reply) => {
      const sourceRows = statNumber(reply.stats?.[0]);
      const type = saveTypeFor(path);
      sentHeaderRow = 0;
      set({
        masterPath: path,
        columns: reply.columns,
        columnCount: Math.max(reply.column_count ?? 0, reply.columns.length),
        stats: reply.stats,
        sourceRowCount: Number.isFinite(sourceRows) ? sourceRows : 0,
        sheetNames: reply.sheet_names,
        activeSheet: reply.active_sheet,
        saveType: type,
        headerRow: 0,
      });
    },

    clearLoadedFile: () => {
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
        columnCount: 0,
      });
    },

    setActiveSheet: (sheet) => set({ activeSheet: sheet }),
    setColumns: (columns, count) => set({ columns, columnCount: Math.max(count ?? 0, columns.length) }),

    allColumnNames: async () => {
      const { columns, columnCount, client } = get();
      return namesArePaged(columns, columnCount) ? fetchAllNames(client) : [...columns];
    },

    hasColumn: async (name) => {
      const { columns, columnCount, client } = get();
      if (!namesArePaged(columns, columnCount)) return columns.includes(name);
      const found = await fetchAllNames(client, name);
      return found === null ? columns.includes(name) : found.includes(name);
    },

    changeHeaderRow: (text) => {
      const rowCount = get().sourceRowCount;
      const reading = readHeaderRow(text, rowCount);
      if ("refusal" in reading) {
        if (reading.refusal === "notWhole") {
          get().setStatus(keyed("message.headerRowNotWhole"));
          return false;
        }
        // The typing ended on a row the file does not have: nothing of it is sent, and the user
        // learns why.
        clearTimeout(headerTimer);
        headerTimer = undefined;
        set({ headerRow: sentHeaderRow });
        get().setStatus(keyed("message.headerRowBelowRowCount"), ` (${rowCount})`);
        return false;
      }
      const { value } = reading;
      set({ headerRow: value });
      clearTimeout(headerTimer);
      headerTimer = setTimeout(() => {
        headerTimer = undefined;
        if (get().masterPath !== null) void get().sendHeaderRow(value, true);
      }, kHeaderRowPauseMs);
      return true;
    },

    sendHeaderRow: async (value, announce) => {
      const outcome = await get().client.headerRow(value);
      if (!get().report(outcome, { toast: "message" }) || outcome.kind !== "ok") return false;
      sentHeaderRow = value;
      set({ headerRow: value });
      showWorkingTable(outcome.reply);
      if (announce) {
        const text = [keyed("message.HeaderRowSetTo"), ` : ${value}`];
        get().setStatus(...text);
        get().showToast(...text);
      }
      return true;
    },

    heldHeaderRow: (value) => {
      clearTimeout(headerTimer);
      headerTimer = undefined;
      sentHeaderRow = value;
      set({ headerRow: value });
    },

    takeCurrentTable: async () => {
      const peek = await fetchPeek();
      if (!peek) return false;
      clearColumnsView();
      set({ columns: peek.columns, columnCount: peek.columns.length, stats: [peek.total, peek.columns.length] });
      get().setLastPreview({ columns: peek.columns, rows: peek.rows });
      return true;
    },

    applySelection: async (list) => {
      if (get().masterPath === null) return false;
      if (list.length === 0) {
        get().setStatus(keyed("message.noColumnsSelected"));
        return false;
      }
      const names = [...list];
      const outcome = await get().client.selectedColumns(names);
      if (!get().report(outcome, { toast: "message", status: "info" }) || outcome.kind !== "ok") return false;
      get().keepFiltersFor(names);
      get().applyDataReply(outcome.reply);
      get().setStatus(keyed("message.appliedColumns", { count: names.length }));
      return true;
    },

    describeColumn: async (column, fromSource) => {
      if (get().masterPath === null) return null;
      const outcome = await get().client.columnInfo(column, fromSource);
      return outcome.kind === "ok" ? outcome.reply.info : null;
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
        get().setStatus(keyed("message.noDataToSave"));
        return;
      }
      const outcome = await get().client.saveCurrentFile(masterPath, name);
      if (!get().report(outcome, { toast: "message", status: "message" }) || outcome.kind !== "ok") return;
      const text = [keyed("message.fileSavedAs"), `: ${lastComponent(outcome.reply.saved_path)}`];
      get().showToast(...text);
      get().setStatus(...text);
    },

    // The selection panel's Reset: back to the unfiltered, unselected table of the chosen header
    // row.
    resetSelectionPanel: () => {
      clearColumnsView();
      get().setLastPreview(null);
      set({ stats: null });
      get().setStatus(keyed("message.selectedColumnsReset"));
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
