import { useTranslation } from "../../../i18n";
import { useCallback, useMemo, useRef } from "react";
import { visibleSavedSets, type SavedListItem } from "../../../lib/savedSets";
import { kLongListFrom, WindowedListBody } from "./LongList";
import { usePage } from "../shared/PageContext";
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
  const items = useMemo(() => visibleSavedSets(filterSets, groupSets, search, order), [filterSets, groupSets, search, order]);
  const body = useRef<HTMLDivElement | null>(null);
  const scrollerOf = useCallback(() => body.current?.closest<HTMLElement>(".tab-view") ?? null, []);
  const keyOf = (item: SavedListItem) => `${item.kind}:${item.entry.name}`;
  return (
    <div className="tab-view__body saved-tab" ref={body}>
      <h2 className="saved-tab__heading">{t("labels.applyFiltersGroups")}</h2>
      <SavedQuickRow />
      <SavedSearchRow />
      {items.length > kLongListFrom ? (
        <WindowedListBody
          className="saved-list"
          aria-label={t("savedTab.list")}
          count={items.length}
          estimate={35}
          scrollerOf={scrollerOf}
          itemKey={(index) => keyOf(items[index])}
          render={({ index, key, measure }) => <SavedEntry key={key} item={items[index]} measure={measure} index={index} />}
        />
      ) : (
        <ul className="saved-list" aria-label={t("savedTab.list")}>
          {items.map((item) => (
            <SavedEntry key={keyOf(item)} item={item} />
          ))}
        </ul>
      )}
    </div>
  );
}
