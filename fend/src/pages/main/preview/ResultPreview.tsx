import { useLayoutEffect, useRef, type RefObject } from "react";
import { useTranslation } from "../../../i18n";
import { cellText, shownText } from "../../../lib/cellText";
import {
  columnLayout,
  fullLayout,
  fullRows,
  isWidePreview,
  kColumnWidth,
  previewColumnCount,
  previewHead,
  previewModes,
  previewRowNumber,
  previewTail,
  type PreviewMode,
} from "../../../lib/previewRows";
import type { PreviewRow } from "../../../lib/backend";
import { usePage, usePageActions } from "../shared/PageContext";
import { previewRowCount, type PageStore } from "../shared/pageStore";
import { heldColumns } from "./previewSlice";
import { usePreviewWindow } from "./usePreviewWindow";
import "./ResultPreview.css";

// The width of the "#" column of a wide result and of the full mode (whose columns must not move
// as other rows come into view): room for the longest row number, at least the usual 46 px,
// padding included.
function numberWidth(rowCount: number): number {
  return 20 + Math.max(46, 7 * cellText(Math.max(rowCount, 1)).length);
}

// A text cell draws at most this many UTF-16 units: more than its few lines (or, in the full
// mode, its one line) can show, so that a very long text costs no more layout than a short one.
// The cell's tooltip holds the whole text.
const kDrawnTextLimit = 400;

// A row of the full mode whose window has not arrived yet: drawn under its own number with
// placeholder cells.
const kPendingRow: PreviewRow = Object.freeze({});

// One data cell: numbers on one line, whole (the tooltip holds them too, in case a very long one
// is cut); other values cut to what the cell can show.
function DataCell({ value }: { value: unknown }) {
  const text = cellText(value);
  const number = typeof value === "number";
  return (
    <td className={number ? "preview-table__number" : undefined} title={text || undefined}>
      <span className={`preview-cell ${number ? "preview-cell--number" : "preview-cell--text"}`}>
        {number ? text : shownText(text, kDrawnTextLimit)}
      </span>
    </td>
  );
}

// The full mode keeps every column at least as wide as it has been drawn for the current result
// and view width, so that rows coming into view (or their placeholders) never make the columns
// jump; a wider cell still widens its column.
function useSteadyColumnWidths(scrollerRef: RefObject<HTMLElement | null>, active: boolean, key: string) {
  const widths = useRef<{ key: string; byColumn: Map<string, number> }>({ key: "", byColumn: new Map() });
  useLayoutEffect(() => {
    const scroller = scrollerRef.current;
    const heads = scroller ? [...scroller.querySelectorAll<HTMLElement>("thead th[data-column] > .preview-cell")] : [];
    if (!active || widths.current.key !== key) {
      widths.current = { key, byColumn: new Map() };
      for (const head of heads) head.style.minWidth = "";
      if (!active) return;
    }
    // All widths are read before any is written, so that the table is laid out once more at most,
    // and only when a column has widened.
    const { byColumn } = widths.current;
    const seen = heads.map((head) => head.getBoundingClientRect().width);
    heads.forEach((head, index) => {
      const column = head.parentElement?.dataset.column ?? "";
      const kept = byColumn.get(column) ?? 0;
      if (seen[index] <= kept && head.style.minWidth !== "") return;
      const width = Math.max(kept, seen[index]);
      byColumn.set(column, width);
      head.style.minWidth = `${width}px`;
    });
  });
}

const kModeLabels: Record<PreviewMode, string> = {
  peek: "labels.peek",
  head: "labels.head",
  tail: "labels.tail",
  full: "labels.full",
};

// The rows a mode shows: "peek" the last preview as sent, "head"/"tail" the fetched page or, until
// it arrives, the matching part of the last preview, "full" the current window.
export function shownRows(state: Pick<PageStore, "lastPreview" | "preview">): PreviewRow[] {
  const { lastPreview, preview } = state;
  if (!lastPreview) return [];
  switch (preview.mode) {
    case "peek":
      return preview.peekRows ?? lastPreview.rows;
    case "head":
      return preview.headRows ?? previewHead(lastPreview);
    case "tail":
      return preview.tailRows ?? previewTail(lastPreview);
    case "full":
      return preview.windowRows;
  }
}

// The preview head: the label and, while a file is loaded, the counts of the current table.
export function PreviewHead() {
  const { t } = useTranslation();
  const { stats, loaded } = usePage((s) => ({ stats: s.stats, loaded: s.masterPath !== null }));
  return (
    <div className="preview-head">
      <span className="section-label">{t("labels.preview")}</span>
      {loaded && (
        <span className="preview-head__counts" data-testid="preview-counts">
          {t("labels.columns")}: {cellText(stats?.[1])} | {t("labels.rows")}: {cellText(stats?.[0])}
        </span>
      )}
    </div>
  );
}

