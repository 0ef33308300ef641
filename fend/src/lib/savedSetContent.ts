// Reading the content of a saved set file as the page shows and replays it. A set file is whatever
// JSON the user's folder holds, so every read tolerates missing keys and values of another kind.

import type { FilterItem } from "./filterItems";
import type { GroupLists } from "./groupRules";
import type { NewColumn } from "./newColumns";

export type RecordOf = Record<string, unknown>;

export function isRecord(value: unknown): value is RecordOf {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

// A list of records, read as the back end reads one: anything but a list (missing, null, an object)
// counts as empty, and an item that is not an object (null, a number, a list) is a record without
// keys, so that every key of it takes its default.
export function listOf(value: unknown): RecordOf[] {
  if (!Array.isArray(value)) return [];
  return value.map((item: unknown) => (isRecord(item) ? item : {}));
}

// A list of names, read as the back end reads one: its text items in order; other items, and
// anything but a list, give nothing.
export function textItems(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  return value.filter((item: unknown): item is string => typeof item === "string");
}

// A cell-like member as text: texts as they are, numbers and booleans written out, the rest empty.
export function textOf(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "boolean") return String(value);
  return "";
}

export interface NewColumnTerms {
  from_col: string;
  filter_name: string;
  filter_value: string;
  true_value: string;
  false_value: string;
}

// The three kinds of stored new-column record: a constant value, columns joined by a separator, or
// a value decided per row by an operator on a source column; "none" for a record with neither a
// value nor terms.
export type NewColumnShape =
  | { kind: "constant"; value: string }
  | { kind: "joined"; columns: string[]; separator: string }
  | { kind: "conditional"; terms: NewColumnTerms }
  | { kind: "none" };

export function newColumnShape(record: RecordOf): NewColumnShape {
  const value = textOf(record.value);
  if (value !== "" && value !== "None") return { kind: "constant", value };
  if (!isRecord(record.filter_terms)) return { kind: "none" };
  const terms = record.filter_terms;
  const columns = textItems(terms.populate_cols);
  if (columns.length > 0) return { kind: "joined", columns, separator: textOf(terms.col_seperator) };
  return {
    kind: "conditional",
    terms: {
      from_col: textOf(terms.from_col),
      filter_name: textOf(terms.filter_name),
      filter_value: textOf(terms.filter_value),
      true_value: textOf(terms.true_value),
      false_value: textOf(terms.false_value),
    },
  };
}

// Text of a member, as the back end reads it: texts as they are, anything else `fallback`.
function textOr(value: unknown, fallback = ""): string {
  return typeof value === "string" ? value : fallback;
}

// A row id as stored, or a new one for a row stored without (rows are told apart by it).
function rowId(value: unknown): string {
  return typeof value === "string" && value !== "" ? value : crypto.randomUUID();
}

// The filter rows of a set, with the defaults the back end gives missing keys.
export function filterItemsOf(value: unknown): FilterItem[] {
  return listOf(value).map((item) => ({
    id: rowId(item.id),
    column: textOr(item.column),
    name: textOr(item.name),
    value: textOr(item.value),
    sort: textOr(item.sort, "None"),
  }));
}

// The created-column records of a set that name their column; the others make no column when the
// set is replayed, so they are left out.
export function newColumnsOf(value: unknown): NewColumn[] {
  const records: NewColumn[] = [];
  for (const record of listOf(value)) {
    if (typeof record.column !== "string") continue;
    const read: NewColumn = { column: record.column, value: textOr(record.value) };
    if (isRecord(record.filter_terms)) {
      const terms = record.filter_terms;
      read.filter_terms = {};
      for (const key of ["from_col", "filter_name", "filter_value", "true_value", "false_value", "col_seperator"] as const) {
        if (typeof terms[key] === "string") read.filter_terms[key] = terms[key];
      }
      if (Array.isArray(terms.populate_cols)) read.filter_terms.populate_cols = textItems(terms.populate_cols);
    }
    records.push(read);
  }
  return records;
}

// The six lists of a group set, read as the back end reads a query.
export function groupListsOf(data: RecordOf): GroupLists {
  return {
    groupBy: textItems(data.group_by),
    resultCols: listOf(data.result_cols).map((row) => ({
      id: rowId(row.id),
      agg: textOr(row.agg),
      column: textOr(row.column),
      name: textOr(row.name),
    })),
    conditions: listOf(data.conditions).map((row) => ({
      id: rowId(row.id),
      column: textOr(row.column),
      op: textOr(row.op, "="),
      value: textOr(row.value),
      join: row.join === "OR" ? "OR" : "AND",
    })),
    having: listOf(data.having).map((row) => ({
      id: rowId(row.id),
      column: textOr(row.column),
      op: textOr(row.op, "="),
      value: textOr(row.value),
    })),
    orderBy: listOf(data.order_by).map((row) => ({
      id: rowId(row.id),
      column: textOr(row.column),
      direction: row.direction === "DESC" ? "DESC" : "ASC",
    })),
    pivotColumns: textItems(data.pivot_columns),
  };
}
