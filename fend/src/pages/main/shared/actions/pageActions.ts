import type { NewColumnReply, Outcome } from "../../../../lib/backend";
import { fileUriToPath } from "../../../../lib/fileUriToPath";
import { afterPaint } from "../../../../lib/frames";
import { applyRequest, kNone } from "../../../../lib/groupRules";
import { newColumnRequest, type NewColumn } from "../../../../lib/newColumns";
import { keyed, said } from "../../../../lib/notes";
import { folderOf, lastComponent, outputFileName, saveTypeFor } from "../../../../lib/paths";
import { filterItemsOf, groupListsOf, isRecord, newColumnsOf, textItems, textOf, type RecordOf } from "../../../../lib/savedSetContent";
import { isGroupSetData, quickSetChoice, savedSetName, storedHeaderRow, type SavedSetEntry } from "../../../../lib/savedSets";
import { openFileDialog } from "../../../../platform";
import { usePopulateColumnsStore } from "../../../../stores/PopulateColumnsStore";
import { useSelectedColumnsStore } from "../../../../stores/SelectedColumnsStore";
import { useUiSettingsStore } from "../../../../stores/UiSettingsStore";
import type { PageStore } from "../pageStore";
import { oneAtATime, tellBoth, toastMarked, toastSpacedMark, type Action, type ActionDeps, type PageStoreApi, type Step } from "./action";
import { addFilterItem, applyFilterList, convertFilterColumn, loadFilterColumnInfo, resetFilterSection, saveFilterList } from "./filterActions";
import { addGroupBy, applyQuery, saveGroupSettings } from "./groupActions";
import { addNewColumn, loadSourceInfo, resetNewColumnPanel } from "./newColumnActions";
import { applyDataReply, choosePreviewMode, showPreview } from "./previewActions";
import { commitRename, deleteSavedSet, listFilterSets, listGroupSets, openTab, toggleSavedTab } from "./savedActions";
import {
  allColumnNames,
  applySelection,
  changeHeaderRow,
  openContainingFolder,
  saveCurrentResult,
  sendHeaderRow,
  takeBackendTables,
} from "./sessionActions";

export type { ActionDeps, PageStoreApi } from "./action";

// The user's operations that change the state of several parts of the page at once: loading a
// file, choosing a sheet, the page's and the selection's Reset, replaying a saved set and the
// quick apply-and-save here; those of one tab beside them (filterActions, groupActions, …).

// Opens `path` (with `sheet`, when given) as the master file. True when the back end loaded it;
// a failed load leaves the page as it was, since the back end keeps the file it had.
export const loadMasterFile: Action<[path: string, sheet?: string], boolean> = (store, deps) => async (path, sheet) => {
  const outcome = await deps.client.masterFile(path, sheet);
  const page = store.getState();
  const prefix = [keyed("message.cannotOpenFile", { name: lastComponent(path) }), ": "];
  if (!page.report(outcome, { prefix, status: "message", toast: "message", mark: "tight" }) || outcome.kind !== "ok") return false;
  showNewFile(store, deps)(path, outcome.reply);
  showPreview(store, deps)(outcome.reply.data_preview);
  return true;
};

// The page's view of a file the back end has just loaded from `path`: its columns, counts and
// sheets, the save types of its extension, its folder as the one to open next, no selection, a
// fresh new-column panel. The preview is the caller's.
export const showNewFile: Step<[path: string, file: Parameters<PageStore["showLoadedFile"]>[1]]> = (store, deps) => (path, file) => {
  const page = store.getState();
  usePopulateColumnsStore.getState().setAvailableColumns(file.columns);
  page.showLoadedFile(path, file);
  page.setQuickType(saveTypeFor(path));
  const folder = folderOf(path);
  const settings = useUiSettingsStore.getState();
  if (folder !== "" && folder !== settings.uiSettings.current_folder) {
    settings.setUiSettings({ ...settings.uiSettings, current_folder: folder });
  }
  useSelectedColumnsStore.getState().clearSelectedCols();
  page.setStatus(keyed("message.fileLoaded"), `: ${lastComponent(path)}`);
  resetNewColumnPanel(store, deps)();
};

// The file chip: the open dialog, starting in the folder of the last file.
export const pickMasterFile: Action<[], void> = (store, deps) => async () => {
  let chosen: string | null;
  try {
    chosen = await openFileDialog(useUiSettingsStore.getState().uiSettings.current_folder || undefined);
  } catch (error) {
    console.error("Failed to open the file dialog:", error);
    return;
  }
  if (chosen) await loadMasterFile(store, deps)(fileUriToPath(chosen));
};

// A drop of files on the window loads the first one.
export const loadDroppedPaths: Action<[paths: readonly string[]], void> = (store, deps) => async (paths) => {
  store.getState().setDragHighlight(false);
  if (paths.length > 0) await loadMasterFile(store, deps)(fileUriToPath(paths[0]));
};

