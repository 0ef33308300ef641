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

// The full mode's body is one row height per row, up to this height: engines cap an element's
// height (Chromium at 33,554,430 px), so a longer table maps the scroll range onto its rows.
export const kMaxBodyHeight = 15_000_000;
// Rows drawn beyond each edge of the view, so that a fast scroll does not show the gap before the
// next drawing.
export const kOverscanRows = 8;

export function fullBodyHeight(rowCount: number): number {
  return Math.min(Math.max(rowCount, 0) * kRowHeight, kMaxBodyHeight);
}

// The row position (from 0, with its fraction) at the top of a view `viewHeight` px high over the
// body scrolled to `scrollTop`: one row per 28 px while the body is the table's own height, else
// the scroll range spread over the rows so that its end shows the last rows.
export function rowAtScroll(scrollTop: number, viewHeight: number, rowCount: number): number {
  const tableHeight = rowCount * kRowHeight;
  const body = fullBodyHeight(rowCount);
  const top = Math.max(0, scrollTop);
  if (body >= tableHeight) return top / kRowHeight;
  const range = body - viewHeight;
  if (range <= 0) return 0;
  return (Math.min(top, range) * (tableHeight - viewHeight)) / range / kRowHeight;
}

export interface ScrollGeometry {
  scrollTop: number;
  scrollHeight: number;
  clientHeight: number;
}

// The window that follows a scroll position of the full mode: the first page near the top, the
// last page near the bottom, else the 50 rows before the row at the top of the view, that row and
// the 50 after it. `viewHeight` is the height of the rows' part of the view (without the head row).
export function windowForScroll(
  geometry: ScrollGeometry,
  rowCount: number,
  viewHeight = geometry.clientHeight,
): { offset: number; limit: number } {
  const { scrollTop, scrollHeight, clientHeight } = geometry;
  if (scrollTop <= kRowHeight) return { offset: 0, limit: kPageSize };
  if (scrollHeight - scrollTop - clientHeight <= kRowHeight) {
    return { offset: Math.max(0, rowCount - kPageSize), limit: kPageSize };
  }
  return { offset: Math.floor(rowAtScroll(scrollTop, viewHeight, rowCount)) - kPageSize, limit: kWindowLimit };
}

export interface FullView {
  rowCount: number;
  windowStart: number;
  windowLength: number;
  scrollTop: number;
  viewHeight: number;
}

// What the full mode draws: the rows `from` .. `to` (table indexes, all inside the window) with
// spacers of `above` and `below` px around them; the body is always `fullBodyHeight` tall. The rows
// in view are drawn where they belong; while the window holds none of them (a fetch is on its
// way), the window's rows nearest to them stand in the view, so the body never goes blank.
export function fullLayout(view: FullView): { from: number; to: number; above: number; below: number } {
  const { rowCount, windowStart, windowLength, scrollTop, viewHeight } = view;
  const body = fullBodyHeight(rowCount);
  const windowEnd = windowStart + windowLength;
  if (windowLength <= 0 || rowCount <= 0) return { from: 0, to: 0, above: 0, below: body };
  const position = rowAtScroll(scrollTop, viewHeight, rowCount);
  const first = Math.min(Math.floor(position), rowCount - 1);
  // Where the top of row `first` lies in the body.
  // (A scroll top a fraction past the end of the range, as engines report one, counts as the end.)
  const clampedTop = Math.min(Math.max(0, scrollTop), Math.max(0, body - viewHeight));
  const firstTop = Math.max(0, clampedTop - (position - first) * kRowHeight);
  const visible = Math.max(1, Math.ceil(viewHeight / kRowHeight) + 1);
  const seen = Math.min(first + visible, rowCount);
  let from: number;
  let to: number;
  let top: number;
  if (seen <= windowStart || first >= windowEnd) {
    from = Math.max(windowStart, Math.min(first, windowEnd - (seen - first)));
    to = Math.min(windowEnd, from + (seen - first));
    top = firstTop;
  } else {
    from = Math.max(windowStart, first - Math.min(kOverscanRows, Math.floor(firstTop / kRowHeight)));
    to = Math.min(windowEnd, seen + kOverscanRows, first + Math.floor((body - firstTop) / kRowHeight + 1e-6));
    top = firstTop - (first - from) * kRowHeight;
  }
  to = Math.max(from, Math.min(to, from + Math.floor((body - top) / kRowHeight + 1e-6)));
  return { from, to, above: top, below: Math.max(0, body - top - (to - from) * kRowHeight) };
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
