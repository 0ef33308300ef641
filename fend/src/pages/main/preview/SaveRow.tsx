import { AppButton } from "../../../components/AppButton";
import { DownloadIcon, FolderIcon } from "../../../components/icons";
import { useTranslation } from "../../../i18n";
import { saveTypes, type SaveType } from "../../../lib/paths";
import { usePage, usePageActions } from "../shared/PageContext";
import { PreviewModeSwitch } from "./ResultPreview";

// Under the preview: the mode switch at the left; the output name, its type, Save and the folder
// button at the right.
export function SaveRow() {
  const { t } = useTranslation();
  const page = usePage((s) => ({
    masterPath: s.masterPath,
    saveName: s.saveName,
    saveType: s.saveType,
    setSaveName: s.setSaveName,
    setSaveType: s.setSaveType,
    saving: s.busy.save === true,
  }));
  const actions = usePageActions();
  return (
    <div className="save-row">
      <PreviewModeSwitch />
      <div className="save-row__right">
        <input
          className="input save-name"
          placeholder={t("placeholders.optionalNewName")}
          aria-label={t("labels.outputFileName")}
          value={page.saveName}
          onChange={(event) => page.setSaveName(event.target.value)}
        />
        <select
          className="select save-type"
          aria-label={t("labels.outputFileType")}
          value={page.saveType}
          onChange={(event) => page.setSaveType(event.target.value as SaveType)}
        >
          {saveTypes.map((type) => (
            <option key={type} value={type}>
              {type.toUpperCase()}
            </option>
          ))}
        </select>
        <AppButton className="btn-save" onClick={() => void actions.saveCurrentResult()} ariaLabel={t("save")} disabled={page.saving}>
          <DownloadIcon size={14} />
          <span>{t("save")}</span>
        </AppButton>
        {page.masterPath !== null && (
          <button
            type="button"
            className="icon-button folder-button"
            title={t("buttons.viewInFolder")}
            aria-label={t("buttons.viewInFolder")}
            onClick={() => void actions.openContainingFolder(page.masterPath!)}
          >
            <FolderIcon size={15} />
          </button>
        )}
      </div>
    </div>
  );
}
