// The header-row input's text read as a row number. An empty input counts as 0. A text that is
// not a whole number of 0 or more is refused as "notWhole"; with a known source row count, a row
// that is not below it is refused as "pastLastRow".
export type HeaderRowReading = { value: number } | { refusal: "notWhole" | "pastLastRow" };

export function readHeaderRow(text: string, sourceRowCount: number): HeaderRowReading {
  const trimmed = text.trim();
  const value = trimmed === "" ? 0 : Number(trimmed);
  if (!Number.isInteger(value) || value < 0) return { refusal: "notWhole" };
  if (sourceRowCount > 0 && value >= sourceRowCount) return { refusal: "pastLastRow" };
  return { value };
}

