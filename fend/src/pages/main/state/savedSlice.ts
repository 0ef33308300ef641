import type { StateCreator } from "zustand";
import type { Outcome, Reply } from "../../../lib/backend";
import { applyRequest } from "../../../lib/groupRules";
import type { NewColumn } from "../../../lib/newColumns";
import { lastComponent, outputFileName, type SaveType } from "../../../lib/paths";
import { filterItemsOf, groupListsOf, isRecord, newColumnsOf, textItems, textOf, type RecordOf } from "../../../lib/savedSetContent";
import {
  choiceAfterDelete,
  isGroupSetData,
  kNoRename,
  quickSetChoice,
  storedHeaderRow,
  nextSortOrder,
  renameCancelled,
  renameCommit,
  renameStarted,
  savedSetName,
  sortByFileName,
  type RenameState,
  type SavedListItem,
  type SavedSetEntry,
  type SavedSetKind,
  type SavedSetsSortOrder,
} from "../../../lib/savedSets";
import { useSelectedColumnsStore } from "../../../stores/SelectedColumnsStore";
import type { PageStore } from "../pageStore";

// The Saved tab: the listed sets of both folders, the quick row, the list's search, order and open
// entries, and the inline rename. All of it lives as long as the page, across tab switches.
export interface SavedSlice {
  filterSets: SavedSetEntry[];
  groupSets: SavedSetEntry[];
  chosenSet: string;
  expandedSets: string[];
  quickName: string;
  savedSearch: string;
  savedSortOrder: SavedSetsSortOrder;
  rename: RenameState;

  toggleSavedTab: () => void;
  listFilterSets: () => Promise<SavedSetEntry[] | null>;
  listGroupSets: () => Promise<SavedSetEntry[] | null>;
  quickApplySave: () => Promise<void>;
  startRename: (path: string, kind: SavedSetKind) => void;
  setRenameText: (text: string) => void;
  commitRename: () => Promise<void>;
  cancelRename: () => void;
  deleteSavedSet: (item: SavedListItem) => Promise<void>;
  replayFilterSet: (entry: SavedSetEntry) => Promise<void>;
  replayGroupSet: (entry: SavedSetEntry) => Promise<void>;

  setChosenSet: (path: string) => void;
  setQuickName: (text: string) => void;
  setQuickType: (type: SaveType) => void;
  setSavedSearch: (text: string) => void;
  cycleSavedSortOrder: () => void;
  toggleSavedEntry: (path: string) => void;
}

