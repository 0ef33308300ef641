import { useTranslation } from "../../i18n";

export function SavedTab() {
  const { t } = useTranslation();
  return (
    <div className="tab-view__body">
      <div className="section-head">
        <span className="section-label">{t("labels.applyFiltersGroups")}</span>
      </div>
    </div>
  );
}
