import type { StateCreator } from "zustand";
import { charExtractValue, parseCharExtract } from "../../../lib/charExtract";
import { hasSameItem, pathTail, savedSetToast, type FilterItem } from "../../../lib/filterItems";
import { keyed } from "../../../lib/notes";
import { isNoOperator, takesNoValue } from "../../../lib/operators";
import { useSelectedColumnsStore } from "../../../stores/SelectedColumnsStore";
import type { ColumnInfo, PageStore } from "../pageStore";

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
  loadFilterColumnInfo: (column: string) => Promise<void>;
  chooseFilterOperator: (operator: string) => void;
  setFilterValue: (text: string) => void;
  setFilterSort: (sort: string) => void;
  setFilterSetName: (text: string) => void;
  setFilterSaveMode: (on: boolean) => void;

  addFilterItem: () => void;
  editFilterItem: (item: FilterItem) => void;
  removeFilterItem: (id: string) => void;
  setFilterItems: (items: FilterItem[]) => void;
  applyFilterList: (list: readonly FilterItem[]) => Promise<void>;
  convertFilterColumn: (target: "numeric" | "text") => Promise<void>;
  saveFilterList: () => Promise<void>;
  resetFilterInputs: () => void;
  // The section's Reset: inputs and list emptied, the unfiltered selection shown again.
  resetFilterSection: () => Promise<void>;
  // After a selection Apply: the first chosen column becomes the filter column and only the items
  // on chosen columns stay.
  keepFiltersFor: (columns: readonly string[]) => void;
}

function operatorsOf(info: ColumnInfo | null): string[] {
  return info?.col_filters ?? [];
}

const hasColumn = (column: string) => column !== "" && column !== "None";

export const createFiltersSlice: StateCreator<PageStore, [], [], FiltersSlice> = (set, get) => ({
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

  // Runs whenever the filter column changes; a reply for a column left meanwhile still lands.
  loadFilterColumnInfo: async (column) => {
    if (!hasColumn(column)) {
      set({ filterInfo: null });
      return;
    }
    const info = await get().describeColumn(column, false);
    set({ filterInfo: info, operatorList: operatorsOf(info) });
  },

  chooseFilterOperator: (operator) => {
    set({ filterOperator: operator, filterPlaceholder: { operator, dtype: get().filterInfo?.dtype } });
    if (takesNoValue(operator)) set({ filterValue: "" });
  },
  setFilterValue: (text) => set({ filterValue: text }),
  setFilterSort: (sort) => set({ filterSort: sort }),
  setFilterSetName: (text) => set({ filterSetName: text }),
  setFilterSaveMode: (on) => set({ filterSaveMode: on, filterSlide: on ? "forward" : "back" }),

  addFilterItem: () => {
    const { masterPath, filterColumn, filterOperator, filterSort, filterValue } = get();
    if (masterPath === null) return;
    // A row on no column would be kept by the back end and filter nothing.
    if (!hasColumn(filterColumn)) {
      get().setStatus(keyed("message.selColumnToFilter"));
      return;
    }
    if (isNoOperator(filterOperator) && filterSort === "None") {
      get().showToast(keyed("message.selectFilter"), get().repeatMark());
      return;
    }
    let value = filterValue;
    if (filterOperator === "char extract") {
      const parsed = parseCharExtract(value);
      if (!parsed.isValid) {
        const text = keyed(parsed.errorKey);
        get().showToast(text, get().repeatMark());
        get().setStatus(text);
        return;
      }
      value = charExtractValue(parsed);
    }
    const item = { column: filterColumn, name: filterOperator, value, sort: filterSort };
    if (hasSameItem(get().filterItems, item)) {
      get().showToast(keyed("message.filterExists"), get().repeatMark());
    } else {
      set((state) => ({ filterItems: [...state.filterItems, { id: crypto.randomUUID(), ...item }] }));
    }
    set({ filterOperator: "None", filterSort: "None", filterValue: "" });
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

  applyFilterList: async (list) => {
    if (get().masterPath === null) return;
    if (list.length === 0) {
      const text = keyed("message.noFiltersApply");
      get().showToast(text);
      get().setStatus(text);
      return;
    }
    const outcome = await get().client.applyFilterSet(list);
    if (!get().report(outcome, { status: "asSent", rejectedToStatus: true }) || outcome.kind !== "ok") return;
    get().applyDataReply(outcome.reply);
    get().setStatus(keyed("message.filtersApplied"));
    const column = get().filterColumn;
    if (!hasColumn(column)) return;
    const info = await get().describeColumn(column, false);
    if (info) set({ filterInfo: info, operatorList: operatorsOf(info) });
  },

  convertFilterColumn: async (target) => {
    const column = get().filterColumn;
    if (!hasColumn(column)) return;
    const outcome = await get().client.convertColumn(column, target);
    if (!get().report(outcome, { status: "asSent", rejectedToStatus: true }) || outcome.kind !== "ok") return;
    if (outcome.reply.status !== "ok") {
      get().setStatus(String(outcome.reply.message ?? ""));
      return;
    }
    const { info } = outcome.reply;
    set({ filterInfo: info, operatorList: operatorsOf(info) });
  },

  saveFilterList: async () => {
    const { masterPath, newColumnRecords, filterItems, filterSetName, activeSheet } = get();
    if (masterPath === null) return;
    const selected = useSelectedColumnsStore.getState().selectedCols;
    if (newColumnRecords.length === 0 && selected.length === 0) {
      get().showToast(keyed("message.setColumn"), ` ${get().repeatMark()}`);
      return;
    }
    const body: Record<string, unknown> = {
      save_filter_set: filterItems,
      file_name: filterSetName,
      newcolumns_set: newColumnRecords.filter((record) => record.column.trim() !== ""),
    };
    if (activeSheet !== "") body.sheet_name = activeSheet;
    const outcome = await get().client.saveFilterSet(body);
    if (!get().report(outcome, { status: "asSent" }) || outcome.kind !== "ok") return;
    const { reply } = outcome;
    get().showToast(...savedSetToast(reply.message));
    get().setStatus(keyed("filtersTab.savedAs"), ` ${pathTail(reply.file_path)}`);
    set({ filterSetName: "", filterSaveMode: false, filterSlide: "back" });
  },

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

  resetFilterSection: async () => {
    get().resetFilterInputs();
    set({ filterSaveMode: false, filterSlide: "back" });
    await get().applySelection(useSelectedColumnsStore.getState().selectedCols);
  },

  keepFiltersFor: (columns) =>
    set((state) => ({
      filterColumn: columns[0] ?? "None",
      filterItems: state.filterItems.filter((item) => columns.includes(item.column)),
    })),
});
