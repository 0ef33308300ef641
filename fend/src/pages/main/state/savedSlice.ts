import type { StateCreator } from "zustand";
import type { Outcome, Reply } from "../../../lib/backend";
import { said, type NotePart } from "../../../lib/notes";
import type { ReportHow } from "./chromeSlice";
import type { SaveType } from "../../../lib/paths";
import {
  choiceAfterDelete,
  kNoRename,
  nextSortOrder,
  renameCancelled,
  renameCommit,
  renameStarted,
  sortByFileName,
  type RenameState,
  type SavedListItem,
  type SavedSetEntry,
  type SavedSetKind,
  type SavedSetsSortOrder,
} from "../../../lib/savedSets";
import type { PageStore } from "../pageStore";

// The Saved tab: the listed sets of both folders, the quick row, the list's search, order and open
// entries, and the inline rename. All of it lives as long as the page, across tab switches.
export interface SavedSlice {
  filterSets: SavedSetEntry[];
  groupSets: SavedSetEntry[];
  chosenSet: string;
  expandedSets: string[];
  quickName: string;
  // The quick row's type choice; every load sets it from the file's extension.
  quickType: SaveType;
  savedSearch: string;
  savedSortOrder: SavedSetsSortOrder;
  rename: RenameState;

  toggleSavedTab: () => void;
  listFilterSets: () => Promise<SavedSetEntry[] | null>;
  listGroupSets: () => Promise<SavedSetEntry[] | null>;
  startRename: (path: string, kind: SavedSetKind) => void;
  setRenameText: (text: string) => void;
  commitRename: () => Promise<void>;
  cancelRename: () => void;
  deleteSavedSet: (item: SavedListItem) => Promise<void>;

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

  const toastSpacedMark = (...parts: NotePart[]) => get().showToast(...parts, ` ${get().repeatMark()}`);

  // A listing request: the entries of the reply, or null after telling what went wrong.
  const fetchListing = async (kind: SavedSetKind, how: ReportHow) => {
    const outcome = await (kind === "filter" ? get().client.filterSetList() : get().client.groupSetList());
    return get().report(outcome, how) && outcome.kind === "ok" ? outcome.reply.files : null;
  };

  const listOfKind = (kind: SavedSetKind) => (kind === "filter" ? get().listFilterSets() : get().listGroupSets());

  // Only listed sets count as open: a set renamed or deleted (here or outside) is open no more.
  const keepListedOpen = () =>
    set((state) => {
      const listed = new Set([...state.filterSets, ...state.groupSets].map((entry) => entry.name));
      const open = state.expandedSets.filter((path) => listed.has(path));
      return open.length === state.expandedSets.length ? {} : { expandedSets: open };
    });

  return {
    filterSets: [],
    groupSets: [],
    chosenSet: "",
    expandedSets: [],
    quickName: "",
    quickType: "csv",
    savedSearch: "",
    savedSortOrder: "createdDesc",
    rename: kNoRename,

    toggleSavedTab: () => {
      if (get().activeTab === "saved") {
        get().showTab("filters", "back");
        return;
      }
      get().showTab("saved", "forward");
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
      const files = await fetchListing("filter", { toast: "message", mark: "tight" });
      if (files) set({ filterSets: sortByFileName(files) });
      keepListedOpen();
      return files;
    },

    listGroupSets: async () => {
      const files = await fetchListing("group", { toast: "asSent", mark: "spaced" });
      if (!files) return null;
      const sorted = sortByFileName(files);
      set({ groupSets: sorted });
      keepListedOpen();
      return sorted;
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
      const how = { toast: "asSent", mark: "spaced", rejectedToStatus: true } as const;
      if (!get().report(outcome, how) || outcome.kind !== "ok") return;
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
      const how = { toast: "message", mark: kind === "group" ? "tight" : undefined } as const;
      if (!get().report(outcome, how) || outcome.kind !== "ok") return;
      get().showToast(said("message", outcome.reply.message), get().repeatMark());
      set((state) => ({ expandedSets: state.expandedSets.filter((path) => path !== entry.name) }));
      await listOfKind(kind);
      if (get().chosenSet === entry.name) set({ chosenSet: choiceAfterDelete(kind, get().filterSets, get().groupSets) });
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
