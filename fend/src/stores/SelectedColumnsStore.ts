import { create } from "zustand";
import { applyUpdate, toggled, type ListUpdate } from "./toggle";

// The selected column names in selection order. Shared by the whole front end: it keeps its
// contents across routes and is emptied only by a reload of the window.
export interface SelectedColumnsStore {
  selectedCols: string[];
  setSelectedCols: (update: ListUpdate) => void;
  toggleColumn: (name: string) => void;
  clearSelectedCols: () => void;
  selectAllCols: (names: string[]) => void;
}

export const useSelectedColumnsStore = create<SelectedColumnsStore>()((set) => ({
  selectedCols: [],
  setSelectedCols: (update) => set((state) => ({ selectedCols: applyUpdate(state.selectedCols, update) })),
  toggleColumn: (name) => set((state) => ({ selectedCols: toggled(state.selectedCols, name) })),
  clearSelectedCols: () => set({ selectedCols: [] }),
  selectAllCols: (names) => set({ selectedCols: [...names] }),
}));
