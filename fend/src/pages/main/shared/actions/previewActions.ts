import type { DataPreview, DataReply } from "../../../../lib/backend";
import { kPageSize, type PreviewMode } from "../../../../lib/previewRows";
import { columnRequest, wideColumns } from "../../preview/previewSlice";
import type { Action, Step } from "./action";

// Head and tail pages: any reply but "ok", or one for an older preview, leaves the rows shown as
// they were.
export const fetchEdgeRows: Action<[mode: "head" | "tail"], void> = (store, { client }) => async (mode) => {
  const generation = store.getState().previewGeneration;
  const outcome = await client.previewSlice(mode, kPageSize, undefined, columnRequest(store.getState()));
  if (outcome.kind !== "ok" || generation !== store.getState().previewGeneration) return;
  const slice = outcome.reply.data_preview;
  if (slice) store.getState().storeRows(mode, slice.rows, wideColumns(store.getState(), slice));
};

// A new last preview: every row fetched for the old one goes, and the head or tail page is fetched
// when that mode is chosen (the full mode's window follows the scroller).
export const showPreview: Step<[preview: DataPreview | null]> = (store, deps) => (preview) => {
  store.getState().setLastPreview(preview);
  const { mode } = store.getState().preview;
  if (mode === "head" || mode === "tail") void fetchEdgeRows(store, deps)(mode);
};

// The counts and preview of a reply that carries them.
export const applyDataReply: Step<[reply: Pick<DataReply, "stats" | "data_preview">]> = (store, deps) => (reply) => {
  store.getState().setStats(reply.stats);
  showPreview(store, deps)(reply.data_preview);
};

export const choosePreviewMode: Step<[mode: PreviewMode]> = (store, deps) => (mode) => {
  store.getState().setPreview({ mode });
  const { preview, lastPreview } = store.getState();
  if (!lastPreview) return;
  if (mode === "head" && preview.headRows === null) void fetchEdgeRows(store, deps)("head");
  else if (mode === "tail" && preview.tailRows === null) void fetchEdgeRows(store, deps)("tail");
};
