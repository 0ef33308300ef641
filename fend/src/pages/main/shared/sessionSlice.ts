import type { LoadReply } from "../../../lib/backend";
import { saveTypeFor, type SaveType } from "../../../lib/paths";
import { statNumber } from "../../../lib/previewRows";
import type { SliceCreator } from "./slice";

export const kHeaderRowPauseMs = 400;

export type { ColumnInfo } from "../../../lib/backend";

// The data session with the back end: the master file, its header row, the working table's
// columns and counts, and the save row's choices.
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

  // The page's view of a newly loaded file: its path, columns, counts and sheets, the save types
  // of its extension and header row 0.
  showLoadedFile: (path: string, reply: Pick<LoadReply, "columns" | "column_count" | "stats" | "sheet_names" | "active_sheet">) => void;
  // No file: the page's view of the file emptied.
  clearLoadedFile: () => void;
  setActiveSheet: (sheet: string) => void;
  // The names a reply gave, with the count it gave when it named only the first of them.
  setColumns: (columns: string[], count?: number) => void;
  setStats: (stats: unknown[] | null) => void;
  // The typed header row, shown at once and handed to `send` after a pause in the typing; a newer
  // one replaces it before it is sent.
  typeHeaderRow: (value: number, send: () => void) => void;
  // The typed header row is dropped unsent: the one the back end holds is shown again.
  dropTypedHeaderRow: () => void;
  // The back end took `value` as the header row (a row typed since still goes when its pause ends).
  headerRowSent: (value: number) => void;
  // The header row the back end holds after a request that set it by itself.
  heldHeaderRow: (value: number) => void;
  setSaveName: (text: string) => void;
  setSaveType: (type: SaveType) => void;
  dispose: () => void;
}

export const createSessionSlice: SliceCreator<SessionSlice> = (set) => {
  let headerTimer: ReturnType<typeof setTimeout> | undefined;
  // The header row the back end holds for the loaded file.
  let sentHeaderRow = 0;

  const stopHeaderTimer = () => {
    clearTimeout(headerTimer);
    headerTimer = undefined;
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
      stopHeaderTimer();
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
    setStats: (stats) => set({ stats }),

    typeHeaderRow: (value, send) => {
      set({ headerRow: value });
      clearTimeout(headerTimer);
      headerTimer = setTimeout(() => {
        headerTimer = undefined;
        send();
      }, kHeaderRowPauseMs);
    },

    dropTypedHeaderRow: () => {
      stopHeaderTimer();
      set({ headerRow: sentHeaderRow });
    },

    headerRowSent: (value) => {
      sentHeaderRow = value;
      set({ headerRow: value });
    },

    heldHeaderRow: (value) => {
      stopHeaderTimer();
      sentHeaderRow = value;
      set({ headerRow: value });
    },

    setSaveName: (text) => set({ saveName: text }),
    setSaveType: (type) => set({ saveType: type }),

    dispose: stopHeaderTimer,
  };
};
