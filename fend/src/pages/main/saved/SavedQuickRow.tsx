import { AppButton } from "../../../components/AppButton";
import { DownloadIcon } from "../../../components/icons";
import { useTranslation } from "../../../i18n";
import { saveTypes, type SaveType } from "../../../lib/paths";
import { quickSetChoice, savedSetName, type SavedSetEntry } from "../../../lib/savedSets";
import { usePage, usePageActions } from "../shared/PageContext";

function SetOptions({ label, sets }: { label: string; sets: readonly SavedSetEntry[] }) {
  if (sets.length === 0) return null;
  return (
    <optgroup label={label}>
      {sets.map((set) => (
        <option key={set.name} value={set.name}>
          {` ${savedSetName(set.name)} `}
        </option>
      ))}
    </optgroup>
  );
}

// The quick row: a set, an optional output name and a type; Save runs the set on the loaded file
// and writes the result beside it.
export function SavedQuickRow() {
  const { t } = useTranslation();
  const page = usePage((s) => ({
    filterSets: s.filterSets,
    groupSets: s.groupSets,
    chosenSet: quickSetChoice(s.chosenSet, s.filterSets, s.groupSets),
    quickName: s.quickName,
    quickType: s.quickType,
    setChosenSet: s.setChosenSet,
    setQuickName: s.setQuickName,
    setQuickType: s.setQuickType,
    saving: s.busy.quickSave === true,
  }));
  const { quickApplySave } = usePageActions();
  return (
    <div className="quick-row">
      <select
        className="select quick-row__set"
        title={t("savedTab.setChoice")}
        aria-label={t("savedTab.quickSet")}
        value={page.chosenSet}
        onChange={(event) => page.setChosenSet(event.target.value)}
      >
        <SetOptions label={t("labels.filters")} sets={page.filterSets} />
        <SetOptions label={t("labels.groupSets")} sets={page.groupSets} />
      </select>
      <input
        className="input quick-row__name"
        placeholder={t("placeholders.optionalNewName")}
        aria-label={t("savedTab.quickName")}
        value={page.quickName}
        onChange={(event) => page.setQuickName(event.target.value)}
      />
      <select
        className="select quick-row__type"
        aria-label={t("savedTab.quickType")}
        value={page.quickType}
        onChange={(event) => page.setQuickType(event.target.value as SaveType)}
      >
        {saveTypes.map((type) => (
          <option key={type} value={type}>
            {type.toUpperCase()}
          </option>
        ))}
      </select>
      <AppButton
        className="btn-save quick-row__save"
        ariaLabel={t("savedTab.quickSave")}
        onClick={() => void quickApplySave()}
        disabled={page.saving}
      >
        <DownloadIcon size={14} />
        <span>{t("save")}</span>
      </AppButton>
    </div>
  );
}
