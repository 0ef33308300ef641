import { FileSearchIcon, FolderIcon, SortDownIcon } from "../../components/icons";
import { useTranslation } from "../../i18n";
import { sortOrderInfo } from "../../lib/savedSets";
import { usePage } from "./PageContext";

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
    openContainingFolder: s.openContainingFolder,
  }));
  const info = sortOrderInfo(page.order);
  const folderButton = (letter: string, tooltip: string, path: string) => (
    <button
      type="button"
      className="saved-search__folder"
      title={tooltip}
      aria-label={tooltip}
      onClick={() => void page.openContainingFolder(path)}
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
        aria-label="Search saved sets"
        value={page.search}
        onChange={(event) => page.setSavedSearch(event.target.value)}
      />
      <button
        type="button"
        className="saved-search__sort"
        title={`Sort: ${info.tooltip}`}
        aria-label={`Sort: ${info.tooltip}`}
        onClick={page.cycleSavedSortOrder}
      >
        <SortDownIcon size={15} />
      </button>
      <span className="saved-search__order">{info.short}</span>
      <span className="saved-search__spacer" />
      {page.firstFilterSet !== undefined && folderButton("F", t("buttons.filtersFolder"), page.firstFilterSet)}
      {page.firstGroupSet !== undefined && folderButton("G", "Group Folder", page.firstGroupSet)}
    </div>
  );
}
