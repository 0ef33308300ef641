import { memo } from "react";
import { useTranslation } from "../../../i18n";
import { backendMessageText } from "../../../lib/backend";
import { cellText } from "../../../lib/cellText";
import { isRecord, listOf, newColumnShape, textItems, textOf, type RecordOf } from "../../../lib/savedSetContent";
import { detailText, DetailsSection as Section } from "./DetailsSection";
import { DetailChips, DetailLines } from "./LongList";

// What a saved filter set holds, as its expanded entry in the Saved tab shows it. Lists the file
// lacks (or that are not lists, as in an unreadable file's {"error"}) count as empty.
export const FilterSetDetails = memo(function FilterSetDetails({ data }: { data: RecordOf }) {
  const { t } = useTranslation();
  const op = (name: string) => backendMessageText(t, "filter", name);
  const sheet = detailText(data.sheet_name);
  const newCols = listOf(data.new_cols);
  const header = data.header_row;
  const filters = listOf(data.filter_sets);
  return (
    <div className="saved-details__content">
      {sheet !== "" && (
        <div className="saved-details__line">
          {t("labels.sheet").toUpperCase()} : {sheet}
        </div>
      )}
      <div className="saved-details__line">
        {t("filter.header").toUpperCase()} : {cellText(header)}{" "}
      </div>
      <hr className="saved-details__rule" />
      {newCols.length > 0 && (
        <Section label={t("labels.newColumns").toUpperCase()}>
          <DetailLines
            count={newCols.length}
            line={(index) => (
              <>
                <b>[ {detailText(newCols[index].column)} ] </b>
                <FilterSetNewColumn record={newCols[index]} op={op} />
              </>
            )}
          />
        </Section>
      )}
      <Section label={t("labels.columns").toUpperCase()}>
        <DetailChips names={textItems(data.sel_cols).map(cellText)} />
      </Section>
      <Section label={t("labels.filters")}>
        <DetailLines
          count={filters.length}
          line={(index) => {
            const item = filters[index];
            const column = detailText(item.column);
            const name = textOf(item.name);
            const sort = textOf(item.sort);
            return (
              <>
                {column !== "" && <b> [ {column} ]</b>}
                <br />
                {name !== "" && `${op(name)} :`}
                {detailText(item.value)}
                {sort !== "" && sort !== "None" && ` | ${t("filter.sort")}: ${backendMessageText(t, "options", sort)}`}
              </>
            );
          }}
        />
      </Section>
    </div>
  );
});

function FilterSetNewColumn({ record, op }: { record: RecordOf; op: (name: string) => string }) {
  const { t } = useTranslation();
  const shape = newColumnShape(record);
  const terms = isRecord(record.filter_terms) ? record.filter_terms : {};
  switch (shape.kind) {
    case "constant":
      return <>[ {detailText(record.value)} ]</>;
    case "joined":
      return (
        <>
          {" "}
          {t("filter.fromColumns")} : [ {shape.columns.map(cellText).join(` ]${cellText(shape.separator)}[ `)} ]
        </>
      );
    case "conditional":
      return (
        <>
          {` ${t("filtersTab.if")} [ `}
          {detailText(terms.from_col)} ] {op(shape.terms.filter_name)} : {detailText(terms.filter_value)}
          {shape.terms.true_value !== "" &&
            ` → ${detailText(terms.true_value)}, ${t("filtersTab.else")} → ${detailText(terms.false_value)}`}
        </>
      );
    default:
      return <>{t("info.noValue")}</>;
  }
}
