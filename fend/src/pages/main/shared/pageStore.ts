import { createStore, type StoreApi } from "zustand/vanilla";
import { createBackendClient, type BackendClient, type Outcome } from "../../../lib/backend";
import { keyed } from "../../../lib/notes";
import { createChromeSlice, type ChromeSlice } from "./chromeSlice";
import { createFiltersSlice, type FiltersSlice } from "../filters/filtersSlice";
import { createGroupSlice, type GroupSlice } from "../group/groupSlice";
import { createNewColumnSlice, type NewColumnSlice } from "../newColumn/newColumnSlice";
import { createPreviewSlice, type PreviewSlice } from "../preview/previewSlice";
import { createSavedSlice, type SavedSlice } from "../saved/savedSlice";
import { createSessionSlice, type SessionSlice } from "./sessionSlice";

export type { Direction, TabName } from "./chromeSlice";
export type { FilterItem } from "../filters/filtersSlice";
export type { PreviewState } from "../preview/previewSlice";
export { previewRowCount } from "../preview/previewSlice";
export type { ColumnInfo } from "./sessionSlice";
export { kHeaderRowPauseMs } from "./sessionSlice";

// The back end's requests, which no slice owns: an empty reply shows "Empty response", a host
// fault reaches the console only, and the actions act on "ok" and "failed".
export interface PageClient {
  client: BackendClient;
}

export type PageStore = SessionSlice &
  ChromeSlice &
  PreviewSlice &
  FiltersSlice &
  NewColumnSlice &
  GroupSlice &
  SavedSlice &
  PageClient;

// The state of one mount of the main page, each part with its own setters (the operations that
// change several parts are the actions). Everything here starts afresh when the page mounts
// again; the column stores and the settings are shared and outlive it.
// The page's requests go to `client`, by default the back end over the host's call_backend.
export function createPageStore(client: BackendClient = createBackendClient()): StoreApi<PageStore> {
  return createStore<PageStore>()((set, get) => ({
    ...createSessionSlice(set, get),
    ...createChromeSlice(set, get),
    ...createPreviewSlice(set, get),
    ...createFiltersSlice(set, get),
    ...createNewColumnSlice(set, get),
    ...createGroupSlice(set, get),
    ...createSavedSlice(set, get),
    client: watchedClient(client, (outcome) => {
      if (outcome.kind === "empty") get().setStatus(keyed("message.emptyResponse"));
      if (outcome.kind === "rejected") console.error("Request failed:", outcome.error);
    }),
  }));
}

// The client whose every outcome also goes to `note`.
function watchedClient(client: BackendClient, note: (outcome: Outcome<unknown>) => void): BackendClient {
  type Call = (...args: unknown[]) => Promise<Outcome<unknown>>;
  const watched: Record<string, Call> = {};
  for (const [name, call] of Object.entries(client) as [string, Call][]) {
    watched[name] = async (...args) => {
      const outcome = await call(...args);
      note(outcome);
      return outcome;
    };
  }
  return watched as unknown as BackendClient;
}
