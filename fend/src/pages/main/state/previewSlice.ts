import type { StateCreator } from "zustand";
import type { DataPreview, PreviewRow } from "../../../lib/backend";
import { kPageSize, statNumber, type PreviewMode } from "../../../lib/previewRows";
import type { PageStore } from "../pageStore";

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
}

export interface PreviewSlice {
  lastPreview: DataPreview | null;
  preview: PreviewState;
  // Counts the last previews: rows fetched for an older one are dropped.
  previewGeneration: number;
  // A new last preview drops every row fetched for the old one and fetches the head or tail page
  // when that mode is chosen (the full mode's window follows the scroller).
  setLastPreview: (preview: DataPreview | null) => void;
  setPreview: (patch: Partial<PreviewState>) => void;
  choosePreviewMode: (mode: PreviewMode) => void;
  fetchEdgeRows: (mode: "head" | "tail") => Promise<void>;
}

const initialPreview: PreviewState = {
  mode: "peek",
  headRows: null,
  tailRows: null,
  windowRows: [],
  windowStart: 0,
  windowTotal: 0,
  windowLoading: false,
};

export const createPreviewSlice: StateCreator<PageStore, [], [], PreviewSlice> = (set, get) => ({
  lastPreview: null,
  preview: { ...initialPreview },
  previewGeneration: 0,

  setLastPreview: (lastPreview) => {
    set((state) => ({
      lastPreview,
      previewGeneration: state.previewGeneration + 1,
      preview: { ...initialPreview, mode: state.preview.mode },
    }));
    const { mode } = get().preview;
    if (mode === "head" || mode === "tail") void get().fetchEdgeRows(mode);
  },

  setPreview: (patch) => set((state) => ({ preview: { ...state.preview, ...patch } })),

  choosePreviewMode: (mode) => {
    get().setPreview({ mode });
    const { preview, lastPreview } = get();
    if (!lastPreview) return;
    if (mode === "head" && preview.headRows === null) void get().fetchEdgeRows("head");
    else if (mode === "tail" && preview.tailRows === null) void get().fetchEdgeRows("tail");
  },

  // Head and tail pages: any reply but "ok", or one for an older preview, leaves the rows shown as
  // they were.
  fetchEdgeRows: async (mode) => {
    const generation = get().previewGeneration;
    const outcome = await get().client.previewSlice(mode, kPageSize);
    if (outcome.kind !== "ok" || generation !== get().previewGeneration) return;
    const rows = outcome.reply.data_preview?.rows;
    if (rows) get().setPreview(mode === "head" ? { headRows: rows } : { tailRows: rows });
  },
});

// The row count of the full mode: the window total when known, else stats[0], else the rows shown.
export function previewRowCount(state: Pick<PageStore, "preview" | "stats" | "lastPreview">): number {
  const { preview, stats, lastPreview } = state;
  if (preview.windowTotal > 0) return preview.windowTotal;
  const fromStats = statNumber(stats?.[0]);
  if (Number.isFinite(fromStats)) return fromStats;
  return preview.mode === "full" ? preview.windowRows.length : (lastPreview?.rows.length ?? 0);
}
