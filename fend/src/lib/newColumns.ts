import type { Translate } from "../i18n";

// How a computed column is made; a stored record carries only the keys of its kind.
export interface FilterTerms {
  from_col?: string;
  filter_name?: string;
  filter_value?: string;
  true_value?: string;
  false_value?: string;
  populate_cols?: string[];
  col_seperator?: string;
}

// One column added to the working table: a constant "value", or "None" with "filter_terms".
export interface NewColumn {
  column: string;
  value: string;
  filter_terms?: FilterTerms;
}

export const kFromColumns = "from_columns";

const kTermKeys = [
  "from_col",
  "filter_name",
  "filter_value",
  "true_value",
  "false_value",
  "populate_cols",
  "col_seperator",
] as const;

// The request that adds `record`'s column. Keys the record lacks stay out, so a constant record
// sends an empty "filter_terms" object.
export function newColumnRequest(record: NewColumn): Record<string, unknown> {
  const terms: Record<string, unknown> = {};
  for (const key of kTermKeys) {
    const value = record.filter_terms?.[key];
    if (value !== undefined) terms[key] = value;
  }
  return { adding_new_column_one: record.column, new_column_value: record.value, filter_terms: terms };
}

// The records after a successful add: one record per column name, the first one kept.
export function withRecord(records: readonly NewColumn[], record: NewColumn): NewColumn[] {
  return records.some((other) => other.column === record.column) ? [...records] : [...records, record];
}

// The selection after a successful add: the new column last.
export function selectionWith(selected: readonly string[], column: string): string[] {
  return selected.includes(column) ? [...selected] : [...selected, column];
}

// Whether the back end's column list holds the column it was asked to add. It answers "ok" also
// when the operator made no column (the row-dropping ones, "convert", an unknown source).
export function columnWasAdded(allCols: readonly string[], column: string): boolean {
  return allCols.includes(column);
}

// Whether a record describes anything worth listing in a set's summary.
function isListed(record: NewColumn): boolean {
  return record.value !== "None" || record.filter_terms !== undefined;
}

// One line of the saved-set summary: the column in bold, the text after it, and for a conditional
// column with a true value the "else" part shown on its own line.
export interface SummaryLine {
  column: string;
  text: string;
  elseText?: string;
  muted: boolean;
}

// The summary lines of the new columns, those of selected columns first (each group in record
// order); columns that are not selected are muted.
export function newColumnSummary(records: readonly NewColumn[], selected: readonly string[], t: Translate): SummaryLine[] {
  const listed = records.filter(isListed);
  const isSelected = (record: NewColumn) => selected.includes(record.column);
  const ordered = [...listed.filter(isSelected), ...listed.filter((record) => !isSelected(record))];
  return ordered.map((record) => ({ column: record.column, muted: !isSelected(record), ...summaryText(record, t) }));
}

function summaryText(record: NewColumn, t: Translate): { text: string; elseText?: string } {
  const terms = record.filter_terms;
  if (record.value !== "None" || !terms) return { text: `: ${record.value}` };
  if (terms.from_col === kFromColumns) {
    const joined = (terms.populate_cols ?? []).join(`]${terms.col_seperator ?? ""}[`);
    return { text: `: ${t("filter.fromColumns")} : [${joined}]` };
  }
  const text = `: ${t("filtersTab.if")} [ ${terms.from_col ?? ""} ] ${t(`filter.${terms.filter_name ?? ""}`)} : [ ${terms.filter_value ?? ""} ]`;
  if (!terms.true_value) return { text };
  return {
    text: `${text} ${t("filtersTab.then")} [ ${terms.true_value} ]`,
    elseText: `${t("filtersTab.else")} [ ${terms.false_value ?? ""}] `,
  };
}

// Whether the summary has a NEW COLUMNS part at all.
export function hasListedNewColumns(records: readonly NewColumn[]): boolean {
  return records.some(isListed);
}