// The sheet choice shows the sheet at once and goes back to the sheet the back end holds when that
// sheet cannot be loaded.
export const chooseSheet: Action<[sheet: string], void> = (store, deps) => async (sheet) => {
  const { masterPath: path, activeSheet: held } = store.getState();
  if (path === null) return;
  store.getState().setActiveSheet(sheet);
  if (!(await loadMasterFile(store, deps)(path, sheet))) store.getState().setActiveSheet(held);
};

// The header's Reset: the back end drops its file and the page empties its view of it; modes,
// choices and the saved lists stay.
export const resetPage: Action<[], void> = (store, deps) => async () => {
  const outcome = await deps.client.resetMaster();
  if (outcome.kind === "empty" || outcome.kind === "rejected") return;
  closeFileView(store, deps)();
};

// No file: the page's view of the file and its Filters, new-column and Group inputs emptied.
export const closeFileView: Step<[]> = (store, deps) => () => {
  const page = store.getState();
  page.clearLoadedFile();
  useSelectedColumnsStore.getState().clearSelectedCols();
  page.resetFilterInputs();
  showPreview(store, deps)(null);
  page.setStatus();
  resetNewColumnPanel(store, deps)();
  page.resetGroupInputs();
  page.setGroupInputs({ groupByChoice: kNone });
};

// The selection panel's Reset: back to the unfiltered, unselected table of the chosen header row.
export const resetSelectionPanel: Step<[]> = (store, deps) => () => {
  useSelectedColumnsStore.getState().clearSelectedCols();
  showPreview(store, deps)(null);
  const page = store.getState();
  page.setStats(null);
  page.setStatus(keyed("message.selectedColumnsReset"));
  page.resetFilterInputs();
  changeHeaderRow(store, deps)(String(page.headerRow));
  resetNewColumnPanel(store, deps)();
};

// Reloads the master file with the set's sheet, when the set names one. False when the reload
// failed (the page then shows why).
async function reloadSheet(store: PageStoreApi, deps: ActionDeps, data: RecordOf) {
  const sheet = textOf(data.sheet_name);
  const path = store.getState().masterPath;
  if (sheet === "" || path === null) return true;
  return loadMasterFile(store, deps)(path, sheet);
}

// Replays the created columns of a set, in order. False when one failed or got no usable reply:
// the replay stops there and what ran before stays.
async function replayNewColumns(store: PageStoreApi, { client }: ActionDeps, records: readonly NewColumn[]) {
  for (const record of records) {
    const outcome: Outcome<NewColumnReply> = await client.addNewColumn(newColumnRequest(record));
    if (!store.getState().report(outcome, { toast: "message", mark: "tight" }) || outcome.kind !== "ok") return false;
    if (outcome.reply.all_cols) store.getState().setColumns(outcome.reply.all_cols, outcome.reply.column_count);
  }
  return true;
}

// "Edit Filters": the set's sheet, header row, created columns, selection and filters, in this
// order; the first step that fails ends the replay, and what ran before it stays.
export const replayFilterSet: Action<[entry: SavedSetEntry], void> = (store, deps) => async (entry) => {
  const page = store.getState();
  page.setStatus(entry.name);
  if (page.masterPath === null) return;
  openTab(store, deps)("filters");
  if (!store.getState().filterSets.some((listed) => listed.name === entry.name)) {
    toggleSavedTab(store, deps)();
    toastMarked(store, keyed("message.checkFile"));
    return;
  }
  const data = isRecord(entry.data) ? entry.data : {};
  if (!(await reloadSheet(store, deps, data))) return;
  if (data.header_row !== undefined && data.header_row !== null) {
    if (!(await sendHeaderRow(store, deps)(storedHeaderRow(data.header_row), false))) return;
  }
  const newCols = newColumnsOf(data.new_cols);
  if (newCols.length > 0) {
    store.getState().setNewColumnRecords(newCols);
    if (!(await replayNewColumns(store, deps, newCols))) return;
  }
  const selection = textItems(data.sel_cols);
  const selectedColumns = useSelectedColumnsStore.getState();
  selectedColumns.setSelectedCols(selection);
  if (!(await applySelection(store, deps)(selection)) && selection.length > 0) {
    // The back end holds no selection now. When the selection names columns the loaded file
    // lacks, the replay stops here and says which.
    selectedColumns.clearSelectedCols();
    const columns = new Set((await allColumnNames(store, deps)()) ?? store.getState().columns);
    const missing = selection.filter((name) => !columns.has(name));
    if (missing.length > 0) {
      const text = [said("message", "Columns does not match!"), " ", keyed("message.missingColumns", { columns: missing.join(", ") })];
      store.getState().setStatus(...text);
      toastMarked(store, ...text);
    }
    return;
  }
  const filters = filterItemsOf(data.filter_sets);
  if (filters.length > 0) {
    store.getState().setFilterItems(filters);
    // The rows are shown before the set is sent: a long set takes a while to go out.
    await afterPaint();
    await applyFilterList(store, deps)(filters);
  }
};

