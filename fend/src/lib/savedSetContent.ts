// Reading the content of a saved set file as the page shows and replays it. A set file is whatever
// JSON the user's folder holds, so every read tolerates missing keys and values of another kind.

export type RecordOf = Record<string, unknown>;

export function isRecord(value: unknown): value is RecordOf {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

// A list member as a list; anything else (missing, null, an object) counts as empty. Items that
// are expected to be records but are not come back as empty records.
export function listOf<T = RecordOf>(value: unknown): T[] {
  if (!Array.isArray(value)) return [];
  return value.map((item) => (item === undefined ? {} : item)) as T[];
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
  const columns = listOf<unknown>(terms.populate_cols).map(textOf);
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
