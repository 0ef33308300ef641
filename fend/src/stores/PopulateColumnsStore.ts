import { create } from "zustand";
import { applyUpdate, toggled, type ListUpdate } from "./toggle";

// The columns chosen for a joined new column, in order, and the columns they are chosen from.
export interface PopulateColumnsStore {
  selected_popcols: string[];
  setSelectedPopCols: (update: ListUpdate) => void;
  togglePopColumn: (name: string) => void;
  clearSelectedPopCols: () => void;
  availableColumns: string[];
  setAvailableColumns: (names: string[]) => void;
  selectAllPopCols: () => void;
}

export const usePopulateColumnsStore = create<PopulateColumnsStore>()((set) => ({
  selected_popcols: [],
  setSelectedPopCols: (update) =>
    set((state) => ({ selected_popcols: applyUpdate(state.selected_popcols, update) })),
  togglePopColumn: (name) => set((state) => ({ selected_popcols: toggled(state.selected_popcols, name) })),
  clearSelectedPopCols: () => set({ selected_popcols: [] }),
  availableColumns: [],
  setAvailableColumns: (names) => set({ availableColumns: [...names] }),
  selectAllPopCols: () => set((state) => ({ selected_popcols: [...state.availableColumns] })),
}));