// "Edit Group": the set's sheet, its lists into the builder, its created columns, then its query.
export const replayGroupSet: Action<[entry: SavedSetEntry], void> = (store, deps) => async (entry) => {
  if (store.getState().masterPath === null) return;
  if (entry.data === undefined || entry.data === null) {
    toastMarked(store, keyed("message.checkFile"));
    return;
  }
  const data = isRecord(entry.data) ? entry.data : {};
  if (!(await reloadSheet(store, deps, data))) return;
  openTab(store, deps)("group", "back");
  // The builder shows the set's rows as stored (their ids included).
  const lists = groupListsOf(data);
  store.getState().setGroupLists(lists);
  const newCols = newColumnsOf(data.new_cols);
  store.getState().setNewColumnRecords(newCols);
  if (!(await replayNewColumns(store, deps, newCols))) return;
  const name = savedSetName(entry.name);
  const outcome = await deps.client.applyQuery(applyRequest(lists));
  const page = store.getState();
  if (outcome.kind === "rejected") {
    page.setStatus(`Loaded group: ${name}`);
    return;
  }
  if (!page.report(outcome, { toast: "asSent", mark: "spaced" }) || outcome.kind !== "ok") return;
  applyDataReply(store, deps)(outcome.reply);
  page.setStatus(`Loaded group: ${name}`);
  toastSpacedMark(store, "Group applied");
};

// The quick row's Save: the chosen set runs on the master file and the result is written beside
// it. The back end then holds the result as its current table and the set's created columns in its
// working table, with the sheet and header row the set names; the page shows both as they stand
// (the result in the preview, the working table's columns in the column list).
export const quickApplySave: Action<[], void> = (store, deps) => async () => {
  const page = store.getState();
  const { masterPath, quickName, quickType } = page;
  const chosenSet = quickSetChoice(page.chosenSet, page.filterSets, page.groupSets);
  if (masterPath === null) {
    toastMarked(store, keyed("message.selectFile"));
    return;
  }
  if (chosenSet === "") {
    // No set exists to choose: nothing would be replayed, so nothing is written either.
    toastMarked(store, keyed("message.checkFile"));
    return;
  }
  const outcome = await deps.client.quickApplySave(chosenSet, outputFileName(quickName, masterPath, quickType), masterPath);
  if (!page.report(outcome, { toast: "message", mark: "tight" }) || outcome.kind !== "ok") return;
  tellBoth(store, keyed("message.fileSavedAs"), `: ${lastComponent(outcome.reply.saved_path)}`);

  const state = store.getState();
  const entry = [...state.filterSets, ...state.groupSets].find((listed) => listed.name === chosenSet);
  const data = isRecord(entry?.data) ? entry.data : {};
  const sheet = textOf(data.sheet_name);
  if (sheet !== "") state.setActiveSheet(sheet);
  if (!isGroupSetData(data)) state.heldHeaderRow(storedHeaderRow(data.header_row));
  else if (sheet !== "") state.heldHeaderRow(0);
  await takeBackendTables(store, deps)();
};

const saving = keyed("message.saving");
const working = keyed("message.working");

const kActions = {
  loadMasterFile,
  pickMasterFile,
  loadDroppedPaths,
  chooseSheet,
  resetPage,
  resetSelectionPanel,
  replayFilterSet,
  replayGroupSet,
  quickApplySave: oneAtATime("quickSave", saving, quickApplySave),
  changeHeaderRow,
  sendHeaderRow,
  applySelection,
  allColumnNames,
  saveCurrentResult: oneAtATime("save", saving, saveCurrentResult),
  openContainingFolder,
  choosePreviewMode,
  loadFilterColumnInfo,
  addFilterItem,
  applyFilterList: oneAtATime("filters", working, applyFilterList),
  convertFilterColumn: oneAtATime("convert", working, convertFilterColumn),
  saveFilterList,
  resetFilterSection,
  loadSourceInfo,
  addNewColumn: oneAtATime("newColumn", working, addNewColumn),
  resetNewColumnPanel,
  addGroupBy,
  applyQuery: oneAtATime("query", working, applyQuery),
  saveGroupSettings,
  openTab,
  toggleSavedTab,
  listFilterSets,
  listGroupSets,
  commitRename,
  deleteSavedSet,
};

export type PageActions = { [Name in keyof typeof kActions]: ReturnType<(typeof kActions)[Name]> };

// Every action bound to one page; `deps` defaults to the page's own client.
export function bindPageActions(store: PageStoreApi, deps: ActionDeps = { client: store.getState().client }): PageActions {
  const bound: Record<string, unknown> = {};
  for (const [name, action] of Object.entries(kActions)) bound[name] = action(store, deps);
  return bound as PageActions;
}
