import type { NewColumnReply, Outcome } from "../../../../lib/backend";
import { charExtractValue, parseCharExtract } from "../../../../lib/charExtract";
import { keyed, type NotePart } from "../../../../lib/notes";
import { columnWasAdded, kFromColumns, newColumnRequest, selectionWith, type NewColumn } from "../../../../lib/newColumns";
import { isNoOperator } from "../../../../lib/operators";
import { usePopulateColumnsStore } from "../../../../stores/PopulateColumnsStore";
import { useSelectedColumnsStore } from "../../../../stores/SelectedColumnsStore";
import { applySelection, describeColumn, hasColumn } from "./sessionActions";
import { toastSpacedMark, type Action, type ActionDeps, type PageStoreApi, type Step } from "./action";

// Runs whenever the source changes. The description comes from the source table as loaded, so a
// column that exists only in the working table offers no operators.
export const loadSourceInfo: Action<[source: string], void> = (store, deps) => async (source) => {
  if (source === "" || source === "None" || source === kFromColumns) {
    store.getState().forgetSourceInfo();
    return;
  }
  store.getState().showSourceInfo(await describeColumn(store, deps)(source, true));
};

// The panel's Reset, also part of every load and of the page's resets: inputs, records and the
// chosen columns to join emptied.
export const resetNewColumnPanel: Step<[]> = (store) => () => {
  usePopulateColumnsStore.getState().clearSelectedPopCols();
  store.getState().clearNewColumnInputs();
};

// Sends one record; yields the outcome, or null for an empty reply.
async function sendNewColumn({ client }: ActionDeps, record: NewColumn): Promise<Outcome<NewColumnReply> | null> {
  const outcome = await client.addNewColumn(newColumnRequest(record));
  return outcome.kind === "empty" ? null : outcome;
}

// "Added new column: Q", naming the column the back end made.
const addedText = (outcome: Outcome<NewColumnReply> & { kind: "ok" }): NotePart[] => [
  keyed("message.AddedNewCol"),
  `: ${outcome.reply.new_col}`,
];

// Whether a reply shows the column made. A wide table's reply names only its first columns and
// the new one comes last, so there its count tells.
function madeColumn(store: PageStoreApi, reply: NewColumnReply, column: string) {
  if (reply.column_count !== undefined) return reply.column_count > store.getState().columnCount;
  return columnWasAdded(reply.all_cols ?? [], column);
}

// After a successful add: the column list, the record, the selection ending with the new column,
// the panel closed, and the selection applied so that the preview shows the column. The back end
// also answers "ok" when the operator made no column; then nothing is recorded or selected.
async function finish(store: PageStoreApi, deps: ActionDeps, outcome: Outcome<NewColumnReply>, record: NewColumn, toast: boolean) {
  if (outcome.kind !== "ok") return;
  const made = madeColumn(store, outcome.reply, record.column);
  store.getState().setColumns(outcome.reply.all_cols ?? [], outcome.reply.column_count);
  if (!made) {
    const text = keyed("message.NoColumnAdded");
    toastSpacedMark(store, text);
    store.getState().setStatus(text);
    return;
  }
  if (toast) store.getState().showToast(...addedText(outcome));
  store.getState().recordNewColumn(record);
  const selection = selectionWith(useSelectedColumnsStore.getState().selectedCols, record.column);
  useSelectedColumnsStore.getState().setSelectedCols(selection);
  await applySelection(store, deps)(selection);
}

// The terms of every request built from the panel's inputs.
function panelTerms(store: PageStoreApi, source: string, value: string) {
  const state = store.getState();
  return {
    from_col: source,
    filter_name: state.newColumnOperator,
    filter_value: value,
    true_value: state.newColumnTrueValue,
    false_value: state.newColumnFalseValue,
    populate_cols: [...usePopulateColumnsStore.getState().selected_popcols],
    col_seperator: state.newColumnSeparator,
  };
}

