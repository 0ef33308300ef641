import type { DataPreview, PreviewRow } from "../../../lib/backend";
import {
  isWidePreview,
  kPreviewColumns,
  replyColumns,
  statNumber,
  type ColumnWindow,
  type PreviewMode,
} from "../../../lib/previewRows";
import type { PageStore } from "../shared/pageStore";
import type { SliceCreator } from "../shared/slice";

// The rows the preview shows besides the last preview: the head and tail pages and the window of
// the full mode.
export interface PreviewState {
  mode: PreviewMode;
  headRows: PreviewRow[] | null;
  tailRows: PreviewRow[] | null;
  windowRows: PreviewRow[];
  windowStart: number;
  windowTotal: number;
  windowLoading: boolean;
  // Wide results: the columns the held rows cover once the view has moved away from the last
  // preview's (null: the last preview's), and the short preview's rows for them.
  columnWindow: ColumnWindow | null;
  peekRows: PreviewRow[] | null;
}

export interface PreviewSlice {
  lastPreview: DataPreview | null;
  preview: PreviewState;
  // Counts the last previews: rows fetched for an older one are dropped.
  previewGeneration: number;
  // A new last preview drops every row fetched for the old one; the mode stays (fetching the rows
  // it shows is the showPreview action's).
  setLastPreview: (preview: DataPreview | null) => void;
  setPreview: (patch: Partial<PreviewState>) => void;
  // Keeps the rows of `mode` fetched for `columns` (wide results; null otherwise); rows held for
  // another column window are dropped, so that every held row covers the same columns.
  storeRows: (mode: PreviewMode, rows: PreviewRow[], columns: ColumnWindow | null, patch?: Partial<PreviewState>) => void;
}

const initialPreview: PreviewState = {
  mode: "peek",
  headRows: null,
  tailRows: null,
  windowRows: [],
  windowStart: 0,
  windowTotal: 0,
  windowLoading: false,
  columnWindow: null,
  peekRows: null,
};

export const createPreviewSlice: SliceCreator<PreviewSlice> = (set) => ({
  lastPreview: null,
  preview: { ...initialPreview },
  previewGeneration: 0,

  setLastPreview: (lastPreview) =>
    set((state) => ({
      lastPreview,
      previewGeneration: state.previewGeneration + 1,
      preview: { ...initialPreview, mode: state.preview.mode },
    })),

  setPreview: (patch) => set((state) => ({ preview: { ...state.preview, ...patch } })),

  storeRows: (mode, rows, columns, patch = {}) =>
    set((state) => {
      const held = heldColumns(state);
      const moved = columns !== null && (columns.start !== held.start || columns.names.length !== held.names.length);
      const dropped: Partial<PreviewState> = moved
        ? { headRows: null, tailRows: null, windowRows: [], peekRows: null, columnWindow: columns }
        : {};
      const own: Partial<PreviewState> =
        mode === "head" ? { headRows: rows } : mode === "tail" ? { tailRows: rows } : mode === "peek" ? { peekRows: rows } : { windowRows: rows };
      return { preview: { ...state.preview, ...dropped, ...patch, ...own } };
    }),
});

// The row count of the full mode: the window total when known, else stats[0], else the rows shown.
export function previewRowCount(state: Pick<PageStore, "preview" | "stats" | "lastPreview">): number {
  const { preview, stats, lastPreview } = state;
  if (preview.windowTotal > 0) return preview.windowTotal;
  const fromStats = statNumber(stats?.[0]);
  if (Number.isFinite(fromStats)) return fromStats;
  return preview.mode === "full" ? preview.windowRows.length : (lastPreview?.rows.length ?? 0);
}

// The columns the held rows cover: the moved column window, else the last preview's.
export function heldColumns(state: Pick<PageStore, "preview" | "lastPreview">): ColumnWindow {
  const { preview, lastPreview } = state;
  if (preview.columnWindow) return preview.columnWindow;
  return lastPreview ? replyColumns(lastPreview) : { start: 0, names: [] };
}

// The column keys of a request for rows of a wide result: the held column window.
export function columnRequest(state: Pick<PageStore, "preview" | "lastPreview">): Record<string, number> {
  if (!isWidePreview(state.lastPreview)) return {};
  return { column_offset: heldColumns(state).start, column_limit: kPreviewColumns };
}

// The column window of a slice of a wide result (null for a result that is not wide).
export function wideColumns(state: Pick<PageStore, "lastPreview">, slice: DataPreview): ColumnWindow | null {
  return isWidePreview(state.lastPreview) ? replyColumns(slice) : null;
}
