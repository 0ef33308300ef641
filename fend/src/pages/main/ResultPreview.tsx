import { useTranslation } from "../../i18n";
import {
  cellText,
  fullLayout,
  previewHead,
  previewModes,
  previewRowNumber,
  previewTail,
  type PreviewMode,
} from "../../lib/previewRows";
import type { PreviewRow } from "../../lib/backend";
import { usePage } from "./PageContext";
import { previewRowCount, type PageStore } from "./pageStore";
import { usePreviewWindow } from "./usePreviewWindow";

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
      return lastPreview.rows;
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
  const { mode, choosePreviewMode } = usePage((s) => ({
    mode: s.preview.mode,
    choosePreviewMode: s.choosePreviewMode,
  }));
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
  const { scrollerRef, onScroll, view } = usePreviewWindow();
  const hasTable = lastPreview !== null && lastPreview.rows.length > 0;
  const columns = lastPreview?.columns ?? [];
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
  const span = columns.length + 1;

  return (
    <div
      className={`preview-scroller${full ? " preview-scroller--full" : ""}`}
      ref={scrollerRef}
      onScroll={onScroll}
      data-testid="preview-scroller"
    >
      {hasTable && (
        <table className="preview-table">
          <thead>
            <tr>
              <th className="preview-table__num">#</th>
              {columns.map((column) => (
                <th key={column} title={column}>
                  <span className="preview-cell">{column}</span>
                </th>
              ))}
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
                {columns.map((column) => {
                  const text = cellText(row[column]);
                  return (
                    <td key={column} title={full ? text : undefined}>
                      <span className="preview-cell">{text}</span>
                    </td>
                  );
                })}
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
