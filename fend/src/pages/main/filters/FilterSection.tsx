import { useEffect } from "react";
import { AppButton } from "../../../components/AppButton";
import { AppInput } from "../../../components/AppInput";
import { DownloadIcon, ForwardIcon, ResetIcon, ReturnIcon, SpinnerIcon } from "../../../components/icons";
import { useTranslation } from "../../../i18n";
import { useSelectedColumnsStore } from "../../../stores/SelectedColumnsStore";
import { FilterControls } from "./FilterControls";
import { FilterRows } from "./FilterRows";
import { FilterSetSummary } from "./FilterSetSummary";
import { usePage, usePageActions } from "../shared/PageContext";
import "./FilterSection.css";

// The filter section of the Filters tab: the inputs and the list, or in save mode the set's name
// and a summary of its file, with Apply and the save-mode switch at the right.
export function FilterSection() {
  const { t } = useTranslation();
  const selected = useSelectedColumnsStore((s) => s.selectedCols);
  const page = usePage((s) => ({
    filterColumn: s.filterColumn,
    filterItems: s.filterItems,
    saveMode: s.filterSaveMode,
    slide: s.filterSlide,
    setName: s.filterSetName,
    followFilterColumn: s.followFilterColumn,
    editFilterItem: s.editFilterItem,
    removeFilterItem: s.removeFilterItem,
    setFilterSetName: s.setFilterSetName,
    setFilterSaveMode: s.setFilterSaveMode,
    applying: s.busy.filters === true,
  }));
  const actions = usePageActions();

  // The column choice always shows the filter column: while the chosen one is not selected, the
  // first selected column becomes the filter column, and with nothing selected there is none.
  const { filterColumn, followFilterColumn } = page;
  const { loadFilterColumnInfo } = actions;
  useEffect(() => {
    if (selected.includes(filterColumn)) return;
    const shown = selected.length > 0 ? selected[0] : "None";
    if (shown !== filterColumn) followFilterColumn(shown);
  }, [selected, filterColumn, followFilterColumn]);

  useEffect(() => {
    void loadFilterColumnInfo(filterColumn);
  }, [filterColumn, loadFilterColumnInfo]);

  return (
    <div className="filter-section">
      <div className="section-head">
        <span className="section-label">{t("labels.filters")}</span>
        <AppButton className="btn-plain" onClick={() => void actions.resetFilterSection()} ariaLabel={t("buttons.reset")}>
          <ResetIcon size={13} />
          <span>{t("buttons.reset")}</span>
        </AppButton>
      </div>
      <div className={`filter-section__slide filter-section__slide--${page.slide}`} key={String(page.saveMode)}>
        {page.saveMode ? (
          <div className="filter-save-row">
            <span className="filter-controls__label">{t("labels.filterName")} :</span>
            <AppInput
              className="filter-save-row__name"
              ariaLabel={t("filtersTab.setName")}
              value={page.setName}
              placeholder={t("placeholders.optionalDefaultFilter")}
              onChange={(event) => page.setFilterSetName(event.target.value)}
            />
            <AppButton className="btn-save" onClick={() => void actions.saveFilterList()}>
              <DownloadIcon size={14} />
              <span>{t("buttons.saveFilters")}</span>
            </AppButton>
          </div>
        ) : (
          <FilterControls selected={selected} />
        )}
        <div className="filter-section__lower">
          <div className="filter-section__list">
            {page.saveMode ? (
              <FilterSetSummary selected={selected} />
            ) : (
              <FilterRows items={page.filterItems} onEdit={page.editFilterItem} onRemove={page.removeFilterItem} />
            )}
          </div>
          <div className="filter-section__buttons">
            {!page.saveMode && (
              <AppButton className="btn-apply filter-section__apply" onClick={() => void actions.applyFilterList(page.filterItems)} disabled={page.applying}>
                <SpinnerIcon size={14} />
                <span>{t("buttons.apply")}</span>
              </AppButton>
            )}
            <AppButton className="btn-switch" onClick={() => page.setFilterSaveMode(!page.saveMode)}>
              {page.saveMode ? <ReturnIcon size={14} /> : <ForwardIcon size={14} />}
              <span>{page.saveMode ? t("labels.filters") : t("buttons.saveFilters")}</span>
            </AppButton>
          </div>
        </div>
      </div>
    </div>
  );
}
