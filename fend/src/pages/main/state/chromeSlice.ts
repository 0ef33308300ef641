import type { StateCreator } from "zustand";
import type { PageStore } from "../pageStore";

export type TabName = "filters" | "group" | "saved";
export type Direction = "forward" | "back";

// What frames the data: the tabs, the settings menu, the status line and toast, the column search
// and the drop highlight.
export interface ChromeSlice {
  activeTab: TabName;
  tabDirection: Direction;
  popoverOpen: boolean;
  statusText: string;
  toastText: string;
  mark: "" | "!";
  columnSearch: string;
  dragHighlight: boolean;

  setStatus: (text: string) => void;
  showToast: (text: string) => void;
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
  statusText: "",
  toastText: "",
  mark: "",
  columnSearch: "",
  dragHighlight: false,

  setStatus: (text) => set({ statusText: text }),
  showToast: (text) => set({ toastText: text }),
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
