import { withRecord, type NewColumn } from "../../../lib/newColumns";
import { takesNoValue } from "../../../lib/operators";
import type { ColumnInfo } from "../shared/pageStore";
import type { SliceCreator } from "../shared/slice";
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
  // The source column's description: its operators offered, the single value emptied.
  showSourceInfo: (info: ColumnInfo | null) => void;
  // No source column: no description (the operators listed stay).
  forgetSourceInfo: () => void;
  chooseNewColumnOperator: (operator: string) => void;
  // A column was added: `record` is kept (replacing one of the same name) and the panel closes.
  recordNewColumn: (record: NewColumn) => void;
  // The panel's inputs and records emptied; the panel stays as shown.
  clearNewColumnInputs: () => void;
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

export const createNewColumnSlice: SliceCreator<NewColumnSlice> = (set) => ({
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

  showSourceInfo: (info) => {
    const operators = Array.isArray(info?.col_filters) ? info.col_filters.map(String) : [];
    set({ sourceInfo: info, newColumnSingleValue: "", sourceOperatorList: operators });
  },
  forgetSourceInfo: () => set({ sourceInfo: null }),

  chooseNewColumnOperator: (operator) => {
    set({ newColumnOperator: operator, newColumnPlaceholder: operator });
    if (takesNoValue(operator)) set({ newColumnOperatorValue: "" });
  },

  recordNewColumn: (record) =>
    set((state) => ({ newColumnRecords: withRecord(state.newColumnRecords, record), newColumnPanelShown: false })),

  setNewColumnRecords: (records) => set({ newColumnRecords: records }),

  clearNewColumnInputs: () =>
    set({
      ...kBlankInputs,
      newColumnRecords: [],
      newColumnSource: "None",
      sourceOperatorList: [],
      sourceInfo: null,
    }),
});
