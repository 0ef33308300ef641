import type { StateCreator } from "zustand";
import type { NewColumnReply, Outcome } from "../../../lib/backend";
import { keyed, type NotePart } from "../../../lib/notes";
import { charExtractValue, parseCharExtract } from "../../../lib/charExtract";
import {
  columnWasAdded,
  kFromColumns,
  newColumnRequest,
  selectionWith,
  withRecord,
  type NewColumn,
} from "../../../lib/newColumns";
import { isNoOperator, takesNoValue } from "../../../lib/operators";
import { usePopulateColumnsStore } from "../../../stores/PopulateColumnsStore";
import { useSelectedColumnsStore } from "../../../stores/SelectedColumnsStore";
import type { ColumnInfo, PageStore } from "../pageStore";

// The new-column panel, shown in place of the selection panel, and the columns it added in this
// run (they travel with saved sets and are replayed from them).
export interface NewColumnSlice {
  newColumnPanelShown: boolean;
  newColumnName: string;
  newColumnSource: string;
  newColumnSingleValue: string;
  sourceInfo: ColumnInfo | null;
  sourceOperatorList: string[];
  newColumnOperator: string;
  newColumnOperatorValue: string;
  // The operator the value input's placeholder is drawn for (newColumnValuePlaceholder).
  newColumnPlaceholder: string | null;
  newColumnTrueValue: string;
  newColumnFalseValue: string;
  newColumnSeparator: string;
  newColumnRecords: NewColumn[];

  setNewColumnPanelShown: (shown: boolean) => void;
  setNewColumnField: (
    field:
      | "newColumnName"
      | "newColumnSingleValue"
      | "newColumnOperatorValue"
      | "newColumnTrueValue"
      | "newColumnFalseValue"
      | "newColumnSeparator",
    text: string,
  ) => void;
  chooseNewColumnSource: (source: string) => void;
  loadSourceInfo: (source: string) => Promise<void>;
  chooseNewColumnOperator: (operator: string) => void;
  // Sends one record; yields the outcome, or null for an empty reply.
  sendNewColumn: (record: NewColumn) => Promise<Outcome<NewColumnReply> | null>;
  addNewColumn: () => Promise<void>;
  resetNewColumnPanel: () => void;
  setNewColumnRecords: (records: NewColumn[]) => void;
}

const kBlankInputs = {
  newColumnName: "",
  newColumnSingleValue: "",
  newColumnOperatorValue: "",
  newColumnOperator: "",
  newColumnTrueValue: "",
  newColumnFalseValue: "",
  newColumnSeparator: "",
};

