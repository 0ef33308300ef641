import { useTranslation } from "../../i18n";
import { useSelectedColumnsStore } from "../../stores/SelectedColumnsStore";
import { usePage, usePageActions } from "./PageContext";

// The columns whose name contains the trimmed search text, compared in lower case.
export function matchingColumns(columns: readonly string[], search: string): string[] {
  const needle = search.trim().toLowerCase();
  return needle === "" ? [...columns] : columns.filter((name) => name.toLowerCase().includes(needle));
}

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

// Every column of the working table as a chip; a click adds it to the selection or removes it.
// A file dragged over the list highlights it; the drop itself arrives as the host's event.
export function ColumnList() {
  const { t } = useTranslation();
  const { columns, columnSearch, dragHighlight, setDragHighlight } = usePage((s) => ({
    columns: s.columns,
    columnSearch: s.columnSearch,
    dragHighlight: s.dragHighlight,
    setDragHighlight: s.setDragHighlight,
  }));
  const selectedCols = useSelectedColumnsStore((s) => s.selectedCols);
  const toggleColumn = useSelectedColumnsStore((s) => s.toggleColumn);
  const shown = matchingColumns(columns, columnSearch);
  return (
    <div
      className={`column-list${dragHighlight ? " column-list--drag" : ""}`}
      data-testid="column-list"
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
      {columns.length === 0 ? (
        <div className="column-list__empty">{t("info.dropFileHere")}</div>
      ) : shown.length === 0 ? (
        <div className="column-list__empty">{t("info.noMatchingColumns")}</div>
      ) : (
        shown.map((name) => (
          <button
            type="button"
            key={name}
            className={`chip column-chip${selectedCols.includes(name) ? " chip--selected" : ""}`}
            title={name}
            onClick={() => toggleColumn(name)}
          >
            {name === "" ? "-" : name}
          </button>
        ))
      )}
    </div>
  );
}
