// The Group tab's query builder as plain data: its rows, its inputs, the rules of each Add and
// remove button, and the two requests built from the lists. Nothing here talks to the back end.

import type { Translate } from "../i18n";

export const kNone = "None";

export type Join = "AND" | "OR";
export type SortDirection = "ASC" | "DESC";

// A WHERE row; a HAVING row is the same without "join".
export interface Condition {
  id: string;
  column: string;
  op: string;
  value: string;
  join: Join;
}

export interface HavingRule {
  id: string;
  column: string;
  op: string;
  value: string;
}

export interface ResultCol {
  id: string;
  agg: string;
  column: string;
  name: string;
}

export interface OrderBy {
  id: string;
  column: string;
  direction: SortDirection;
}

// The six lists, in the order the back end reads them.
export interface GroupLists {
  groupBy: string[];
  resultCols: ResultCol[];
  conditions: Condition[];
  having: HavingRule[];
  orderBy: OrderBy[];
  pivotColumns: string[];
}

export interface GroupInputs {
  conditionJoin: Join;
  conditionColumn: string;
  conditionOp: string;
  conditionValue: string;
  groupByChoice: string;
  pivotChoice: string;
  resultAgg: string;
  resultColumn: string;
  resultName: string;
  havingColumn: string;
  havingOp: string;
  havingValue: string;
  orderColumn: string;
  orderDirection: SortDirection;
  saveMode: boolean;
  setName: string;
}

export type GroupState = GroupLists & GroupInputs;
export type GroupPatch = Partial<GroupState>;

export function initialGroupState(): GroupState {
  return {
    groupBy: [],
    resultCols: [],
    conditions: [],
    having: [],
    orderBy: [],
    pivotColumns: [],
    conditionJoin: "AND",
    conditionColumn: kNone,
    conditionOp: "=",
    conditionValue: "",
    groupByChoice: kNone,
    pivotChoice: kNone,
    resultAgg: kNone,
    resultColumn: kNone,
    resultName: "",
    havingColumn: kNone,
    havingOp: ">",
    havingValue: "",
    orderColumn: kNone,
    orderDirection: "ASC",
    saveMode: false,
    setName: "",
  };
}

// Everything back to its start, except the group-by choice, which a builder reset keeps.
export function resetGroupState(state: GroupState): GroupState {
  return { ...initialGroupState(), groupByChoice: state.groupByChoice };
}

export interface ConditionOperator {
  op: string;
  tooltip: string;
  // The dictionary key of the value input's placeholder.
  placeholder: string;
}

// The placeholders of the value input, as dictionary keys.
const kValue = "groupTab.placeholderValue";
const kText = "groupTab.placeholderText";
const kList = "groupTab.placeholderList";
const kNoValue = "groupTab.placeholderNone";

// The operators of WHERE and HAVING rows in the order offered. The operators and their tooltips
// read the same in every language; the placeholders are translated.
export const conditionOperators: readonly ConditionOperator[] = [
  { op: "=", tooltip: "Equals value", placeholder: kValue },
  { op: "!=", tooltip: "Does not equal value", placeholder: kValue },
  { op: ">", tooltip: "Greater than value", placeholder: kValue },
  { op: ">=", tooltip: "Greater than or equal to value", placeholder: kValue },
  { op: "<", tooltip: "Less than value", placeholder: kValue },
  { op: "<=", tooltip: "Less than or equal to value", placeholder: kValue },
  { op: "LIKE", tooltip: "Contains text", placeholder: kText },
  { op: "NOT LIKE", tooltip: "Does not contain text", placeholder: kText },
  { op: "IN", tooltip: "Matches any comma-separated value", placeholder: kList },
  { op: "NOT IN", tooltip: "Does not match comma-separated values", placeholder: kList },
  { op: "IS EMPTY", tooltip: "Blank or null cells", placeholder: kNoValue },
  { op: "IS NOT EMPTY", tooltip: "Not blank and not null", placeholder: kNoValue },
];

export function takesValue(op: string): boolean {
  return op !== "IS EMPTY" && op !== "IS NOT EMPTY";
}

export function valuePlaceholder(op: string, t: Translate): string {
  return t(conditionOperators.find((entry) => entry.op === op)?.placeholder ?? kValue);
}

