import type { ReactNode } from "react";
import { AppButton } from "../../../components/AppButton";
import { DownloadIcon } from "../../../components/icons";
import { useTranslation } from "../../../i18n";
import { conditionText, namedNewColumns, newColumnText, resultText } from "../../../lib/groupRules";
import { usePage, usePageActions } from "../shared/PageContext";

// The save view: the set's name and a summary of what will be saved, one row per part.
export function GroupSaveView() {
  const { t } = useTranslation();
  const page = usePage((s) => ({
    group: s.group,
    activeSheet: s.activeSheet,
    newColumnRecords: s.newColumnRecords,
    setInputs: s.setGroupInputs,
  }));
  const actions = usePageActions();
  const { group } = page;
  const lines = (items: readonly ReactNode[], none: string) =>
    items.length > 0 ? items.map((item, index) => <div key={index}>{item}</div>) : <div className="group-summary__none">{none}</div>;
  const numbered = (names: readonly string[]) => names.map((name, index) => `${index + 1}. ${name}`);
  const newColumns = namedNewColumns(page.newColumnRecords);

  const rows: [string, ReactNode][] = [];
  if (page.activeSheet !== "") rows.push([t("labels.sheet"), page.activeSheet]);
  rows.push(
    [t("labels.groupBy"), lines(numbered(group.groupBy), t("groupTab.noGroupBy"))],
    [t("labels.pivot"), lines(numbered(group.pivotColumns), t("groupTab.noPivot"))],
    [
      t("labels.conditions"),
      lines(
        group.conditions.map((row, index) => (index > 0 ? `${row.join} ` : "") + conditionText(row)),
        t("groupTab.noConditions"),
      ),
    ],
    [t("labels.groupResultColumns"), lines(group.resultCols.map((row) => resultText(row, t)), t("groupTab.noResults"))],
    [t("labels.having"), lines(group.having.map(conditionText), t("groupTab.noHaving"))],
    [t("labels.orderBy"), lines(group.orderBy.map((row) => `${row.column} ${row.direction}`), t("groupTab.noOrderBy"))],
    [
      t("labels.newColumns"),
      lines(
        newColumns.map((record) => (
          <>
            <b>{record.column}</b>: {newColumnText(record, t)}
          </>
        )),
        t("groupTab.noNewColumns"),
      ),
    ],
  );

  return (
    <div className="group-save">
      <div className="group-save__name">
        <span className="group-save__label">{t("groupTab.setNameLabel")}</span>
        <input
          className="input group-save__input"
          aria-label={t("groupTab.setNameInput")}
          placeholder={t("groupTab.setNamePlaceholder")}
          value={group.setName}
          onChange={(event) => page.setInputs({ setName: event.target.value })}
        />
        <AppButton className="btn-save" onClick={() => void actions.saveGroupSettings()} ariaLabel={t("groupTab.saveSetLabel")}>
          {t("groupTab.saveSet")} <DownloadIcon size={14} />
        </AppButton>
      </div>
      <table className="group-summary">
        <tbody>
          {rows.map(([head, content]) => (
            <tr key={head}>
              <th>{head}</th>
              <td>{content}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
