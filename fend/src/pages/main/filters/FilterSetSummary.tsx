import { Fragment } from "react";
import { useTranslation } from "../../../i18n";
import { hasListedNewColumns, newColumnSummary } from "../../../lib/newColumns";
import { FilterRows } from "./FilterRows";
import { usePage } from "../shared/PageContext";

// What a saved filter set will hold: the sheet, the new columns, the filter rows and the selection.
export function FilterSetSummary({ selected }: { selected: readonly string[] }) {
  const { t } = useTranslation();
  const page = usePage((s) => ({
    activeSheet: s.activeSheet,
    records: s.newColumnRecords,
    filterItems: s.filterItems,
    editFilterItem: s.editFilterItem,
    removeFilterItem: s.removeFilterItem,
  }));
  return (
    <div className="filter-summary" data-testid="filter-summary">
      <div className="section-label">{t("labels.savingFilePreview")}</div>
      <div className="filter-summary__box">
        {page.activeSheet !== "" && (
          <div className="filter-summary__part">
            <b>{t("labels.sheet")}</b> {page.activeSheet}
          </div>
        )}
        {hasListedNewColumns(page.records) && (
          <div className="filter-summary__part" data-testid="summary-new-columns">
            <div className="filter-summary__title">{t("labels.newColumns")}</div>
            {newColumnSummary(page.records, selected, t).map((line) => (
              <div key={line.column} className={line.muted ? "summary-line summary-line--muted" : "summary-line"}>
                <b>{line.column}</b>
                {line.text}
                {line.elseText !== undefined && (
                  <Fragment>
                    <br /> {line.elseText}
                  </Fragment>
                )}
              </div>
            ))}
          </div>
        )}
        <div className="filter-summary__part">
          <div className="filter-summary__title">{t("labels.filters")}</div>
          <FilterRows items={page.filterItems} onEdit={page.editFilterItem} onRemove={page.removeFilterItem} />
        </div>
        <div className="filter-summary__part">
          <div className="filter-summary__title">
            {t("labels.selectedColumns")} : {selected.length}
          </div>
          <div className="filter-summary__chips">
            {selected.map((name) => (
              <span key={name} className="chip chip--small">
                {name}
              </span>
            ))}
          </div>
        </div>
      </div>
    </div>
  );
}
