import { FileSearchIcon, FolderIcon, SortDownIcon } from "../../../components/icons";
import { useTranslation } from "../../../i18n";
import { usePage, usePageActions } from "../shared/PageContext";

// Search, the sort button with the order's short label, and the buttons that open the folders.
export function SavedSearchRow() {
  const { t } = useTranslation();
  const page = usePage((s) => ({
    search: s.savedSearch,
    order: s.savedSortOrder,
    firstFilterSet: s.filterSets[0]?.name,
    firstGroupSet: s.groupSets[0]?.name,
    setSavedSearch: s.setSavedSearch,
    cycleSavedSortOrder: s.cycleSavedSortOrder,
  }));
  const actions = usePageActions();
  const sortLabel = `${t("savedTab.sort")}: ${t(`savedTab.orders.${page.order}`)}`;
  const folderButton = (letter: string, tooltip: string, path: string) => (
    <button
      type="button"
      className="saved-search__folder"
      title={tooltip}
      aria-label={tooltip}
      onClick={() => void actions.openContainingFolder(path)}
    >
      {letter}
      <FolderIcon size={14} />
    </button>
  );
  return (
    <div className="saved-search">
      <FileSearchIcon size={16} className="saved-search__icon" />
      <input
        className="input saved-search__input"
        placeholder={t("placeholders.search")}
        aria-label={t("savedTab.searchInput")}
        value={page.search}
        onChange={(event) => page.setSavedSearch(event.target.value)}
      />
      <button
        type="button"
        className="saved-search__sort"
        title={sortLabel}
        aria-label={sortLabel}
        onClick={page.cycleSavedSortOrder}
      >
        <SortDownIcon size={15} />
      </button>
      <span className="saved-search__order">{t(`savedTab.shortOrders.${page.order}`)}</span>
      <span className="saved-search__spacer" />
      {page.firstFilterSet !== undefined && folderButton("F", t("buttons.filtersFolder"), page.firstFilterSet)}
      {page.firstGroupSet !== undefined && folderButton("G", t("buttons.groupFolder"), page.firstGroupSet)}
    </div>
  );
}
