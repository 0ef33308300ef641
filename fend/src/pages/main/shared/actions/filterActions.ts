import { charExtractValue, parseCharExtract } from "../../../../lib/charExtract";
import { pathTail, savedSetToast, type FilterItem } from "../../../../lib/filterItems";
import { keyed } from "../../../../lib/notes";
import { isNoOperator } from "../../../../lib/operators";
import { useSelectedColumnsStore } from "../../../../stores/SelectedColumnsStore";
import { hasColumn } from "../../filters/filtersSlice";
import { applyDataReply } from "./previewActions";
import { applySelection, describeColumn } from "./sessionActions";
import { tellBoth, toastMarked, toastSpacedMark, type Action, type Step } from "./action";

// Runs whenever the filter column changes; a reply for a column left meanwhile still lands.
export const loadFilterColumnInfo: Action<[column: string], void> = (store, deps) => async (column) => {
  if (!hasColumn(column)) {
    store.getState().forgetFilterInfo();
    return;
  }
  const info = await describeColumn(store, deps)(column, false);
  store.getState().showFilterInfo(info);
};

// The row's Add: the inputs become a row of the list, unless they are incomplete or the list holds
// the same row.
export const addFilterItem: Step<[]> = (store) => () => {
  const page = store.getState();
  const { masterPath, filterColumn, filterOperator, filterSort, filterValue } = page;
  if (masterPath === null) return;
  // A row on no column would be kept by the back end and filter nothing.
  if (!hasColumn(filterColumn)) {
    page.setStatus(keyed("message.selColumnToFilter"));
    return;
  }
  if (isNoOperator(filterOperator) && filterSort === "None") {
    toastMarked(store, keyed("message.selectFilter"));
    return;
  }
  let value = filterValue;
  if (filterOperator === "char extract") {
    const parsed = parseCharExtract(value);
    if (!parsed.isValid) {
      toastMarked(store, keyed(parsed.errorKey));
      page.setStatus(keyed(parsed.errorKey));
      return;
    }
    value = charExtractValue(parsed);
  }
  if (!page.addFilterRow({ column: filterColumn, name: filterOperator, value, sort: filterSort })) {
    toastMarked(store, keyed("message.filterExists"));
  }
};

// The list's Apply; the filter column's description is fetched again, since the filters may have
// changed its values.
export const applyFilterList: Action<[list: readonly FilterItem[]], void> = (store, deps) => async (list) => {
  if (store.getState().masterPath === null) return;
  if (list.length === 0) {
    tellBoth(store, keyed("message.noFiltersApply"));
    return;
  }
  const outcome = await deps.client.applyFilterSet(list);
  if (!store.getState().report(outcome, { status: "asSent", rejectedToStatus: true }) || outcome.kind !== "ok") return;
  applyDataReply(store, deps)(outcome.reply);
  store.getState().setStatus(keyed("message.filtersApplied"));
  const column = store.getState().filterColumn;
  if (!hasColumn(column)) return;
  const info = await describeColumn(store, deps)(column, false);
  if (info) store.getState().showFilterInfo(info);
};

export const convertFilterColumn: Action<[target: "numeric" | "text"], void> = (store, { client }) => async (target) => {
  const column = store.getState().filterColumn;
  if (!hasColumn(column)) return;
  const outcome = await client.convertColumn(column, target);
  if (!store.getState().report(outcome, { status: "asSent", rejectedToStatus: true }) || outcome.kind !== "ok") return;
  if (outcome.reply.status !== "ok") {
    store.getState().setStatus(String(outcome.reply.message ?? ""));
    return;
  }
  store.getState().showFilterInfo(outcome.reply.info);
};

// Save mode's Save: the list, the sheet and the named new columns as a filter set.
export const saveFilterList: Action<[], void> = (store, { client }) => async () => {
  const { masterPath, newColumnRecords, filterItems, filterSetName, activeSheet } = store.getState();
  if (masterPath === null) return;
  const selected = useSelectedColumnsStore.getState().selectedCols;
  if (newColumnRecords.length === 0 && selected.length === 0) {
    toastSpacedMark(store, keyed("message.setColumn"));
    return;
  }
  const body: Record<string, unknown> = {
    save_filter_set: filterItems,
    file_name: filterSetName,
    newcolumns_set: newColumnRecords.filter((record) => record.column.trim() !== ""),
  };
  if (activeSheet !== "") body.sheet_name = activeSheet;
  const outcome = await client.saveFilterSet(body);
  const page = store.getState();
  if (!page.report(outcome, { status: "asSent" }) || outcome.kind !== "ok") return;
  const { reply } = outcome;
  page.showToast(...savedSetToast(reply.message));
  page.setStatus(keyed("filtersTab.savedAs"), ` ${pathTail(reply.file_path)}`);
  page.setFilterSetName("");
  page.setFilterSaveMode(false);
};

// The section's Reset: inputs and list emptied, the unfiltered selection shown again.
export const resetFilterSection: Action<[], void> = (store, deps) => async () => {
  store.getState().resetFilterInputs();
  store.getState().setFilterSaveMode(false);
  await applySelection(store, deps)(useSelectedColumnsStore.getState().selectedCols);
};
