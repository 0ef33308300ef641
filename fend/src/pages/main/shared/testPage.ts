import { lookup } from "../../../i18n";
import type { StoreApi } from "zustand";
import type { BackendClient } from "../../../lib/backend";
import { noteText } from "../../../lib/notes";
import { bindPageActions } from "./actions/pageActions";
import { createPageStore, type PageStore } from "./pageStore";

export type Request = Record<string, unknown>;

export const preview = (columns: string[], rows: number) => ({
  columns,
  rows: Array.from({ length: rows }, (_, index) => Object.fromEntries(columns.map((c) => [c, index + 1]))),
});

// A back end that loads any path (3 columns, 120 rows), answers the other requests of the page,
// and records nothing. An override answers every request that holds its key.
export function fakeBackend(overrides: Record<string, (request: Request) => unknown> = {}) {
  return (request: Request): unknown => {
    for (const [key, answer] of Object.entries(overrides)) if (key in request) return answer(request);
    if ("master_file" in request) {
      return { status: "ok", columns: ["a", "b", "c"], stats: [120, 3], data_preview: preview(["a", "b", "c"], 23) };
    }
    if ("header_row" in request) {
      return { status: "ok", columns: ["x", "y"], stats: [119, 2], data_preview: preview(["x", "y"], 23) };
    }
    if ("selected_columns" in request) {
      const names = request.selected_columns as string[];
      return { status: "ok", selected_columns: names, stats: [120, names.length], data_preview: preview(names, 23) };
    }
    if ("get_preview_slice" in request) {
      const offset = Number(request.offset ?? 0);
      const limit = Number(request.limit ?? 50);
      return { status: "ok", data_preview: { ...preview(["a"], limit), start: offset, total: 120 } };
    }
    if ("save_current_file" in request) {
      return { status: "ok", message: "File saved", saved_path: `/data/${request.new_file_name}` };
    }
    if ("reset_master" in request) return { status: "ok", message: "Master file reset" };
    return { status: "500", message: "Unknown request" };
  };
}

// A page store on `client` (by default the back end the page API installed by the test answers
// for).
export function newPage(client?: BackendClient) {
  return createPageStore(client);
}

// The page's state with the status line and the toast as they are drawn in `language`.
export function shown(store: StoreApi<PageStore>, language = "en") {
  const state = store.getState();
  const t = (key: string) => lookup(language, key);
  return { ...state, statusText: noteText(state.status, t), toastText: noteText(state.toast, t) };
}

// The page's actions, on its own client.
export const actionsOf = (store: StoreApi<PageStore>) => bindPageActions(store);
