import { createStore, type StoreApi } from "zustand/vanilla";
import { createBackendClient, type BackendClient, type Outcome } from "../../../lib/backend";
import { keyed } from "../../../lib/notes";
import { catchUp } from "./actions/catchUpActions";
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

// The back end's requests, which no slice owns: an empty reply shows "Empty response", a request
// that could not be sent reaches the console only, a reply that cannot be read is told in the
// toast and the status line, and the actions act on "ok" and "failed". After such a reply to a request that may have
// changed the back end's tables, the page catches up with them (`catchingUp` until it has).
export interface PageClient {
  client: BackendClient;
  catchingUp: Promise<void> | null;
}

// The requests that may change the back end's tables.
const kChangesTables: ReadonlySet<string> = new Set([
  "masterFile",
  "resetMaster",
  "headerRow",
  "selectedColumns",
  "convertColumn",
  "applyFilterSet",
  "quickApplySave",
  "addNewColumn",
  "applyQuery",
]);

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
  return createStore<PageStore>()((set, get, api) => ({
    ...createSessionSlice(set, get),
    ...createChromeSlice(set, get),
    ...createPreviewSlice(set, get),
    ...createFiltersSlice(set, get),
    ...createNewColumnSlice(set, get),
    ...createGroupSlice(set, get),
    ...createSavedSlice(set, get),
    catchingUp: null,
    client: watchedClient(client, (name, args, outcome) => {
      if (outcome.kind === "empty") get().setStatus(keyed("message.emptyResponse"));
      if (outcome.kind === "rejected") console.error("Request failed:", outcome.error);
      if (outcome.kind !== "unreadable") return;
      console.error("Unreadable reply:", outcome.error);
      get().setStatus(keyed("message.unreadableReply"));
      get().showToast(keyed("message.unreadableReply"), get().repeatMark());
      // One catch-up at a time: the requests of a catch-up do not start another.
      if (!kChangesTables.has(name) || get().catchingUp !== null) return;
      const load = name === "masterFile" ? { path: String(args[0]), sheet: args[1] === undefined ? undefined : String(args[1]) } : undefined;
      // It starts once the action that sent the request has taken its outcome.
      const run = new Promise((resolve) => setTimeout(resolve, 0))
        .then(() => catchUp(api, { client: get().client })(load))
        .catch((error: unknown) => console.error("Catching up failed:", error))
        .finally(() => set({ catchingUp: null }));
      set({ catchingUp: run });
    }),
  }));
}

// The client whose every outcome also goes to `note`, with the request's name and arguments.
function watchedClient(client: BackendClient, note: (name: string, args: unknown[], outcome: Outcome<unknown>) => void): BackendClient {
  type Call = (...args: unknown[]) => Promise<Outcome<unknown>>;
  const watched: Record<string, Call> = {};
  for (const [name, call] of Object.entries(client) as [string, Call][]) {
    watched[name] = async (...args) => {
      const outcome = await call(...args);
      note(name, args, outcome);
      return outcome;
    };
  }
  return watched as unknown as BackendClient;
}
