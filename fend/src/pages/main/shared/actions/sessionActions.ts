import type { ColumnInfo, DataPreview, DataReply } from "../../../../lib/backend";
import { fetchAllNames, kNamePage, namesArePaged } from "../../../../lib/columnNames";
import { readHeaderRow } from "../../../../lib/headerRow";
import { keyed } from "../../../../lib/notes";
import { folderOf, lastComponent, outputFileName } from "../../../../lib/paths";
import { kSeparatorCell, statNumber } from "../../../../lib/previewRows";
import { shellOpen } from "../../../../platform";
import { useSelectedColumnsStore } from "../../../../stores/SelectedColumnsStore";
import { applyDataReply, showPreview } from "./previewActions";
import { tellBoth, type Action, type ActionDeps, type PageStoreApi, type Step } from "./action";

// Rows shown from each end of a table that a data reply would preview in part.
const kPeekEdge = 10;

const clearColumnsView = () => useSelectedColumnsStore.getState().clearSelectedCols();

// The description of a column of the working table, or of the source table as loaded.
export const describeColumn: Action<[column: string, fromSource: boolean], ColumnInfo | null> =
  (store, { client }) =>
  async (column, fromSource) => {
    if (store.getState().masterPath === null) return null;
    const outcome = await client.columnInfo(column, fromSource);
    return outcome.kind === "ok" ? outcome.reply.info : null;
  };

// Every column name of the working table, fetched when the page holds only some; null when the
// back end did not give them.
export const allColumnNames: Action<[], string[] | null> = (store, { client }) => async () => {
  const { columns, columnCount } = store.getState();
  return namesArePaged(columns, columnCount) ? fetchAllNames(client) : [...columns];
};

// Whether the working table has a column of exactly that name.
export const hasColumn: Action<[name: string], boolean> = (store, { client }) => async (name) => {
  const { columns, columnCount } = store.getState();
  if (!namesArePaged(columns, columnCount)) return columns.includes(name);
  const found = await fetchAllNames(client, name);
  return found === null ? columns.includes(name) : found.includes(name);
};

// Fills the page from a reply that carries the working table: the column list, the counts and the
// preview, with no selection.
function showWorkingTable(store: PageStoreApi, deps: ActionDeps, reply: DataReply & { columns: string[]; column_count?: number }) {
  clearColumnsView();
  store.getState().setColumns(reply.columns, reply.column_count);
  applyDataReply(store, deps)(reply);
}

// Sends the header row at once; true when the back end took it (the page then shows its table).
export const sendHeaderRow: Action<[value: number, announce: boolean], boolean> = (store, deps) => async (value, announce) => {
  const outcome = await deps.client.headerRow(value);
  if (!store.getState().report(outcome, { toast: "message" }) || outcome.kind !== "ok") return false;
  store.getState().headerRowSent(value);
  showWorkingTable(store, deps, outcome.reply);
  if (announce) tellBoth(store, keyed("message.HeaderRowSetTo"), ` : ${value}`);
  return true;
};

// Takes the typed text as the header row, sent after a pause in the typing; false when it is
// refused (the status line says why).
export const changeHeaderRow: Step<[text: string], boolean> = (store, deps) => (text) => {
  const page = store.getState();
  const rowCount = page.sourceRowCount;
  const reading = readHeaderRow(text, rowCount);
  if ("refusal" in reading) {
    if (reading.refusal === "notWhole") {
      page.setStatus(keyed("message.headerRowNotWhole"));
      return false;
    }
    // The typing ended on a row the file does not have: nothing of it is sent, and the user
    // learns why.
    page.dropTypedHeaderRow();
    page.setStatus(keyed("message.headerRowBelowRowCount"), ` (${rowCount})`);
    return false;
  }
  const { value } = reading;
  page.typeHeaderRow(value, () => {
    if (store.getState().masterPath !== null) void sendHeaderRow(store, deps)(value, true);
  });
  return true;
};

