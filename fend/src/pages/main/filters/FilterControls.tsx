import { AppButton } from "../../../components/AppButton";
import { AppInput } from "../../../components/AppInput";
import { useTranslation } from "../../../i18n";
import { shownText } from "../../../lib/cellText";
import { filterValuePlaceholder } from "../../../lib/operators";
import { kWindowedFrom } from "../shared/ChipWindow";
import { ColumnInfoLine } from "../shared/ColumnInfoLine";
import { ColumnPicker } from "../shared/ColumnPicker";
import { OperatorSelect } from "../shared/OperatorSelect";
import { usePage, usePageActions } from "../shared/PageContext";

// The three rows that build one filter row: its column, its sort, and its operator and value.
// A value too long to draw (an edited row's) shows cut while the page keeps it whole: it is added
// whole unless the user types into it, which makes what the input shows the value.
export function FilterControls({ selected }: { selected: readonly string[] }) {
  const { t } = useTranslation();
  const page = usePage((s) => ({
    filterColumn: s.filterColumn,
    filterInfo: s.filterInfo,
    operatorList: s.operatorList,
    filterOperator: s.filterOperator,
    filterValue: s.filterValue,
    filterPlaceholder: s.filterPlaceholder,
    filterSort: s.filterSort,
    chooseFilterColumn: s.chooseFilterColumn,
    chooseFilterOperator: s.chooseFilterOperator,
    setFilterValue: s.setFilterValue,
    setFilterSort: s.setFilterSort,
    converting: s.busy.convert === true,
  }));
  const actions = usePageActions();
  const info = page.filterInfo;
  const toggleClass = (on: boolean) => `icon-button convert-button${on ? " convert-button--on" : ""}`;
  return (
    <div className="filter-controls">
      <div className="filter-controls__row">
        <span className="filter-controls__label">{t("labels.column")}</span>
        {selected.length > kWindowedFrom ? (
          <ColumnPicker
            className="filter-controls__column"
            label={t("filtersTab.columnChoice")}
            value={page.filterColumn}
            onChange={page.chooseFilterColumn}
            list={selected}
          />
        ) : (
          <select
            className="select filter-controls__column"
            aria-label={t("filtersTab.columnChoice")}
            value={page.filterColumn}
            onChange={(event) => page.chooseFilterColumn(event.target.value)}
          >
            {selected.map((name) => (
              <option key={name} value={name}>
                {name}
              </option>
            ))}
          </select>
        )}
        {info && (
          <>
            <ColumnInfoLine info={info} />
            <AppButton
              className={toggleClass(info.dtype === "float64")}
              tooltip={t("filtersTab.convertToNumeric")}
              onClick={() => void actions.convertFilterColumn("numeric")}
              disabled={page.converting}
            >
              #
            </AppButton>
            <AppButton
              className={toggleClass(info.dtype === "object")}
              tooltip={t("filtersTab.convertToText")}
              onClick={() => void actions.convertFilterColumn("text")}
              disabled={page.converting}
            >
              Aa
            </AppButton>
          </>
        )}
      </div>
      <div className="filter-controls__row">
        <span className="filter-controls__label">{t("labels.sort")}</span>
        <select
          className="select"
          aria-label={t("labels.sort")}
          value={page.filterSort}
          onChange={(event) => page.setFilterSort(event.target.value)}
        >
          <option value="None">{t("options.none")}</option>
          <option value="ASC" title={t("options.ASC")}>
            {t("options.asc")}
          </option>
          <option value="DSC" title={t("options.DSC")}>
            {t("options.dsc")}
          </option>
        </select>
      </div>
      <div className="filter-controls__row">
        <span className="filter-controls__label">{t("labels.filter")}</span>
        <OperatorSelect
          className="filter-controls__operator"
          operators={page.operatorList}
          value={page.filterOperator}
          noneText={t("options.none")}
          ariaLabel={t("filtersTab.operatorChoice")}
          onChange={page.chooseFilterOperator}
        />
        <AppInput
          className="filter-controls__value"
          ariaLabel={t("filtersTab.valueInput")}
          value={shownText(page.filterValue)}
          placeholder={page.filterPlaceholder ? filterValuePlaceholder(page.filterPlaceholder.operator, page.filterPlaceholder.dtype, t) : ""}
          onChange={(event) => page.setFilterValue(event.target.value)}
        />
        <AppButton className="btn-add filter-controls__add" onClick={actions.addFilterItem}>
          {t("buttons.add")} +
        </AppButton>
      </div>
    </div>
  );
}
