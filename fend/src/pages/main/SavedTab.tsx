import { useTranslation } from "../../i18n";
import { visibleSavedSets } from "../../lib/savedSets";
import { usePage } from "./PageContext";
import { SavedEntry } from "./SavedEntry";
import { SavedQuickRow } from "./SavedQuickRow";
import { SavedSearchRow } from "./SavedSearchRow";
import "./SavedTab.css";

// The third tab: the saved filter sets and group sets of the data folder as one list, with the
// quick row that runs a set on the loaded file and saves the result in one step.
export function SavedTab() {
  const { t } = useTranslation();
  const { filterSets, groupSets, search, order } = usePage((s) => ({
    filterSets: s.filterSets,
    groupSets: s.groupSets,
    search: s.savedSearch,
    order: s.savedSortOrder,
  }));
  const items = visibleSavedSets(filterSets, groupSets, search, order);
  return (
    <div className="tab-view__body saved-tab">
      <h2 className="saved-tab__heading">{t("labels.applyFiltersGroups")}</h2>
      <SavedQuickRow />
      <SavedSearchRow />
      <ul className="saved-list" aria-label="Saved sets">
        {items.map((item) => (
          <SavedEntry key={`${item.kind}:${item.entry.name}`} item={item} />
        ))}
      </ul>
    </div>
  );
}
