import type { DataPreview, PreviewRow } from "./backend";

export type PreviewMode = "peek" | "head" | "tail" | "full";
export const previewModes: readonly PreviewMode[] = ["peek", "head", "tail", "full"];

export const kPageSize = 50;
export const kWindowLimit = 2 * kPageSize + 1;
export const kRowHeight = 28;
export const kSeparatorCell = "...";

// A row of "..." in every column: the gap a short preview leaves between its first and last ten.
export function isSeparatorRow(row: PreviewRow, columns: readonly string[]): boolean {
  return columns.length > 0 && columns.every((column) => row[column] === kSeparatorCell);
}

function firstSeparator(rows: readonly PreviewRow[], columns: readonly string[]): number {
  return rows.findIndex((row) => isSeparatorRow(row, columns));
}

function lastSeparator(rows: readonly PreviewRow[], columns: readonly string[]): number {
  for (let index = rows.length - 1; index >= 0; index--) {
    if (isSeparatorRow(rows[index], columns)) return index;
  }
  return -1;
}

// The rows of the last preview before its first separator row (all when there is none).
export function previewHead(preview: DataPreview): PreviewRow[] {
  const cut = firstSeparator(preview.rows, preview.columns);
  return cut < 0 ? preview.rows : preview.rows.slice(0, cut);
}

// The rows of the last preview after its last separator row (all when there is none).
export function previewTail(preview: DataPreview): PreviewRow[] {
  const cut = lastSeparator(preview.rows, preview.columns);
  return cut < 0 ? preview.rows : preview.rows.slice(cut + 1);
}

export interface RowNumbering {
  mode: PreviewMode;
  rows: readonly PreviewRow[];
  columns: readonly string[];
  rowCount: number;
  windowStart: number;
}

// The "#" cell of the shown row at `index` (from 0). In "peek" the rows after the separators are
// the table's last rows, so they carry their numbers in the whole table: with 100 rows the
// numbers run 1..10, "...", 91..100.
export function previewRowNumber(numbering: RowNumbering, index: number): string {
  const { mode, rows, columns, rowCount, windowStart } = numbering;
  if (isSeparatorRow(rows[index], columns)) return kSeparatorCell;
  const shown = rows.length;
  switch (mode) {
    case "full":
      return String(windowStart + index + 1);
    case "head":
      return String(index + 1);
    case "tail":
      return String(Math.max(rowCount - shown + index + 1, index + 1));
    case "peek": {
      const first = firstSeparator(rows, columns);
      if (first < 0 || index < first) return String(index + 1);
      if (index <= lastSeparator(rows, columns)) return kSeparatorCell;
      return String(rowCount - (shown - index) + 1);
    }
  }
}

// The offset and limit of a window request made sound for a table of `rowCount` rows (0 when
// unknown): the limit shrinks to the count and the offset stays within 0 .. count - limit.
export function clampWindow(offset: number, limit: number, rowCount: number): { offset: number; limit: number } {
  if (rowCount > 0) {
    const clampedLimit = Math.min(limit, rowCount);
    return { offset: Math.max(0, Math.min(offset, rowCount - clampedLimit)), limit: clampedLimit };
  }
  return { offset: Math.max(0, offset), limit };
}

export interface ScrollGeometry {
  scrollTop: number;
  scrollHeight: number;
  clientHeight: number;
}

// The window that follows a scroll position of the full mode: the first page near the top, the
// last page near the bottom, else the 50 rows before the row at the top of the view, that row and
// the 50 after it.
export function windowForScroll(geometry: ScrollGeometry, rowCount: number): { offset: number; limit: number } {
  const { scrollTop, scrollHeight, clientHeight } = geometry;
  if (scrollTop <= kRowHeight) return { offset: 0, limit: kPageSize };
  if (scrollHeight - scrollTop - clientHeight <= kRowHeight) {
    return { offset: Math.max(0, rowCount - kPageSize), limit: kPageSize };
  }
  return { offset: Math.floor(scrollTop / kRowHeight) - kPageSize, limit: kWindowLimit };
}

// A stats value as a number: "1,234" reads as 1234; anything else unreadable gives NaN.
export function statNumber(value: unknown): number {
  if (typeof value === "number") return value;
  if (typeof value === "string") return Number(value.replaceAll(",", ""));
  return NaN;
}

// The text of one cell: texts as they are, numbers in their usual decimal form, booleans as
// "true"/"false", null (or a missing cell) as nothing.
export function cellText(value: unknown): string {
  if (value === null || value === undefined) return "";
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "boolean") return String(value);
  return JSON.stringify(value);
}
