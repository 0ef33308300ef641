import { kNamePage } from "../../../../lib/columnNames";
import { keyed } from "../../../../lib/notes";
import type { Action, PageStoreApi } from "./action";
import { closeFileView, showNewFile } from "./pageActions";
import { fetchBackendTables, showBackendTables, type BackendTables } from "./sessionActions";

// A load whose reply the page could not read: the file and sheet it asked for.
export interface UnreadLoad {
  path: string;
  sheet?: string;
}

// Whether the back end's tables are the ones the page shows: the same column names and counts.
function shownAlready(store: PageStoreApi, { names, nameCount, peek }: BackendTables) {
  const { columns, columnCount, stats } = store.getState();
  const shownNames = columns.slice(0, kNamePage);
  return (
    nameCount === columnCount &&
    names.length === shownNames.length &&
    names.every((name, index) => name === shownNames[index]) &&
    stats?.[0] === peek.total
  );
}

// After a request whose reply could not be read, the page cannot know what the back end did. It
// asks the back end for its tables and shows them, so that the page shows (and Save writes) what
// the back end holds:
// - after a load, tables other than those shown are the new file's (a load that failed leaves
//   the back end's tables as they were);
// - no file held: the page shows none either;
// - tables that cannot be read either: the file is closed on both sides, so that nothing the page
//   does not show can be saved.
export const catchUp: Action<[load?: UnreadLoad], void> = (store, deps) => async (load) => {
  const tables = await fetchBackendTables(deps);
  if (tables === null) {
    await deps.client.resetMaster();
    closeFileView(store, deps)();
    store.getState().setStatus(keyed("message.closedUnreadable"));
    return;
  }
  if (tables === "none") {
    closeFileView(store, deps)();
    store.getState().setStatus(keyed("message.unreadableReply"));
    return;
  }
  if (load && (store.getState().masterPath === null || !shownAlready(store, tables))) {
    const stats = [tables.peek.total, tables.peek.column_count ?? tables.peek.columns.length];
    showNewFile(store, deps)(load.path, {
      columns: tables.names,
      column_count: tables.nameCount,
      stats,
      sheet_names: null,
      active_sheet: load.sheet ?? "",
    });
  }
  showBackendTables(store, deps)(tables);
  store.getState().setStatus(keyed("message.caughtUp"));
};
