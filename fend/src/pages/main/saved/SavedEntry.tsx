import type { KeyboardEvent, MouseEvent } from "react";
import { AppButton } from "../../../components/AppButton";
import { EditIcon, TrashIcon } from "../../../components/icons";
import { useTranslation } from "../../../i18n";
import { isRecord } from "../../../lib/savedSetContent";
import { savedSetName, type SavedListItem } from "../../../lib/savedSets";
import { FilterSetDetails } from "./FilterSetDetails";
import { GroupSetDetails } from "./GroupSetDetails";
import { usePage, usePageActions } from "../shared/PageContext";

const stop = (event: MouseEvent | KeyboardEvent) => event.stopPropagation();

// One saved set: a header row that opens and closes the details, with rename and edit buttons,
// and, while open, the set's content and its delete button.
// In a long list, `measure` and `index` let the list measure the entry once it is drawn.
export function SavedEntry({
  item,
  measure,
  index,
}: {
  item: SavedListItem;
  measure?: (element: HTMLElement | null) => void;
  index?: number;
}) {
  const { t } = useTranslation();
  const { kind, entry } = item;
  const path = entry.name;
  const page = usePage((s) => ({
    expanded: s.expandedSets.includes(path),
    renaming: s.rename.target?.path === path && s.rename.target.kind === kind,
    renameText: s.rename.text,
    toggleSavedEntry: s.toggleSavedEntry,
    startRename: s.startRename,
    setRenameText: s.setRenameText,
    cancelRename: s.cancelRename,
  }));
  const actions = usePageActions();
  const isFilter = kind === "filter";
  const data = isRecord(entry.data) ? entry.data : {};
  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    event.stopPropagation();
    if (event.key === "Enter") void actions.commitRename();
    else if (event.key === "Escape") page.cancelRename();
  };
  return (
    <li
      className={`saved-entry${page.expanded ? " saved-entry--open" : ""}`}
      data-kind={kind}
      ref={measure}
      data-index={index}
    >
      <div className="saved-entry__head" onClick={() => page.toggleSavedEntry(path)}>
        {page.renaming ? (
          <input
            className="input saved-entry__rename"
            aria-label={t("savedTab.renameInput")}
            autoFocus
            value={page.renameText}
            onChange={(event) => page.setRenameText(event.target.value)}
            onKeyDown={onKey}
            onClick={stop}
            onBlur={() => void actions.commitRename()}
          />
        ) : (
          <span className="saved-entry__name">
            {!isFilter && `${t("labels.group")}: `}
            {savedSetName(path)}
          </span>
        )}
        <AppButton
          className="saved-entry__rename-button"
          tooltip={t(isFilter ? "savedTab.renameFilter" : "savedTab.renameGroup")}
          onClick={(event) => {
            stop(event);
            page.startRename(path, kind);
          }}
        >
          <EditIcon size={13} />
        </AppButton>
        <span className="saved-entry__spacer" />
        <AppButton
          className="saved-entry__edit"
          tooltip={t(isFilter ? "savedTab.editFilters" : "savedTab.editGroup")}
          onClick={(event) => {
            stop(event);
            void (isFilter ? actions.replayFilterSet(entry) : actions.replayGroupSet(entry));
          }}
        >
          <EditIcon size={14} />
        </AppButton>
      </div>
      {page.expanded && (
        <div className="saved-details">
          {isFilter ? <FilterSetDetails data={data} /> : <GroupSetDetails data={data} />}
          <div className="saved-details__foot">
            <AppButton
              className="btn-delete saved-details__delete"
              ariaLabel={t("buttons.delete")}
              onClick={() => void actions.deleteSavedSet(item)}
            >
              <TrashIcon size={14} />
            </AppButton>
          </div>
        </div>
      )}
    </li>
  );
}
