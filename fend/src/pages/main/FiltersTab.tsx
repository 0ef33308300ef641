import { AppButton } from "../../components/AppButton";
import { InsertColumnIcon, SpinnerIcon } from "../../components/icons";
import { useTranslation } from "../../i18n";
import { useSelectedColumnsStore } from "../../stores/SelectedColumnsStore";
import { usePage } from "./PageContext";
import { SelectedColumnsPanel } from "./SelectedColumnsPanel";

// The first tab: the selection panel with its button row, then the filter section.
export function FiltersTab() {
  const { t } = useTranslation();
  const { applySelection, newColumnPanelShown, setNewColumnPanelShown } = usePage((s) => ({
    applySelection: s.applySelection,
    newColumnPanelShown: s.newColumnPanelShown,
    setNewColumnPanelShown: s.setNewColumnPanelShown,
  }));
  return (
    <div className="tab-view__body">
      {newColumnPanelShown ? (
        <div className="panel-box new-column-panel">
          <span className="section-label">{t("labels.newColumnName")}</span>
        </div>
      ) : (
        <SelectedColumnsPanel />
      )}
      <div className="button-row">
        <AppButton className="btn-switch" onClick={() => setNewColumnPanelShown(!newColumnPanelShown)}>
          <InsertColumnIcon size={14} />
          <span>{newColumnPanelShown ? t("buttons.selectColumns") : t("buttons.newColumn")}</span>
        </AppButton>
        <AppButton
          className="btn-apply"
          onClick={() => void applySelection(useSelectedColumnsStore.getState().selectedCols)}
        >
          <SpinnerIcon size={14} />
          <span>{t("buttons.apply")}</span>
        </AppButton>
      </div>
      <div className="section-head">
        <span className="section-label">{t("labels.filters")}</span>
      </div>
    </div>
  );
}
