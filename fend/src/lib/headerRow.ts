// The header-row input's text as a row number, or null when it is to be ignored: not a whole
// number, negative, or (with a known source row count) not below that count. An empty input
// counts as 0.
export function parseHeaderRow(text: string, sourceRowCount: number): number | null {
  const trimmed = text.trim();
  const value = trimmed === "" ? 0 : Number(trimmed);
  if (!Number.isInteger(value) || value < 0) return null;
  if (sourceRowCount > 0 && value >= sourceRowCount) return null;
  return value;
}
