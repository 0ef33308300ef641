import type { StateCreator } from "zustand";
import { kNoNote, type Note, type NotePart } from "../../../lib/notes";
import type { PageStore } from "../pageStore";

export type TabName = "filters" | "group" | "saved";
export type Direction = "forward" | "back";

// What frames the data: the tabs, the settings menu, the status line and toast, the column search
// and the drop highlight.
export interface ChromeSlice {
  activeTab: TabName;
  tabDirection: Direction;
  popoverOpen: boolean;
  // The texts of the status line and the toast, drawn in the page's language when shown.
  status: Note;
  toast: Note;
  mark: "" | "!";
  columnSearch: string;
  dragHighlight: boolean;

  setStatus: (...parts: NotePart[]) => void;
  showToast: (...parts: NotePart[]) => void;
  // The mark to put after a toast text, flipped on every call so that the same text twice still
  // shows a new toast.
  repeatMark: () => string;
  // Opens a tab, sliding in from `direction` (by default back to Filters, forward to the others).
  openTab: (tab: TabName, direction?: Direction) => void;
  setPopoverOpen: (open: boolean) => void;
  setColumnSearch: (text: string) => void;
  setDragHighlight: (on: boolean) => void;
}

export const createChromeSlice: StateCreator<PageStore, [], [], ChromeSlice> = (set, get) => ({
  activeTab: "filters",
  tabDirection: "forward",
  popoverOpen: false,
  status: kNoNote,
  toast: kNoNote,
  mark: "",
  columnSearch: "",
  dragHighlight: false,

  setStatus: (...parts) => set({ status: parts }),
  showToast: (...parts) => set({ toast: parts }),
  repeatMark: () => {
    const current = get().mark;
    set({ mark: current === "" ? "!" : "" });
    return current;
  },
  openTab: (tab, direction) => {
    if (tab === get().activeTab) return;
    if (tab === "saved") {
      get().toggleSavedTab();
      return;
    }
    set({ activeTab: tab, tabDirection: direction ?? (tab === "filters" ? "back" : "forward") });
  },
  setPopoverOpen: (open) => set({ popoverOpen: open }),
  setColumnSearch: (text) => set({ columnSearch: text }),
  setDragHighlight: (on) => set({ dragHighlight: on }),
});
