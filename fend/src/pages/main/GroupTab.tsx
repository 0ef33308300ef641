import { useTranslation } from "../../i18n";

export function GroupTab() {
  const { t } = useTranslation();
  return (
    <div className="tab-view__body">
      <div className="section-head">
        <span className="section-label">{t("labels.group")}</span>
      </div>
    </div>
  );
}
