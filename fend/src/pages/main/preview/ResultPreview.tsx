import { useTranslation } from "../../../i18n";
import { cellText } from "../../../lib/cellText";
import {
  columnLayout,
  fullLayout,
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

// The width of the "#" column of a wide result (whose columns do not grow with their cells): room
// for the longest row number, at least the usual 46 px, padding included.
function numberWidth(rowCount: number): number {
  return 20 + Math.max(46, 7 * String(Math.max(rowCount, 1)).length);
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
  const { scrollerRef, onScroll, onKeyDown, view } = usePreviewWindow();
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
    ? fullLayout({
        rowCount,
        windowStart: preview.windowStart,
        windowLength: preview.windowRows.length,
        scrollTop: view.scrollTop,
        viewHeight: view.viewHeight,
      })
    : null;
  const rows = layout
    ? preview.windowRows.slice(layout.from - preview.windowStart, layout.to - preview.windowStart)
    : shownRows(state);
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
              <th className="preview-table__num" style={wide ? { width: numberWidth(rowCount) } : undefined}>
                #
              </th>
              {wide && <th className="preview-colspacer" style={{ width: band.before, minWidth: band.before }} aria-hidden="true" />}
              {drawn.map(({ column, name }) => (
                <th key={wide ? column : name} title={name ?? undefined} style={wide ? { width: kColumnWidth } : undefined}>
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
              <tr key={full ? firstRow + index : index}>
                <td className="preview-table__num">{previewRowNumber(numbering, index)}</td>
                {spacerCell(band.before, "before")}
                {drawn.map(({ column, name }) => {
                  const text = name === null ? "" : cellText(row[name]);
                  return (
                    <td key={wide ? column : name} title={full ? text : undefined}>
                      <span className="preview-cell">{text}</span>
                    </td>
                  );
                })}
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