async function addJoined(store: PageStoreApi, deps: ActionDeps, name: string) {
  const chosen = [...usePopulateColumnsStore.getState().selected_popcols];
  const text = `${name} = ${chosen.join(",")}`;
  store.getState().setStatus(text);
  toastSpacedMark(store, text);
  const sent = await sendNewColumn(deps, {
    column: name,
    value: store.getState().newColumnSingleValue,
    filter_terms: panelTerms(store, kFromColumns, store.getState().newColumnOperatorValue),
  });
  if (sent?.kind === "failed") {
    store.getState().report(sent, { toast: "message" });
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
      col_seperator: store.getState().newColumnSeparator,
    },
  };
  if (sent) await finish(store, deps, sent, record, true);
}

async function addConstant(store: PageStoreApi, deps: ActionDeps, name: string) {
  const { newColumnSingleValue: value } = store.getState();
  if (value === "" || value === "None") {
    toastSpacedMark(store, keyed("message.EnterValNewCol"));
    store.getState().setStatus(keyed("message.EnterValNewCol"));
    return;
  }
  store.getState().showToast(keyed("message.AddingColWithVal"), `: ${value}`);
  store.getState().setStatus(keyed("message.AddingColWithVal"));
  const sent = await sendNewColumn(deps, {
    column: name,
    value,
    filter_terms: panelTerms(store, store.getState().newColumnSource, store.getState().newColumnOperatorValue),
  });
  if (sent?.kind === "failed") store.getState().report(sent, { toast: "asSent" });
  else if (sent?.kind === "ok") await finish(store, deps, sent, { column: name, value }, true);
  else store.getState().showToast(keyed("newColumnPanel.error"));
}

async function addConditional(store: PageStoreApi, deps: ActionDeps, name: string) {
  const state = store.getState();
  const { newColumnOperator: operator, newColumnSource: source } = state;
  const computes = operator === "char extract" || operator === "math";
  if (!computes && (state.newColumnTrueValue.trim() === "" || state.newColumnFalseValue.trim() === "")) {
    toastSpacedMark(store, keyed("message.EnterTFVal"));
    state.setStatus(keyed("message.EnterTFVal"));
    return;
  }
  let value = state.newColumnOperatorValue;
  if (operator === "char extract") {
    const parsed = parseCharExtract(value);
    if (!parsed.isValid) {
      const text = keyed(parsed.errorKey);
      toastSpacedMark(store, text);
      state.setStatus(text);
      return;
    }
    value = charExtractValue(parsed);
  }
  if (value.trim() === "") {
    const text = keyed("newColumnPanel.enterFilterTerms");
    state.showToast(text);
    state.setStatus(" ", text);
    return;
  }
  if (isNoOperator(operator)) return;
  state.setStatus(keyed("newColumnPanel.addingWithLogic"));
  const terms = panelTerms(store, source, value);
  const sent = await sendNewColumn(deps, { column: name, value: state.newColumnSingleValue, filter_terms: terms });
  if (sent?.kind === "failed") {
    store.getState().report(sent, { toast: "asSent", mark: "spaced" });
    return;
  }
  if (sent?.kind !== "ok") {
    store.getState().showToast(keyed("newColumnPanel.error"));
    return;
  }
  const { populate_cols: _joined, col_seperator: _separator, ...kept } = terms;
  const record: NewColumn = { column: name, value: "None", filter_terms: kept };
  if (madeColumn(store, sent.reply, name)) toastSpacedMark(store, ...addedText(sent));
  await finish(store, deps, sent, record, false);
}

// The panel's Add: a constant column, one joined from chosen columns, or one an operator computes
// from a source column, by the source chosen.
export const addNewColumn: Action<[], void> = (store, deps) => async () => {
  const { masterPath, newColumnName: name, newColumnSource: source } = store.getState();
  if (masterPath === null) {
    store.getState().showToast(keyed("message.selectFile"));
    return;
  }
  if (name.trim() === "") {
    store.getState().showToast(keyed("message.EnterNewColName"));
    return;
  }
  if (await hasColumn(store, deps)(name)) {
    store.getState().showToast(keyed("message.ColNameExists"), store.getState().repeatMark());
    store.getState().setStatus(keyed("message.SelectAnotherName"));
    return;
  }
  if (source === kFromColumns) await addJoined(store, deps, name);
  else if (source === "None" || source === "") await addConstant(store, deps, name);
  else await addConditional(store, deps, name);
};
