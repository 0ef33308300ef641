import { createStore, type StoreApi } from "zustand/vanilla";
import { createBackendClient, type BackendClient, type Outcome } from "../../lib/backend";
import { createChromeSlice, type ChromeSlice } from "./state/chromeSlice";
import { createFiltersSlice, type FiltersSlice } from "./state/filtersSlice";
import { createGroupSlice, type GroupSlice } from "./state/groupSlice";
import { createNewColumnSlice, type NewColumnSlice } from "./state/newColumnSlice";
import { createPreviewSlice, type PreviewSlice } from "./state/previewSlice";
import { createSavedSlice, type SavedSlice } from "./state/savedSlice";
import { createSessionSlice, type SessionSlice } from "./state/sessionSlice";

export type { Direction, TabName } from "./state/chromeSlice";
export type { FilterItem } from "./state/filtersSlice";
export type { PreviewState } from "./state/previewSlice";
export { previewRowCount } from "./state/previewSlice";
export type { ColumnInfo } from "./state/sessionSlice";
export { kHeaderRowPauseMs } from "./state/sessionSlice";

export type PageStore = SessionSlice &
  ChromeSlice &
  PreviewSlice &
  FiltersSlice &
  NewColumnSlice &
  GroupSlice &
  SavedSlice;

// The state and operations of one mount of the main page. Everything here starts afresh when the
// page mounts again; the column stores and the settings are shared and outlive it.
// The page's requests go to `client`, by default the back end over the host's call_backend.
export function createPageStore(client: BackendClient = createBackendClient()): StoreApi<PageStore> {
  return createStore<PageStore>()((...slice) => ({
    ...createSessionSlice(...slice),
    ...createChromeSlice(...slice),
    ...createPreviewSlice(...slice),
    ...createFiltersSlice(...slice),
    ...createNewColumnSlice(...slice),
    ...createGroupSlice(...slice),
    ...createSavedSlice(...slice),
    client: watchedClient(client, (outcome) => slice[1]().noteOutcome(outcome)),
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