export const createSavedSlice: StateCreator<PageStore, [], [], SavedSlice> = (set, get) => {
  // A rename request is out: commits made meanwhile (the input losing focus) send nothing more.
  let renamePending = false;

  const t = (key: string) => get().translate(key);
  const toastMarked = (text: string) => get().showToast(`${text}${get().repeatMark()}`);
  const toastSpacedMark = (text: string) => get().showToast(`${text} ${get().repeatMark()}`);

  // A listing request: the entries of the reply, or null after showing what went wrong.
  const fetchListing = async (kind: SavedSetKind, onFailure: (message: string) => void) => {
    const outcome = await (kind === "filter" ? get().client.filterSetList() : get().client.groupSetList());
    if (outcome.kind === "failed") {
      onFailure(outcome.message);
      return null;
    }
    if (outcome.kind !== "ok") return null;
    return outcome.reply.files;
  };

  const listOfKind = (kind: SavedSetKind) => (kind === "filter" ? get().listFilterSets() : get().listGroupSets());

  // Replays the new-column records of a set, in order. False when one failed or got no usable
  // reply: the replay stops there and what ran before stays.
  const replayNewColumns = async (records: readonly NewColumn[]) => {
    for (const record of records) {
      const outcome = await get().sendNewColumn(record);
      if (outcome?.kind === "failed") {
        toastMarked(get().messageText("message", outcome.message));
        return false;
      }
      if (outcome?.kind !== "ok") return false;
      if (outcome.reply.all_cols) set({ columns: outcome.reply.all_cols });
    }
    return true;
  };

  // Reloads the master file with the set's sheet, when the set names one. False when the reload
  // failed (the page then shows why).
  const reloadSheet = async (data: RecordOf) => {
    const sheet = textOf(data.sheet_name);
    const path = get().masterPath;
    if (sheet === "" || path === null) return true;
    return get().loadMasterFile(path, sheet);
  };

  // Only listed sets count as open: a set renamed or deleted (here or outside) is open no more.
  const keepListedOpen = () =>
    set((state) => {
      const listed = new Set([...state.filterSets, ...state.groupSets].map((entry) => entry.name));
      const open = state.expandedSets.filter((path) => listed.has(path));
      return open.length === state.expandedSets.length ? {} : { expandedSets: open };
    });

  // After a quick save the back end holds the set's result as its current table, with the sheet
  // and header row the set names: the page shows it so that the save row writes what is shown.
  const takeQuickResult = async (path: string) => {
    const entry = [...get().filterSets, ...get().groupSets].find((listed) => listed.name === path);
    const data = isRecord(entry?.data) ? entry.data : {};
    const sheet = textOf(data.sheet_name);
    if (sheet !== "") set({ activeSheet: sheet });
    if (!isGroupSetData(data)) get().heldHeaderRow(storedHeaderRow(data.header_row));
    else if (sheet !== "") get().heldHeaderRow(0);
    await get().takeCurrentTable();
  };

  return {
    filterSets: [],
    groupSets: [],
    chosenSet: "",
    expandedSets: [],
    quickName: "",
    savedSearch: "",
    savedSortOrder: "createdDesc",
    rename: kNoRename,

    toggleSavedTab: () => {
      if (get().activeTab === "saved") {
        set({ activeTab: "filters", tabDirection: "back" });
        return;
      }
      set({ activeTab: "saved", tabDirection: "forward" });
      void (async () => {
        const filters = await get().listFilterSets();
        const groups = await get().listGroupSets();
        // The user's choice stays while its set is listed; else the first filter set as the
        // folder lists them, else the first group set.
        const { chosenSet } = get();
        if ([...(filters ?? []), ...(groups ?? [])].some((entry) => entry.name === chosenSet)) return;
        const first = filters?.[0]?.name ?? groups?.[0]?.name;
        if (first !== undefined) set({ chosenSet: first });
      })();
    },

    listFilterSets: async () => {
      const files = await fetchListing("filter", (message) =>
        toastMarked(get().messageText("message", message)),
      );
      if (files) set({ filterSets: sortByFileName(files) });
      keepListedOpen();
      return files;
    },

    listGroupSets: async () => {
      const files = await fetchListing("group", (message) => toastSpacedMark(message));
      if (!files) return null;
      const sorted = sortByFileName(files);
      set({ groupSets: sorted });
      keepListedOpen();
      return sorted;
    },

    quickApplySave: async () => {
      const { masterPath, quickName, quickType } = get();
      const chosenSet = quickSetChoice(get().chosenSet, get().filterSets, get().groupSets);
      if (masterPath === null) {
        toastMarked(t("message.selectFile"));
        return;
      }
      if (chosenSet === "") {
        // No set exists to choose: nothing would be replayed, so nothing is written either.
        toastMarked(t("message.checkFile"));
        return;
      }
      const outcome = await get().client.quickApplySave(chosenSet, outputFileName(quickName, masterPath, quickType), masterPath);
      if (outcome.kind === "failed") {
        toastMarked(get().messageText("message", outcome.message));
        return;
      }
      if (outcome.kind !== "ok") return;
      const saved = outcome.reply.saved_path;
      const text = `${t("message.fileSavedAs")}: ${lastComponent(saved)}`;
      get().showToast(text);
      get().setStatus(text);
      await takeQuickResult(chosenSet);
    },

    startRename: (path, kind) => set({ rename: renameStarted(path, kind) }),
    setRenameText: (text) => set((state) => ({ rename: { ...state.rename, text } })),
    cancelRename: () => set({ rename: renameCancelled() }),

    commitRename: async () => {
      if (renamePending) return;
      const { rename } = get();
      const step = renameCommit(rename);
      if (step.action === "none") {
        set({ rename: step.next });
        return;
      }
      if (step.action === "cancel") {
        get().cancelRename();
        return;
      }
      const target = rename.target!;
      renamePending = true;
      let outcome: Outcome<Reply & { message: string; file_path: string }>;
      try {
        outcome = await get().client.renameSet(step.request);
      } finally {
        renamePending = false;
      }
      if (outcome.kind === "rejected") {
        get().setStatus(String(outcome.error));
        return;
      }
      if (outcome.kind === "failed") {
        toastSpacedMark(outcome.message);
        return;
      }
      if (outcome.kind !== "ok") return;
      toastSpacedMark(outcome.reply.message);
      const renamed = outcome.reply.file_path || target.path;
      set((state) => ({
        chosenSet: renamed,
        expandedSets: state.expandedSets.map((path) => (path === target.path ? renamed : path)),
      }));
      get().cancelRename();
      await listOfKind(target.kind);
    },

    deleteSavedSet: async ({ kind, entry }) => {
      const outcome = await (kind === "filter" ? get().client.deleteFilterSet(entry.name) : get().client.deleteGroupSet(entry.name));
      if (outcome.kind === "failed") {
        const text = get().messageText("message", outcome.message);
        if (kind === "group") toastMarked(text);
        else get().showToast(text);
        return;
      }
      if (outcome.kind !== "ok") return;
      toastMarked(get().messageText("message", outcome.reply.message));
      set((state) => ({ expandedSets: state.expandedSets.filter((path) => path !== entry.name) }));
      await listOfKind(kind);
      if (get().chosenSet === entry.name) set({ chosenSet: choiceAfterDelete(kind, get().filterSets, get().groupSets) });
    },

    replayFilterSet: async (entry) => {
      get().setStatus(entry.name);
      if (get().masterPath === null) return;
      set({ activeTab: "filters", tabDirection: "back" });
      if (!get().filterSets.some((set) => set.name === entry.name)) {
        get().toggleSavedTab();
        toastMarked(t("message.checkFile"));
        return;
      }
      const data = isRecord(entry.data) ? entry.data : {};
      if (!(await reloadSheet(data))) return;
      if (data.header_row !== undefined && data.header_row !== null) {
        if (!(await get().sendHeaderRow(storedHeaderRow(data.header_row), false))) return;
      }
      const newCols = newColumnsOf(data.new_cols);
      if (newCols.length > 0) {
        set({ newColumnRecords: newCols });
        if (!(await replayNewColumns(newCols))) return;
      }
      const selection = textItems(data.sel_cols);
      const selectedColumns = useSelectedColumnsStore.getState();
      selectedColumns.setSelectedCols(selection);
      const columns = get().columns;
      if (!(await get().applySelection(selection)) && selection.length > 0) {
        // The back end holds no selection now. When the selection names columns the loaded file
        // lacks, the replay stops here and says which.
        selectedColumns.clearSelectedCols();
        const missing = selection.filter((name) => !columns.includes(name));
        if (missing.length > 0) {
          const text = `${get().messageText("message", "Columns does not match!")} ${t("message.missingColumns").replace("{columns}", missing.join(", "))}`;
          get().setStatus(text);
          toastMarked(text);
        }
        return;
      }
      const filters = filterItemsOf(data.filter_sets);
      if (filters.length > 0) {
        set({ filterItems: filters });
        await get().applyFilterList(filters);
      }
    },

    replayGroupSet: async (entry) => {
      if (get().masterPath === null) return;
      if (entry.data === undefined || entry.data === null) {
        toastMarked(t("message.checkFile"));
        return;
      }
      const data = isRecord(entry.data) ? entry.data : {};
      if (!(await reloadSheet(data))) return;
      set({ activeTab: "group", tabDirection: "back" });
      // The builder shows the set's rows as stored (their ids included).
      const lists = groupListsOf(data);
      get().setGroupLists(lists);
      const newCols = newColumnsOf(data.new_cols);
      set({ newColumnRecords: newCols });
      if (!(await replayNewColumns(newCols))) return;
      const name = savedSetName(entry.name);
      const outcome = await get().client.applyQuery(applyRequest(lists));
      if (outcome.kind === "rejected") {
        get().setStatus(`Loaded group: ${name}`);
        return;
      }
      if (outcome.kind === "failed") {
        toastSpacedMark(outcome.message);
        return;
      }
      if (outcome.kind !== "ok") return;
      get().applyDataReply(outcome.reply);
      get().setStatus(`Loaded group: ${name}`);
      toastSpacedMark("Group applied");
    },

    setChosenSet: (path) => set({ chosenSet: path }),
    setQuickName: (text) => set({ quickName: text }),
    setQuickType: (type) => set({ quickType: type }),
    setSavedSearch: (text) => set({ savedSearch: text }),
    cycleSavedSortOrder: () => set((state) => ({ savedSortOrder: nextSortOrder(state.savedSortOrder) })),
    toggleSavedEntry: (path) =>
      set((state) => ({
        expandedSets: state.expandedSets.includes(path)
          ? state.expandedSets.filter((open) => open !== path)
          : [...state.expandedSets, path],
      })),
  };
};