// The first and last rows of the current table in the form of a data reply's preview: all rows
// up to twice the edge, else the first and last `kPeekEdge` with three rows of "..." between.
async function fetchPeek({ client }: ActionDeps): Promise<DataPreview | null> {
  const first = await client.previewSlice("head", 2 * kPeekEdge);
  if (first.kind !== "ok") return null;
  const head = first.reply.data_preview;
  if (!head) return null;
  const total = statNumber(head.total);
  // A wide table's preview names only its first columns; the count tells how many there are.
  const columnWindow = head.column_count === undefined ? {} : { column_start: head.column_start ?? 0, column_count: head.column_count };
  if (!Number.isFinite(total) || total <= 2 * kPeekEdge) return { columns: head.columns, rows: head.rows, total, ...columnWindow };
  const last = await client.previewSlice("tail", kPeekEdge);
  const tail = last.kind === "ok" ? last.reply.data_preview : null;
  if (!tail) return null;
  const separator = Object.fromEntries(head.columns.map((column) => [column, kSeparatorCell]));
  const rows = [...head.rows.slice(0, kPeekEdge), separator, separator, separator, ...tail.rows];
  return { columns: head.columns, rows, total, ...columnWindow };
}

// The back end's two tables as they stand: the working table's column names (the first page of
// them, and how many there are) and the current table's first and last rows and counts.
export interface BackendTables {
  names: string[];
  nameCount: number;
  peek: DataPreview;
}

// What the back end holds: its tables; "none" when it answers that no file is loaded; null when
// its answer could not be had.
export async function fetchBackendTables(deps: ActionDeps): Promise<BackendTables | "none" | null> {
  const names = await deps.client.columnNames(0, kNamePage);
  if (names.kind === "failed") return "none";
  if (names.kind !== "ok") return null;
  const peek = await fetchPeek(deps);
  if (!peek) return null;
  const { reply } = names;
  return { names: reply.names, nameCount: Math.max(reply.total ?? 0, reply.names.length), peek };
}

// Shows the back end's tables as fetched, with no selection: the column list (and every column
// choice) names the working table, what the next filter or query runs on; the counts and the
// preview show the current table, what Save writes.
export const showBackendTables: Step<[tables: BackendTables]> = (store, deps) => (tables) => {
  const { names, nameCount, peek } = tables;
  clearColumnsView();
  store.getState().setColumns(names, nameCount);
  store.getState().setStats([peek.total, peek.column_count ?? peek.columns.length]);
  const { columns, rows, column_start, column_count } = peek;
  showPreview(store, deps)(column_count === undefined ? { columns, rows } : { columns, rows, column_start, column_count });
};

// After a request that changed the back end's tables without saying how: the page shows them as
// they stand. False when they could not be had.
export const takeBackendTables: Action<[], boolean> = (store, deps) => async () => {
  const tables = await fetchBackendTables(deps);
  if (tables === null || tables === "none") return false;
  showBackendTables(store, deps)(tables);
  return true;
};

// The selection's Apply: the back end keeps the listed columns, and the filter list only the rows
// on them. True when the back end took the selection.
export const applySelection: Action<[list: readonly string[]], boolean> = (store, deps) => async (list) => {
  if (store.getState().masterPath === null) return false;
  if (list.length === 0) {
    store.getState().setStatus(keyed("message.noColumnsSelected"));
    return false;
  }
  const names = [...list];
  const outcome = await deps.client.selectedColumns(names);
  const page = store.getState();
  if (!page.report(outcome, { toast: "message", status: "info" }) || outcome.kind !== "ok") return false;
  page.keepFiltersFor(names);
  applyDataReply(store, deps)(outcome.reply);
  page.setStatus(keyed("message.appliedColumns", { count: names.length }));
  return true;
};

// The save row: the shown result written beside the master file.
export const saveCurrentResult: Action<[], void> = (store, { client }) => async () => {
  const { masterPath, lastPreview, saveName, saveType } = store.getState();
  if (masterPath === null) return;
  const name = outputFileName(saveName, masterPath, saveType);
  if (!lastPreview || lastPreview.columns.length === 0) {
    store.getState().setStatus(keyed("message.noDataToSave"));
    return;
  }
  const outcome = await client.saveCurrentFile(masterPath, name);
  if (!store.getState().report(outcome, { toast: "message", status: "message" }) || outcome.kind !== "ok") return;
  tellBoth(store, keyed("message.fileSavedAs"), `: ${lastComponent(outcome.reply.saved_path)}`);
};

// Opens the folder that holds `path` in the system's file manager.
export const openContainingFolder: Action<[path: string], void> = () => async (path) => {
  const folder = folderOf(path);
  if (folder === "") return;
  try {
    await shellOpen(folder);
  } catch (error) {
    console.error("Failed to open the folder:", error);
  }
};
