import { AppButton } from "../../../components/AppButton";
import { InsertColumnIcon, ReturnIcon, SpinnerIcon } from "../../../components/icons";
import { useTranslation } from "../../../i18n";
import { useSelectedColumnsStore } from "../../../stores/SelectedColumnsStore";
import { FilterSection } from "./FilterSection";
import { NewColumnPanel } from "../newColumn/NewColumnPanel";
import { usePage, usePageActions } from "../shared/PageContext";
import { SelectedColumnsPanel } from "../columns/SelectedColumnsPanel";

// The first tab: the selection panel (or the new-column panel) with its button row, then the
// filter section.
export function FiltersTab() {
  const { t } = useTranslation();
  const { newColumnPanelShown, setNewColumnPanelShown, adding } = usePage((s) => ({
    adding: s.busy.newColumn === true,
    newColumnPanelShown: s.newColumnPanelShown,
    setNewColumnPanelShown: s.setNewColumnPanelShown,
  }));
  const { applySelection, addNewColumn } = usePageActions();
  return (
    <div className="tab-view__body filters-tab">
      {newColumnPanelShown ? (
        <NewColumnPanel />
      ) : (
        <div className="selected-panel-slot">
          <SelectedColumnsPanel />
        </div>
      )}
      {newColumnPanelShown ? (
        <div className="button-row">
          <AppButton className="btn-switch" onClick={() => setNewColumnPanelShown(false)}>
            <ReturnIcon size={14} />
            <span>{t("buttons.selectColumns")}</span>
          </AppButton>
          <AppButton className="btn-apply" onClick={() => void addNewColumn()} disabled={adding}>
            <SpinnerIcon size={14} />
            <span>{t("buttons.addColumn")}</span>
          </AppButton>
        </div>
      ) : (
        <div className="button-row">
          <AppButton className="btn-switch" onClick={() => setNewColumnPanelShown(true)}>
            <InsertColumnIcon size={14} />
            <span>{t("buttons.newColumn")}</span>
          </AppButton>
          <AppButton
            className="btn-apply"
            onClick={() => void applySelection(useSelectedColumnsStore.getState().selectedCols)}
          >
            <SpinnerIcon size={14} />
            <span>{t("buttons.apply")}</span>
          </AppButton>
        </div>
      )}
      <FilterSection />
    </div>
  );
}
