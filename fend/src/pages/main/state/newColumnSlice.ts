import type { StateCreator } from "zustand";
import { usePopulateColumnsStore } from "../../../stores/PopulateColumnsStore";
import type { PageStore } from "../pageStore";

// The new-column panel, shown in place of the selection panel.
export interface NewColumnSlice {
  newColumnPanelShown: boolean;
  setNewColumnPanelShown: (shown: boolean) => void;
  resetNewColumnPanel: () => void;
}

export const createNewColumnSlice: StateCreator<PageStore, [], [], NewColumnSlice> = (set) => ({
  newColumnPanelShown: false,
  setNewColumnPanelShown: (shown) => set({ newColumnPanelShown: shown }),
  resetNewColumnPanel: () => usePopulateColumnsStore.getState().clearSelectedPopCols(),
});
