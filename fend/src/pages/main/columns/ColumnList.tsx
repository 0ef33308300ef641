import { useEffect, useLayoutEffect, useMemo, useRef } from "react";
import { useTranslation } from "../../../i18n";
import { useSelectedColumnsStore } from "../../../stores/SelectedColumnsStore";
import { ChipWindow, kWindowedFrom, useScrollView } from "../shared/ChipWindow";
import { usePage, usePageActions } from "../shared/PageContext";
import { useColumnNames } from "../shared/useColumnNames";

// The head row of the left side: the sheet choice (workbooks of several sheets), the label and
// the column search.
export function ColumnsHead() {
  const { t } = useTranslation();
  const { sheetNames, activeSheet, columnSearch, setColumnSearch } = usePage((s) => ({
    sheetNames: s.sheetNames,
    activeSheet: s.activeSheet,
    columnSearch: s.columnSearch,
    setColumnSearch: s.setColumnSearch,
  }));
  const { chooseSheet } = usePageActions();
  return (
    <div className="left-head">
      {sheetNames && sheetNames.length > 1 && (
        <select
          className="select sheet-select"
          title={t("labels.excelSheet")}
          aria-label={t("labels.excelSheet")}
          value={activeSheet}
          onChange={(event) => void chooseSheet(event.target.value)}
        >
          {sheetNames.map((name) => (
            <option key={name} value={name}>
              {name}
            </option>
          ))}
        </select>
      )}
      <span className="section-label">{t("labels.columns")}</span>
      <input
        className="input column-search"
        placeholder={t("placeholders.search")}
        aria-label={t("labels.searchColumns")}
        value={columnSearch}
        onChange={(event) => setColumnSearch(event.target.value)}
      />
    </div>
  );
}

function ColumnChip({ name, selected, onToggle }: { name: string; selected: boolean; onToggle: (name: string) => void }) {
  return (
    <button
      type="button"
      className={`chip column-chip${selected ? " chip--selected" : ""}`}
      title={name}
      onClick={() => onToggle(name)}
    >
      {name === "" ? "-" : name}
    </button>
  );
}

// Every column of the working table as a chip; a click adds it to the selection or removes it.
// A file dragged over the list highlights it; the drop itself arrives as the host's event.
export function ColumnList() {
  const { t } = useTranslation();
  const { columnCount, columnSearch, dragHighlight, setDragHighlight } = usePage((s) => ({
    columnCount: s.columnCount,
    columnSearch: s.columnSearch,
    dragHighlight: s.dragHighlight,
    setDragHighlight: s.setDragHighlight,
  }));
  const selectedCols = useSelectedColumnsStore((s) => s.selectedCols);
  const toggleColumn = useSelectedColumnsStore((s) => s.toggleColumn);
  const shown = useColumnNames(columnSearch);
  const selected = useMemo(() => new Set(selectedCols), [selectedCols]);
  const count = shown.count ?? 0;
  const windowed = count > kWindowedFrom;
  const list = useRef<HTMLDivElement | null>(null);
  const { view, follow } = useScrollView(list, 162);
  // The drawn lines follow the list's own scroll position, also when a new list (another search,
  // another file) has moved it.
  useLayoutEffect(follow, [follow, shown.count, columnSearch]);
  // A short run of a wide table's names (a search's matches) is drawn whole, so fetched whole.
  const { want } = shown;
  useEffect(() => {
    if (!windowed && count > 0) want(0, count);
  }, [want, windowed, count]);
  const chip = (name: string, index?: number) => (
    <ColumnChip key={index ?? name} name={name} selected={selected.has(name)} onToggle={toggleColumn} />
  );
  return (
    <div
      className={`column-list${dragHighlight ? " column-list--drag" : ""}`}
      data-testid="column-list"
      ref={list}
      onScroll={follow}
      onDragEnter={(event) => {
        event.preventDefault();
        setDragHighlight(true);
      }}
      onDragOver={(event) => event.preventDefault()}
      onDragLeave={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setDragHighlight(false);
      }}
      onDrop={(event) => {
        event.preventDefault();
        setDragHighlight(false);
      }}
    >
      {columnCount === 0 ? (
        <div className="column-list__empty">{t("info.dropFileHere")}</div>
      ) : shown.count === null ? null : count === 0 ? (
        <div className="column-list__empty">{t("info.noMatchingColumns")}</div>
      ) : windowed ? (
        <ChipWindow count={count} nameAt={shown.nameAt} want={shown.want} chip={chip} scrollTop={view.top} viewHeight={view.height} />
      ) : (
        Array.from({ length: count }, (_, index) => {
          const name = shown.nameAt(index);
          return name === undefined ? null : chip(name);
        })
      )}
    </div>
  );
}
