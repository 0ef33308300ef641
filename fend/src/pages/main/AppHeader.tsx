import { DocumentIcon, ResetIcon, SunIcon } from "../../components/icons";
import { AppButton } from "../../components/AppButton";
import { useTranslation } from "../../i18n";
import { lastComponent } from "../../lib/paths";
import { usePage, usePageActions } from "./shared/PageContext";
import { SettingsPopover } from "./SettingsPopover";

// The bar across the top: product name, the file chip that opens a master file, Reset and the
// settings gear.
export function AppHeader() {
  const { t } = useTranslation();
  const { masterPath, popoverOpen, setPopoverOpen } = usePage((s) => ({
    masterPath: s.masterPath,
    popoverOpen: s.popoverOpen,
    setPopoverOpen: s.setPopoverOpen,
  }));
  const { pickMasterFile, resetPage } = usePageActions();
  const selectFile = t("buttons.selectFile");
  return (
    <header className="app-header">
      <span className="app-header__name no-drag">Sorvel</span>
      <button
        type="button"
        className="file-chip no-drag"
        title={masterPath ?? selectFile}
        aria-label={masterPath ?? selectFile}
        onClick={() => void pickMasterFile()}
      >
        <DocumentIcon size={14} />
        <span className="file-chip__name">{masterPath ? lastComponent(masterPath) : selectFile}</span>
      </button>
      <AppButton className="header-reset no-drag" tooltip={t("buttons.reset")} onClick={() => void resetPage()}>
        <ResetIcon size={15} />
      </AppButton>
      <div className="app-header__spacer" />
      <div className="gear-area no-drag">
        <button
          type="button"
          className={`gear-button${popoverOpen ? " gear-button--open" : ""}`}
          aria-label={t("labels.settings")}
          aria-expanded={popoverOpen}
          onClick={() => setPopoverOpen(!popoverOpen)}
        >
          <SunIcon size={17} />
        </button>
        {popoverOpen && <SettingsPopover />}
      </div>
    </header>
  );
}
