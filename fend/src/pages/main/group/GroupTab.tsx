import { AppButton } from "../../../components/AppButton";
import { DownloadIcon, ResetIcon, ReturnIcon, SpinnerIcon } from "../../../components/icons";
import { useTranslation } from "../../../i18n";
import { GroupBuilder } from "./GroupBuilder";
import { usePage, usePageActions } from "../shared/PageContext";
import { GroupSaveView } from "./GroupSaveView";
import "./GroupTab.css";

// The second tab: the query builder, or in save mode the save view, over an action bar that stays
// at the bottom of the tab view.
export function GroupTab() {
  const { t } = useTranslation();
  const page = usePage((s) => ({
    saveMode: s.group.saveMode,
    busy: s.group.groupBy.length > 0 || s.group.conditions.length > 0 || s.group.having.length > 0,
    applying: s.busy.query === true,
    setInputs: s.setGroupInputs,
    reset: s.resetGroupInputs,
  }));
  const actions = usePageActions();
  const { saveMode } = page;
  return (
    <div className="tab-view__body group-tab">
      <div className="group-tab__content">{saveMode ? <GroupSaveView /> : <GroupBuilder />}</div>
      {(page.busy || saveMode) && (
        <div className="group-actions">
          <AppButton className="btn-plain" onClick={page.reset} ariaLabel={t("buttons.reset")}>
            <ResetIcon size={13} />
            <span>{t("buttons.reset")}</span>
          </AppButton>
          {saveMode && (
            <AppButton className="btn-switch" onClick={() => page.setInputs({ saveMode: false })} ariaLabel={t("labels.group")}>
              <ReturnIcon size={14} />
              <span>{t("labels.group")}</span>
            </AppButton>
          )}
          <AppButton
            className="btn-save"
            onClick={() => (saveMode ? void actions.saveGroupSettings() : page.setInputs({ saveMode: true }))}
            ariaLabel={t("save")}
          >
            <DownloadIcon size={14} />
            <span>{t("save")}</span>
          </AppButton>
          {!saveMode && (
            <AppButton
              className="btn-apply"
              onClick={() => void actions.applyQuery()}
              ariaLabel={t("buttons.apply")}
              disabled={page.applying}
            >
              <SpinnerIcon size={14} />
              <span>{t("buttons.apply")}</span>
            </AppButton>
          )}
        </div>
      )}
    </div>
  );
}
