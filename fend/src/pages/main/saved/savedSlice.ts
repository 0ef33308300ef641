import type { SaveType } from "../../../lib/paths";
import {
  kNoRename,
  nextSortOrder,
  renameCancelled,
  renameStarted,
  sortByFileName,
  type RenameState,
  type SavedSetEntry,
  type SavedSetKind,
  type SavedSetsSortOrder,
} from "../../../lib/savedSets";
import type { SliceCreator } from "../shared/slice";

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
  // A rename request is out: commits made meanwhile (the input losing focus) send nothing more.
  renameSending: boolean;

  // The sets a folder listing gave (null: the listing failed, the sets shown stay). Only listed
  // sets stay open.
  showListing: (kind: SavedSetKind, files: SavedSetEntry[] | null) => void;
  startRename: (path: string, kind: SavedSetKind) => void;
  setRenameText: (text: string) => void;
  setRename: (rename: RenameState) => void;
  setRenameSending: (sending: boolean) => void;
  cancelRename: () => void;
  // The set at `from` is now at `to`: it becomes the chosen set and stays open if it was.
  setRenamed: (from: string, to: string) => void;
  // The set at `path` is gone: it is open no more.
  setDeleted: (path: string) => void;

  setChosenSet: (path: string) => void;
  setQuickName: (text: string) => void;
  setQuickType: (type: SaveType) => void;
  setSavedSearch: (text: string) => void;
  cycleSavedSortOrder: () => void;
  toggleSavedEntry: (path: string) => void;
}

export const createSavedSlice: SliceCreator<SavedSlice> = (set) => {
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
    renameSending: false,

    showListing: (kind, files) => {
      if (files) set(kind === "filter" ? { filterSets: sortByFileName(files) } : { groupSets: sortByFileName(files) });
      keepListedOpen();
    },

    startRename: (path, kind) => set({ rename: renameStarted(path, kind) }),
    setRenameText: (text) => set((state) => ({ rename: { ...state.rename, text } })),
    setRename: (rename) => set({ rename }),
    cancelRename: () => set({ rename: renameCancelled() }),

    setRenameSending: (sending) => set({ renameSending: sending }),
    setRenamed: (from, to) =>
      set((state) => ({
        chosenSet: to,
        expandedSets: state.expandedSets.map((path) => (path === from ? to : path)),
      })),
    setDeleted: (path) => set((state) => ({ expandedSets: state.expandedSets.filter((open) => open !== path) })),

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