// The segmented control that chooses the preview mode.
export function PreviewModeSwitch() {
  const { t } = useTranslation();
  const mode = usePage((s) => s.preview.mode);
  const { choosePreviewMode } = usePageActions();
  return (
    <div className="mode-switch" role="group" aria-label={t("labels.previewRowMode")}>
      {previewModes.map((item) => (
        <button
          type="button"
          key={item}
          className={`mode-switch__segment${item === mode ? " mode-switch__segment--active" : ""}`}
          aria-pressed={item === mode}
          onClick={() => choosePreviewMode(item)}
        >
          {t(kModeLabels[item])}
        </button>
      ))}
    </div>
  );
}

// The table of the current result. In the full mode the body keeps the height of the whole table
// (capped for very long ones) and draws only the rows in view, between two spacer rows.
export function ResultPreview() {
  const state = usePage((s) => ({
    lastPreview: s.lastPreview,
    preview: s.preview,
    stats: s.stats,
  }));
  const { lastPreview, preview } = state;
  const generation = usePage((s) => s.previewGeneration);
  const { scrollerRef, scrollerElement, onScroll, onKeyDown, view } = usePreviewWindow();
  const hasTable = lastPreview !== null && lastPreview.rows.length > 0;
  const wide = isWidePreview(lastPreview);
  const held = heldColumns(state);
  // A wide result draws the columns in view at one width between two spacer cells; the others
  // draw every column of the last preview.
  const band = wide
    ? columnLayout({ columnCount: previewColumnCount(lastPreview), scrollLeft: view.scrollLeft, viewWidth: view.viewWidth })
    : { from: 0, to: held.names.length, before: 0, after: 0 };
  const drawn = Array.from({ length: band.to - band.from }, (_, index) => {
    const column = band.from + index;
    const at = column - held.start;
    return { column, name: at >= 0 && at < held.names.length ? held.names[at] : null };
  });
  const columns = held.names;
  const rowCount = previewRowCount(state);
  const full = preview.mode === "full";
  const layout = full
    ? fullLayout({ rowCount, scrollTop: view.scrollTop, viewHeight: view.viewHeight })
    : null;
  const rows = layout ? fullRows(layout, preview.windowRows, preview.windowStart, kPendingRow) : shownRows(state);
  useSteadyColumnWidths(scrollerElement, full && !wide && hasTable, `${generation}|${view.viewWidth}|${columns.join("\u0000")}`);
  const numberColumn = wide || full ? { width: numberWidth(rowCount), minWidth: numberWidth(rowCount), boxSizing: "border-box" as const } : undefined;
  const firstRow = layout?.from ?? 0;
  const numbering = { mode: preview.mode, rows, columns, rowCount, windowStart: firstRow };
  const above = layout?.above ?? 0;
  const below = layout?.below ?? 0;
  const span = drawn.length + 1 + (wide ? 2 : 0);
  const spacerCell = (width: number, side: string) =>
    wide && <td key={side} className="preview-colspacer" style={{ width, minWidth: width }} aria-hidden="true" />;

  return (
    <div
      className={`preview-scroller${full ? " preview-scroller--full" : ""}`}
      ref={scrollerRef}
      onScroll={onScroll}
      onKeyDown={onKeyDown}
      // Focusable, so that a click in the table keeps the keys on the scroller while its rows are
      // redrawn; the page sets the scroll position itself, so the engine must not move it to keep a
      // drawn row in place.
      tabIndex={0}
      style={{ overflowAnchor: "none" }}
      data-testid="preview-scroller"
    >
      {hasTable && (
        <table
          className={`preview-table${wide ? " preview-table--wide" : ""}`}
          style={wide ? { width: numberWidth(rowCount) + band.before + drawn.length * kColumnWidth + band.after } : undefined}
        >
          <thead>
            <tr>
              <th className="preview-table__num" style={numberColumn}>
                #
              </th>
              {wide && <th className="preview-colspacer" style={{ width: band.before, minWidth: band.before }} aria-hidden="true" />}
              {drawn.map(({ column, name }) => (
                <th
                  key={wide ? column : name}
                  title={name ?? undefined}
                  data-column={name ?? undefined}
                  style={wide ? { width: kColumnWidth } : undefined}
                >
                  <span className="preview-cell">{name}</span>
                </th>
              ))}
              {wide && <th className="preview-colspacer" style={{ width: band.after, minWidth: band.after }} aria-hidden="true" />}
            </tr>
          </thead>
          <tbody>
            {above > 0 && (
              <tr className="preview-spacer" aria-hidden="true">
                <td colSpan={span} style={{ height: above }} />
              </tr>
            )}
            {rows.map((row, index) => (
              <tr key={full ? firstRow + index : index} className={row === kPendingRow ? "preview-row--pending" : undefined}>
                <td className="preview-table__num">{previewRowNumber(numbering, index)}</td>
                {spacerCell(band.before, "before")}
                {drawn.map(({ column, name }) => (
                  <DataCell key={wide ? column : name} value={name === null ? null : row[name]} />
                ))}
                {spacerCell(band.after, "after")}
              </tr>
            ))}
            {below > 0 && (
              <tr className="preview-spacer" aria-hidden="true">
                <td colSpan={span} style={{ height: below }} />
              </tr>
            )}
          </tbody>
        </table>
      )}
    </div>
  );
}