// The aggregations offered: the value sent is always the English name; the key gives the text shown.
export const aggregations: readonly { value: string; key: string }[] = [
  { value: kNone, key: "options.none" },
  { value: "Sum", key: "labels.aggSum" },
  { value: "Count", key: "labels.aggCount" },
  { value: "Average", key: "labels.aggAverage" },
  { value: "Minimum", key: "labels.aggMin" },
  { value: "Maximum", key: "labels.aggMax" },
  { value: "Distinct Count", key: "labels.aggDistinctCount" },
];

// "Price Sum" for the column Price and the aggregation Sum; empty until both are chosen.
export function defaultResultName(column: string, agg: string): string {
  if (column === "" || agg === "" || column === kNone || agg === kNone) return "";
  return `${column} ${agg}`;
}

// The name a result row shows and is ordered by: its own, or the default of its pair.
export function resultName(row: ResultCol): string {
  return row.name !== "" ? row.name : defaultResultName(row.column, row.agg);
}

// Choosing an aggregation or a column replaces the typed name by the new pair's default.
export function chooseResultAgg(agg: string, state: GroupState): GroupPatch {
  return { resultAgg: agg, resultName: defaultResultName(state.resultColumn, agg) };
}

export function chooseResultColumn(column: string, state: GroupState): GroupPatch {
  return { resultColumn: column, resultName: defaultResultName(column, state.resultAgg) };
}

// A WHERE or HAVING row can be added once a column is chosen and, for an operator that takes one,
// a value that is not blank is typed. The value goes as typed; the no-value operators store "".
function conditionReady(column: string, op: string, value: string): boolean {
  if (column === kNone) return false;
  return !takesValue(op) || value.trim() !== "";
}

export function addCondition(state: GroupState, id: string): GroupPatch {
  const { conditionColumn: column, conditionOp: op, conditionValue: value, conditionJoin: join } = state;
  if (!conditionReady(column, op, value)) return {};
  const row: Condition = { id, column, op, value: takesValue(op) ? value : "", join };
  return { conditions: [...state.conditions, row], conditionValue: "" };
}

export function addHaving(state: GroupState, id: string): GroupPatch {
  const { havingColumn: column, havingOp: op, havingValue: value } = state;
  if (!conditionReady(column, op, value)) return {};
  const row: HavingRule = { id, column, op, value: takesValue(op) ? value : "" };
  return { having: [...state.having, row], havingValue: "" };
}

// A column already grouped by is refused (the caller tells the user); a new one drops every
// result over it, since a group column cannot also be aggregated.
export function addGroupBy(state: GroupState): { patch: GroupPatch; exists: boolean } {
  const column = state.groupByChoice;
  if (column === kNone) return { patch: {}, exists: false };
  if (state.groupBy.includes(column)) return { patch: {}, exists: true };
  const patch: GroupPatch = {
    groupBy: [...state.groupBy, column],
    resultCols: state.resultCols.filter((row) => row.column !== column),
  };
  if (state.resultColumn === column) {
    patch.resultColumn = kNone;
    patch.resultName = "";
  }
  return { patch, exists: false };
}

export function addPivot(state: GroupState): GroupPatch {
  const column = state.pivotChoice;
  if (column === kNone || state.pivotColumns.includes(column)) return {};
  return { pivotColumns: [...state.pivotColumns, column], pivotChoice: kNone };
}

export function addResult(state: GroupState, id: string): GroupPatch {
  const { resultAgg: agg, resultColumn: column } = state;
  if (agg === kNone || column === kNone) return {};
  const name = state.resultName.trim() || defaultResultName(column, agg);
  if (state.resultCols.some((row) => row.agg === agg && row.column === column && row.name === name)) return {};
  return { resultCols: [...state.resultCols, { id, agg, column, name }] };
}

export function addOrderBy(state: GroupState, id: string): GroupPatch {
  const { orderColumn: column, orderDirection: direction } = state;
  if (column === kNone) return {};
  if (state.orderBy.some((row) => row.column === column && row.direction === direction)) return {};
  return { orderBy: [...state.orderBy, { id, column, direction }] };
}

// Dropping a result also drops the orderings on its name, which would otherwise name a column the
// query no longer makes.
export function removeResult(state: GroupState, id: string): GroupPatch {
  const removed = state.resultCols.find((row) => row.id === id);
  if (!removed) return {};
  const name = removed.name;
  const patch: GroupPatch = {
    resultCols: state.resultCols.filter((row) => row.id !== id),
    orderBy: state.orderBy.filter((row) => row.column !== name),
  };
  if (state.orderColumn === name) patch.orderColumn = kNone;
  return patch;
}

