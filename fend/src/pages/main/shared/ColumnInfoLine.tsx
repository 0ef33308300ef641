import { useTranslation } from "../../../i18n";
import type { ColumnInfo } from "./pageStore";

// The type and counts of a column, on two lines.
export function ColumnInfoLine({ info }: { info: ColumnInfo }) {
  const { t } = useTranslation();
  return (
    <span className="column-info" data-testid="column-info">
      {t("info.dataType")}: {info.dtype ?? ""}
      <br />
      {t("info.unique")}: {info.unique_count ?? ""} | {t("info.null")}: {info.null_count ?? ""}
    </span>
  );
}
