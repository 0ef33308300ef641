import { hasSameItem, type FilterItem } from "../../../lib/filterItems";
import { takesNoValue } from "../../../lib/operators";
import type { ColumnInfo } from "../shared/pageStore";
import type { SliceCreator } from "../shared/slice";

export type { FilterItem } from "../../../lib/filterItems";
export type SlideDirection = "forward" | "back";

// The Filters tab's section: the inputs that build one row, the list that lives as long as the
// page, and the save mode that turns the list into a filter-set file.
export interface FiltersSlice {
  filterColumn: string;
  filterInfo: ColumnInfo | null;
  operatorList: string[];
  filterOperator: string;
  filterValue: string;
  // What the value input's placeholder is made of: the operator and the column's type when it was
  // chosen (drawn by filterValuePlaceholder).
  filterPlaceholder: { operator: string; dtype?: string } | null;
  filterSort: string;
  filterItems: FilterItem[];
  filterSaveMode: boolean;
  filterSlide: SlideDirection;
  filterSetName: string;

  // The user's choice of column: operator and sort go back to "None".
  chooseFilterColumn: (column: string) => void;
  // Makes `column` the filter column without touching the other inputs (a selection did it).
  followFilterColumn: (column: string) => void;
  // The chosen column's description and the operators it offers.
  showFilterInfo: (info: ColumnInfo | null) => void;
  // No column chosen: no description (the operators listed stay).
  forgetFilterInfo: () => void;
  chooseFilterOperator: (operator: string) => void;
  setFilterValue: (text: string) => void;
  setFilterSort: (sort: string) => void;
  setFilterSetName: (text: string) => void;
  setFilterSaveMode: (on: boolean) => void;

  // Lists the row unless the list holds the same one already (false then); either way the row's
  // operator, sort and value inputs go back to empty.
  addFilterRow: (row: Omit<FilterItem, "id">) => boolean;
  editFilterItem: (item: FilterItem) => void;
  removeFilterItem: (id: string) => void;
  setFilterItems: (items: FilterItem[]) => void;
  resetFilterInputs: () => void;
  // After a selection Apply: the first chosen column becomes the filter column and only the items
  // on chosen columns stay.
  keepFiltersFor: (columns: readonly string[]) => void;
}

function operatorsOf(info: ColumnInfo | null): string[] {
  return info?.col_filters ?? [];
}

// Whether `column` names a column ("None" and "" name none).
export const hasColumn = (column: string) => column !== "" && column !== "None";

export const createFiltersSlice: SliceCreator<FiltersSlice> = (set, get) => ({
  filterColumn: "None",
  filterInfo: null,
  operatorList: [],
  filterOperator: "",
  filterValue: "",
  filterPlaceholder: null,
  filterSort: "None",
  filterItems: [],
  filterSaveMode: false,
  filterSlide: "forward",
  filterSetName: "",

  chooseFilterColumn: (column) => set({ filterColumn: column, filterOperator: "None", filterSort: "None" }),
  followFilterColumn: (column) => set({ filterColumn: column }),

  showFilterInfo: (info) => set({ filterInfo: info, operatorList: operatorsOf(info) }),
  forgetFilterInfo: () => set({ filterInfo: null }),

  chooseFilterOperator: (operator) => {
    set({ filterOperator: operator, filterPlaceholder: { operator, dtype: get().filterInfo?.dtype } });
    if (takesNoValue(operator)) set({ filterValue: "" });
  },
  setFilterValue: (text) => set({ filterValue: text }),
  setFilterSort: (sort) => set({ filterSort: sort }),
  setFilterSetName: (text) => set({ filterSetName: text }),
  setFilterSaveMode: (on) => set({ filterSaveMode: on, filterSlide: on ? "forward" : "back" }),

  addFilterRow: (row) => {
    const added = !hasSameItem(get().filterItems, row);
    if (added) set((state) => ({ filterItems: [...state.filterItems, { id: crypto.randomUUID(), ...row }] }));
    set({ filterOperator: "None", filterSort: "None", filterValue: "" });
    return added;
  },

  editFilterItem: (item) =>
    set((state) => ({
      filterColumn: item.column,
      filterOperator: item.name,
      filterValue: item.value,
      filterSort: item.sort || "None",
      filterItems: state.filterItems.filter((other) => other.id !== item.id),
    })),

  setFilterItems: (items) => set({ filterItems: items }),

  removeFilterItem: (id) => set((state) => ({ filterItems: state.filterItems.filter((item) => item.id !== id) })),

  resetFilterInputs: () =>
    set({
      filterColumn: "None",
      filterOperator: "None",
      filterInfo: null,
      filterValue: "",
      filterItems: [],
      filterSort: "None",
      operatorList: [],
    }),

  keepFiltersFor: (columns) =>
    set((state) => ({
      filterColumn: columns[0] ?? "None",
      filterItems: state.filterItems.filter((item) => columns.includes(item.column)),
    })),
});
