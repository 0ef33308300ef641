import { memo, type ReactNode } from "react";
import { useTranslation, type Translate } from "../../../i18n";
import { aggregationText } from "../../../lib/groupRules";
import { cellText } from "../../../lib/cellText";
import { isRecord, listOf, newColumnShape, textItems, type RecordOf } from "../../../lib/savedSetContent";
import { detailText, DetailsSection as Section } from "./DetailsSection";
import { DetailLines } from "./LongList";

// One labelled list of the group set: a line per item, or `empty` when it has none.
function GroupList<T>({ label, items, line, empty }: { label: string; items: T[]; line: (item: T, index: number) => ReactNode; empty: string }) {
  return (
    <Section label={label}>
      {items.length === 0 ? (
        <div className="saved-details__line saved-details__none">{empty}</div>
      ) : (
        <DetailLines count={items.length} line={(index) => line(items[index], index)} />
      )}
    </Section>
  );
}

// What a saved group set holds, as its expanded entry in the Saved tab shows it; missing lists
// count as empty.
export const GroupSetDetails = memo(function GroupSetDetails({ data }: { data: RecordOf }) {
  const { t } = useTranslation();
  const label = (key: string) => t(key).toUpperCase();
  const sheet = detailText(data.sheet_name);
  const pivot = textItems(data.pivot_columns);
  const newCols = listOf(data.new_cols);
  return (
    <div className="saved-details__content">
      {sheet !== "" && (
        <Section label={label("labels.sheet")}>
          <b>{sheet}</b>
        </Section>
      )}
      {pivot.length > 0 && (
        <Section label={label("labels.pivot")}>
          <div className="saved-details__line">{pivot.map(cellText).join(", ")}</div>
        </Section>
      )}
      <GroupList
        label={label("labels.groupBy")}
        empty={t("groupTab.noGroupBy")}
        items={textItems(data.group_by)}
        line={(column, index) => `${index + 1}. ${cellText(column)}`}
      />
      <GroupList
        label={label("labels.conditions")}
        empty={t("groupTab.noConditions")}
        items={listOf(data.conditions)}
        line={(row, index) => (
          <>
            {index > 0 && `${detailText(row.join)} `}
            <b>{detailText(row.column)}</b> {detailText(row.op)} {detailText(row.value)}
          </>
        )}
      />
      <GroupList
        label={label("labels.groupResultColumns")}
        empty={t("groupTab.noResults")}
        items={listOf(data.result_cols)}
        line={(row) => (
          <>
            {aggregationText(detailText(row.agg), t)} <b>{detailText(row.column)}</b> {t("groupTab.as")} {detailText(row.name)}
          </>
        )}
      />
      <GroupList
        label={label("labels.having")}
        empty={t("groupTab.noHaving")}
        items={listOf(data.having)}
        line={(row) => `${detailText(row.column)} ${detailText(row.op)} ${detailText(row.value)}`}
      />
      <GroupList
        label={label("labels.orderBy")}
        empty={t("groupTab.noOrderBy")}
        items={listOf(data.order_by)}
        line={(row) => `${detailText(row.column)} ${detailText(row.direction)}`}
      />
      {newCols.length > 0 && (
        <Section label={label("labels.newColumns")}>
          <DetailLines count={newCols.length} line={(index) => <GroupSetNewColumn record={newCols[index]} t={t} />} />
        </Section>
      )}
    </div>
  );
});

function GroupSetNewColumn({ record, t }: { record: RecordOf; t: Translate }) {
  const shape = newColumnShape(record);
  const terms = isRecord(record.filter_terms) ? record.filter_terms : {};
  const column = <b>{detailText(record.column)}</b>;
  switch (shape.kind) {
    case "constant":
      return (
        <>
          {column}: {detailText(record.value)}
        </>
      );
    case "joined":
      return (
        <>
          {column}: {t("groupTab.fromColumns")}: [{shape.columns.map(cellText).join("][")}]
        </>
      );
    case "conditional":
      return (
        <>
          {column}: {t("groupTab.if")} [{detailText(terms.from_col)}] {detailText(terms.filter_name)}: [{detailText(terms.filter_value)}]{" "}
          {t("groupTab.then")} [{detailText(terms.true_value)}] {t("groupTab.else")} [{detailText(terms.false_value)}]
        </>
      );
    default:
      return (
        <>
          {column}: {t("groupTab.notAvailable")}
        </>
      );
  }
}
