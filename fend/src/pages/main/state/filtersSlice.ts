import type { StateCreator } from "zustand";
import type { PageStore } from "../pageStore";

// One row of the Filters tab's list, as sent to the back end.
export interface FilterItem {
  id: string;
  column: string;
  name: string;
  value: string;
  sort: string;
}

// The Filters tab's draft: the chosen column and the list, which lives as long as the page.
export interface FiltersSlice {
  filterColumn: string;
  filterItems: FilterItem[];
  resetFilterInputs: () => void;
  // After a selection Apply: the first chosen column becomes the filter column and only the items
  // on chosen columns stay.
  keepFiltersFor: (columns: readonly string[]) => void;
}

export const createFiltersSlice: StateCreator<PageStore, [], [], FiltersSlice> = (set) => ({
  filterColumn: "None",
  filterItems: [],
  resetFilterInputs: () => set({ filterColumn: "None", filterItems: [] }),
  keepFiltersFor: (columns) =>
    set((state) => ({
      filterColumn: columns[0] ?? "None",
      filterItems: state.filterItems.filter((item) => columns.includes(item.column)),
    })),
});