export const createNewColumnSlice: StateCreator<PageStore, [], [], NewColumnSlice> = (set, get) => {
  const toastWithMark = (...parts: NotePart[]) => get().showToast(...parts, ` ${get().repeatMark()}`);
  // "Added new column: Q", naming the column the back end made.
  const addedText = (outcome: Outcome<NewColumnReply> & { kind: "ok" }): NotePart[] => [
    keyed("message.AddedNewCol"),
    `: ${outcome.reply.new_col}`,
  ];

  // After a successful add: the column list, the record, the selection ending with the new column,
  // the panel closed, and the selection applied so that the preview shows the column. The back end
  // also answers "ok" when the operator made no column; then nothing is recorded or selected.
  const finish = async (outcome: Outcome<NewColumnReply>, record: NewColumn, toast: boolean) => {
    if (outcome.kind !== "ok") return;
    const allCols = outcome.reply.all_cols ?? [];
    const countBefore = get().columnCount;
    const countAfter = outcome.reply.column_count;
    get().setColumns(allCols, countAfter);
    // A wide table's reply names only its first columns; the new column comes last, so that the
    // count tells whether it was made.
    const added = countAfter !== undefined ? countAfter > countBefore : columnWasAdded(allCols, record.column);
    if (!added) {
      const text = keyed("message.NoColumnAdded");
      toastWithMark(text);
      get().setStatus(text);
      return;
    }
    if (toast) get().showToast(...addedText(outcome));
    set((state) => ({ newColumnRecords: withRecord(state.newColumnRecords, record), newColumnPanelShown: false }));
    const selection = selectionWith(useSelectedColumnsStore.getState().selectedCols, record.column);
    useSelectedColumnsStore.getState().setSelectedCols(selection);
    await get().applySelection(selection);
  };

  // The terms of every request built from the panel's inputs.
  const panelTerms = (source: string, value: string) => {
    const state = get();
    return {
      from_col: source,
      filter_name: state.newColumnOperator,
      filter_value: value,
      true_value: state.newColumnTrueValue,
      false_value: state.newColumnFalseValue,
      populate_cols: [...usePopulateColumnsStore.getState().selected_popcols],
      col_seperator: state.newColumnSeparator,
    };
  };

  const addJoined = async (name: string) => {
    const chosen = [...usePopulateColumnsStore.getState().selected_popcols];
    const text = `${name} = ${chosen.join(",")}`;
    get().setStatus(text);
    toastWithMark(text);
    const sent = await get().sendNewColumn({
      column: name,
      value: get().newColumnSingleValue,
      filter_terms: panelTerms(kFromColumns, get().newColumnOperatorValue),
    });
    if (sent?.kind === "failed") {
      get().report(sent, { toast: "message" });
      return;
    }
    const record: NewColumn = {
      column: name,
      value: "None",
      filter_terms: {
        from_col: kFromColumns,
        filter_name: "",
        filter_value: "",
        true_value: "",
        false_value: "",
        populate_cols: chosen,
        col_seperator: get().newColumnSeparator,
      },
    };
    if (sent) await finish(sent, record, true);
  };

  const addConstant = async (name: string) => {
    const { newColumnSingleValue: value } = get();
    if (value === "" || value === "None") {
      toastWithMark(keyed("message.EnterValNewCol"));
      get().setStatus(keyed("message.EnterValNewCol"));
      return;
    }
    get().showToast(keyed("message.AddingColWithVal"), `: ${value}`);
    get().setStatus(keyed("message.AddingColWithVal"));
    const sent = await get().sendNewColumn({
      column: name,
      value,
      filter_terms: panelTerms(get().newColumnSource, get().newColumnOperatorValue),
    });
    if (sent?.kind === "failed") get().report(sent, { toast: "asSent" });
    else if (sent?.kind === "ok") await finish(sent, { column: name, value }, true);
    else get().showToast(keyed("newColumnPanel.error"));
  };

  const addConditional = async (name: string) => {
    const state = get();
    const { newColumnOperator: operator, newColumnSource: source } = state;
    const computes = operator === "char extract" || operator === "math";
    if (!computes && (state.newColumnTrueValue.trim() === "" || state.newColumnFalseValue.trim() === "")) {
      toastWithMark(keyed("message.EnterTFVal"));
      get().setStatus(keyed("message.EnterTFVal"));
      return;
    }
    let value = state.newColumnOperatorValue;
    if (operator === "char extract") {
      const parsed = parseCharExtract(value);
      if (!parsed.isValid) {
        const text = keyed(parsed.errorKey);
        toastWithMark(text);
        get().setStatus(text);
        return;
      }
      value = charExtractValue(parsed);
    }
    if (value.trim() === "") {
      const text = keyed("newColumnPanel.enterFilterTerms");
      get().showToast(text);
      get().setStatus(" ", text);
      return;
    }
    if (isNoOperator(operator)) return;
    get().setStatus(keyed("newColumnPanel.addingWithLogic"));
    const terms = panelTerms(source, value);
    const sent = await get().sendNewColumn({ column: name, value: state.newColumnSingleValue, filter_terms: terms });
    if (sent?.kind === "failed") {
      get().report(sent, { toast: "asSent", mark: "spaced" });
      return;
    }
    if (sent?.kind !== "ok") {
      get().showToast(keyed("newColumnPanel.error"));
      return;
    }
    const { populate_cols: _joined, col_seperator: _separator, ...kept } = terms;
    const record: NewColumn = { column: name, value: "None", filter_terms: kept };
    if (columnWasAdded(sent.reply.all_cols ?? [], name)) {
      toastWithMark(...addedText(sent));
    }
    await finish(sent, record, false);
  };

  return {
    newColumnPanelShown: false,
    ...kBlankInputs,
    newColumnSource: "",
    sourceInfo: null,
    sourceOperatorList: [],
    newColumnPlaceholder: null,
    newColumnRecords: [],

    setNewColumnPanelShown: (shown) => set({ newColumnPanelShown: shown }),
    setNewColumnField: (field, text) => set({ [field]: text } as Partial<NewColumnSlice>),

    chooseNewColumnSource: (source) => {
      set({ newColumnSource: source });
      if (source !== "None") set({ newColumnSingleValue: "" });
    },

    // Runs whenever the source changes. The description comes from the source table as loaded,
    // so a column that exists only in the working table offers no operators.
    loadSourceInfo: async (source) => {
      if (source === "" || source === "None" || source === kFromColumns) {
        set({ sourceInfo: null });
        return;
      }
      const info = await get().describeColumn(source, true);
      const operators = Array.isArray(info?.col_filters) ? info.col_filters.map(String) : [];
      set({ sourceInfo: info, newColumnSingleValue: "", sourceOperatorList: operators });
    },

    chooseNewColumnOperator: (operator) => {
      set({ newColumnOperator: operator, newColumnPlaceholder: operator });
      if (takesNoValue(operator)) set({ newColumnOperatorValue: "" });
    },

    sendNewColumn: async (record) => {
      const outcome = await get().client.addNewColumn(newColumnRequest(record));
      return outcome.kind === "empty" ? null : outcome;
    },

    addNewColumn: async () => {
      const { masterPath, newColumnName: name, newColumnSource: source } = get();
      if (masterPath === null) {
        get().showToast(keyed("message.selectFile"));
        return;
      }
      if (name.trim() === "") {
        get().showToast(keyed("message.EnterNewColName"));
        return;
      }
      if (await get().hasColumn(name)) {
        get().showToast(keyed("message.ColNameExists"), get().repeatMark());
        get().setStatus(keyed("message.SelectAnotherName"));
        return;
      }
      if (source === kFromColumns) await addJoined(name);
      else if (source === "None" || source === "") await addConstant(name);
      else await addConditional(name);
    },

    setNewColumnRecords: (records) => set({ newColumnRecords: records }),

    resetNewColumnPanel: () => {
      usePopulateColumnsStore.getState().clearSelectedPopCols();
      set({
        ...kBlankInputs,
        newColumnRecords: [],
        newColumnSource: "None",
        sourceOperatorList: [],
        sourceInfo: null,
      });
    },
  };
};