// The choices of the column selects, after their "None" entry.
export function pivotChoices(columns: readonly string[], state: GroupLists): string[] {
  return columns.filter((column) => !state.groupBy.includes(column) && !state.pivotColumns.includes(column));
}

export function resultColumnChoices(columns: readonly string[], state: GroupLists): string[] {
  return columns.filter((column) => !state.groupBy.includes(column));
}

// HAVING and ORDER BY reach the group columns and the results under their names.
export function groupedNameChoices(state: GroupLists): string[] {
  return [...state.groupBy, ...state.resultCols.map(resultName)];
}

// The lists as the back end reads them; "pivot_columns" only when there are some.
function settingsOf(lists: GroupLists): Record<string, unknown> {
  const settings: Record<string, unknown> = {
    group_by: lists.groupBy,
    result_cols: lists.resultCols,
    conditions: lists.conditions,
    having: lists.having,
    order_by: lists.orderBy,
  };
  if (lists.pivotColumns.length > 0) settings.pivot_columns = lists.pivotColumns;
  return settings;
}

export function applyRequest(lists: GroupLists): Record<string, unknown> {
  return { apply_sql_builder: true, ...settingsOf(lists) };
}

export const kDefaultGroupSetName = "my_group";

// A created column as the new-column panel records it; only the keys the summary reads.
export interface NewColumnLike {
  column: string;
  value?: unknown;
  filter_terms?: {
    from_col?: unknown;
    filter_name?: unknown;
    filter_value?: unknown;
    true_value?: unknown;
    false_value?: unknown;
    populate_cols?: unknown;
  };
}

// The created columns a set carries: the records with a column name that is not blank.
export function namedNewColumns(records: unknown): NewColumnLike[] {
  if (!Array.isArray(records)) return [];
  return records.filter(
    (record): record is NewColumnLike => typeof record?.column === "string" && record.column.trim() !== "",
  );
}

export function saveRequest(
  lists: GroupLists,
  typedName: string,
  newColumns: unknown,
  activeSheet: string,
): Record<string, unknown> {
  const settings: Record<string, unknown> = { ...settingsOf(lists), new_cols: namedNewColumns(newColumns) };
  if (activeSheet !== "") settings.sheet_name = activeSheet;
  return {
    save_group_set: true,
    file_name: typedName === "" ? kDefaultGroupSetName : typedName,
    group_settings: settings,
  };
}

// The file a save wrote, from the reply's full path.
export function savedSetFileName(filePath: unknown): string {
  if (typeof filePath !== "string" || filePath === "") return "group.json";
  return filePath.split(/[/\\]/).pop() || "group.json";
}

// Row texts of the lists and of the save view's summary.
export function conditionText(row: { column: string; op: string; value: string }): string {
  return [row.column, row.op, row.value].join(" ");
}

// An aggregation's name in the page's language; a name the builder does not offer as it is.
export function aggregationText(agg: string, t: Translate): string {
  const key = aggregations.find((entry) => entry.value === agg)?.key;
  return key ? t(key) : agg;
}

// The aggregation and "as" are shown in the page's language; the result's name (sent as typed) is
// not.
export function resultText(row: ResultCol, t: Translate): string {
  return `${aggregationText(row.agg, t)} ${row.column} ${t("groupTab.as")} "${resultName(row)}"`;
}

// What the summary says about one created column, after its name.
export function newColumnText(record: NewColumnLike, t: Translate): string {
  const value = record.value;
  if (typeof value === "string" && value !== "" && value !== kNone) return value;
  const terms = record.filter_terms;
  if (!terms) return t("groupTab.notAvailable");
  const populate = Array.isArray(terms.populate_cols) ? terms.populate_cols.map(String) : [];
  if (populate.length > 0) return `${t("groupTab.fromColumns")}: [${populate.join("][")}]`;
  const text = (item: unknown) => (item === undefined || item === null ? "" : String(item));
  return (
    `${t("groupTab.if")} [${text(terms.from_col)}] ${text(terms.filter_name)}: [${text(terms.filter_value)}] ` +
    `${t("groupTab.then")} [${text(terms.true_value)}] ${t("groupTab.else")} [${text(terms.false_value)}]`
  );
}
