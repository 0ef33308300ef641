import type { DataPreview, PreviewRow } from "./backend";
import { cellText } from "./cellText";

export type PreviewMode = "peek" | "head" | "tail" | "full";
export const previewModes: readonly PreviewMode[] = ["peek", "head", "tail", "full"];

export const kPageSize = 50;
export const kWindowLimit = 2 * kPageSize + 1;
export const kRowHeight = 28;
export const kSeparatorCell = "...";
// The most columns one reply holds; the back end cuts wider results to a run of columns.
export const kPreviewColumns = 100;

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
      return cellText(windowStart + index + 1);
    case "head":
      return cellText(index + 1);
    case "tail":
      return cellText(Math.max(rowCount - shown + index + 1, index + 1));
    case "peek": {
      const first = firstSeparator(rows, columns);
      if (first < 0 || index < first) return cellText(index + 1);
      if (index <= lastSeparator(rows, columns)) return kSeparatorCell;
      return cellText(rowCount - (shown - index) + 1);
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

// The length of an axis of `count` items of `size` px, capped at the engines' limit.
export function axisLength(count: number, size: number): number {
  return Math.min(Math.max(count, 0) * size, kMaxBodyHeight);
}

export function fullBodyHeight(rowCount: number): number {
  return axisLength(rowCount, kRowHeight);
}

// The item position (from 0, with its fraction) at the start of a view `view` px long over an axis
// of `count` items of `size` px scrolled to `scroll`: one item per `size` px while the axis is its
// own length, else the scroll range spread over the items so that its end shows the last ones.
export function itemAtScroll(scroll: number, view: number, count: number, size: number): number {
  const whole = count * size;
  const axis = axisLength(count, size);
  const start = Math.max(0, scroll);
  if (axis >= whole) return start / size;
  const range = axis - view;
  if (range <= 0) return 0;
  return (Math.min(start, range) * (whole - view)) / range / size;
}

// The row position (from 0, with its fraction) at the top of a view `viewHeight` px high over the
// body scrolled to `scrollTop`.
export function rowAtScroll(scrollTop: number, viewHeight: number, rowCount: number): number {
  return itemAtScroll(scrollTop, viewHeight, rowCount, kRowHeight);
}

// The scroll top that puts row `row` (from 0) at the top of the view: the inverse of
// `rowAtScroll`, rounded up so that the row is not left a fraction above the view.
export function scrollTopForRow(row: number, viewHeight: number, rowCount: number): number {
  const tableHeight = rowCount * kRowHeight;
  const body = fullBodyHeight(rowCount);
  const range = Math.max(0, body - viewHeight);
  const target = Math.max(0, row) * kRowHeight;
  if (body >= tableHeight) return Math.min(target, range);
  return Math.min(Math.ceil((target * range) / (tableHeight - viewHeight)), range);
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
  scrollTop: number;
  viewHeight: number;
}

// What the full mode draws: the rows `from` .. `to` (table indexes) with spacers of `above` and
// `below` px around them; the body is always `fullBodyHeight` tall. These are always the rows of
// the scroll position (those in view and a few beyond each edge), whatever the window holds: a
// row the window does not hold yet is drawn as a placeholder under its own number, never another
// row in its place.
export function fullLayout(view: FullView): { from: number; to: number; above: number; below: number } {
  const { rowCount, scrollTop, viewHeight } = view;
  const body = fullBodyHeight(rowCount);
  if (rowCount <= 0) return { from: 0, to: 0, above: 0, below: body };
  const position = rowAtScroll(scrollTop, viewHeight, rowCount);
  const first = Math.min(Math.floor(position), rowCount - 1);
  // Where the top of row `first` lies in the body.
  // (A scroll top a fraction past the end of the range, as engines report one, counts as the end.)
  const clampedTop = Math.min(Math.max(0, scrollTop), Math.max(0, body - viewHeight));
  const firstTop = Math.max(0, clampedTop - (position - first) * kRowHeight);
  const visible = Math.max(1, Math.ceil(viewHeight / kRowHeight) + 1);
  const from = Math.max(0, first - Math.min(kOverscanRows, Math.floor(firstTop / kRowHeight)));
  const top = firstTop - (first - from) * kRowHeight;
  const room = Math.floor((body - top) / kRowHeight + 1e-6);
  const to = Math.max(from, Math.min(rowCount, first + visible + kOverscanRows, from + room));
  return { from, to, above: top, below: Math.max(0, body - top - (to - from) * kRowHeight) };
}

// The rows the full mode draws for `layout`: the window's row for each table index it holds, else
// `pending` (drawn as a placeholder until its window arrives).
export function fullRows<Pending>(
  layout: { from: number; to: number },
  windowRows: readonly PreviewRow[],
  windowStart: number,
  pending: Pending,
): (PreviewRow | Pending)[] {
  return Array.from({ length: layout.to - layout.from }, (_, index) => {
    const at = layout.from + index - windowStart;
    return at >= 0 && at < windowRows.length ? windowRows[at] : pending;
  });
}

// A stats value as a number: "1,234" reads as 1234; anything else unreadable gives NaN.
export function statNumber(value: unknown): number {
  if (typeof value === "number") return value;
  if (typeof value === "string") return Number(value.replaceAll(",", ""));
  return NaN;
}

// Columns of a wide result are drawn at one fixed width, so that the column at the left edge of
// the view follows from the scroll offset alone, and only those in view are drawn.
export const kColumnWidth = 120;
export const kOverscanColumns = 2;

export interface ColumnView {
  columnCount: number;
  scrollLeft: number;
  viewWidth: number;
}

// The columns `from` .. `to` drawn for a horizontal scroll position, with spacers of `before`
// and `after` px around them; together always `axisLength(columnCount, kColumnWidth)` wide.
export function columnLayout(view: ColumnView): { from: number; to: number; before: number; after: number } {
  const { columnCount, scrollLeft, viewWidth } = view;
  const axis = axisLength(columnCount, kColumnWidth);
  if (columnCount <= 0) return { from: 0, to: 0, before: 0, after: 0 };
  // (A scroll offset past the end of the range, as while the view grows, counts as the end.)
  const clampedLeft = Math.min(Math.max(0, scrollLeft), Math.max(0, axis - viewWidth));
  const position = itemAtScroll(clampedLeft, viewWidth, columnCount, kColumnWidth);
  const first = Math.min(Math.floor(position), columnCount - 1);
  const firstLeft = Math.max(0, clampedLeft - (position - first) * kColumnWidth);
  const from = Math.max(0, first - Math.min(kOverscanColumns, Math.floor(firstLeft / kColumnWidth)));
  const room = Math.floor((axis - firstLeft) / kColumnWidth + 1e-6);
  const to = Math.min(columnCount, first + Math.ceil(viewWidth / kColumnWidth) + 1 + kOverscanColumns, first + room);
  const before = firstLeft - (first - from) * kColumnWidth;
  return { from, to, before, after: Math.max(0, axis - before - (to - from) * kColumnWidth) };
}

// A run of the result's columns: the columns the rows held for a wide result cover.
export interface ColumnWindow {
  start: number;
  names: string[];
}

// A result wider than one reply holds: its columns are drawn and fetched window by window.
export function isWidePreview(preview: DataPreview | null): boolean {
  return typeof preview?.column_count === "number";
}

export function previewColumnCount(preview: DataPreview | null): number {
  if (!preview) return 0;
  return typeof preview.column_count === "number" ? preview.column_count : preview.columns.length;
}

// The column window a reply's rows cover.
export function replyColumns(preview: DataPreview): ColumnWindow {
  return { start: typeof preview.column_start === "number" ? preview.column_start : 0, names: preview.columns };
}

// The start of the column window to fetch so that columns `from` .. `to` are in it, about
// centred, for a result of `count` columns.
export function columnWindowStart(from: number, to: number, count: number): number {
  const start = from - Math.floor((kPreviewColumns - (to - from)) / 2);
  return Math.max(0, Math.min(start, count - kPreviewColumns));
}

// The rows of the short preview made of a head and a tail page: all rows of a result of at most
// twenty, else the first ten, three rows of "..." and the last ten.
export function peekRows(head: readonly PreviewRow[], tail: readonly PreviewRow[], columns: readonly string[], rowCount: number): PreviewRow[] {
  if (rowCount <= 20) return [...head];
  const separator: PreviewRow = Object.fromEntries(columns.map((name) => [name, kSeparatorCell]));
  return [...head.slice(0, 10), separator, separator, separator, ...tail.slice(-10)];
}
