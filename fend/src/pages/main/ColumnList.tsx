import { useCallback, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "../../i18n";
import { useSelectedColumnsStore } from "../../stores/SelectedColumnsStore";
import { usePage, usePageActions } from "./PageContext";
import "./ColumnList.css";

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

// A list longer than this draws only the lines of chips in view, at one chip width.
const kWindowedFrom = 400;
const kChipWidth = 144;
const kChipGap = 5;
const kLineHeight = 27;
const kListPadding = 8;
const kOverscanLines = 3;

// The lines of a windowed chip list to draw for a scroll position: [first, last) with
// `perLine` chips each.
export function chipLines(count: number, width: number, scrollTop: number, viewHeight: number) {
  const perLine = Math.max(1, Math.floor((width + kChipGap) / (kChipWidth + kChipGap)));
  const lines = Math.ceil(count / perLine);
  const first = Math.max(0, Math.floor((scrollTop - kListPadding) / kLineHeight) - kOverscanLines);
  const last = Math.min(lines, Math.ceil((scrollTop + viewHeight) / kLineHeight) + kOverscanLines);
  return { perLine, lines, first, last: Math.max(first, last) };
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

// The chips of a long list: a block of the whole list's height holding only the lines in view.
function WindowedChips({ names, selected, onToggle, scrollTop, viewHeight }: {
  names: readonly string[];
  selected: ReadonlySet<string>;
  onToggle: (name: string) => void;
  scrollTop: number;
  viewHeight: number;
}) {
  const [width, setWidth] = useState(0);
  const block = useRef<HTMLDivElement | null>(null);
  useLayoutEffect(() => {
    const element = block.current;
    if (!element) return;
    const measure = () => setWidth(element.clientWidth);
    measure();
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    observer?.observe(element);
    return () => observer?.disconnect();
  }, []);
  const { perLine, lines, first, last } = chipLines(names.length, width, scrollTop, viewHeight);
  const shown = names.slice(first * perLine, last * perLine);
  return (
    <div className="column-list__window" ref={block} style={{ height: lines * kLineHeight - kChipGap }}>
      <div
        className="column-list__lines"
        style={{ top: first * kLineHeight, gridTemplateColumns: `repeat(${perLine}, ${kChipWidth}px)` }}
      >
        {shown.map((name, index) => (
          <ColumnChip key={first * perLine + index} name={name} selected={selected.has(name)} onToggle={onToggle} />
        ))}
      </div>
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
  const shown = useMemo(() => matchingColumns(columns, columnSearch), [columns, columnSearch]);
  const selected = useMemo(() => new Set(selectedCols), [selectedCols]);
  const windowed = shown.length > kWindowedFrom;
  const list = useRef<HTMLDivElement | null>(null);
  const [scroll, setScroll] = useState({ top: 0, height: 162 });
  // The drawn lines follow the list's own scroll position, also when a new list (another search,
  // another file) has moved it.
  const follow = useCallback(() => {
    const element = list.current;
    if (!element) return;
    const { scrollTop, clientHeight } = element;
    setScroll((shown) => (shown.top === scrollTop && shown.height === clientHeight ? shown : { top: scrollTop, height: clientHeight }));
  }, []);
  useLayoutEffect(follow, [follow, shown]);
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
      {columns.length === 0 ? (
        <div className="column-list__empty">{t("info.dropFileHere")}</div>
      ) : shown.length === 0 ? (
        <div className="column-list__empty">{t("info.noMatchingColumns")}</div>
      ) : windowed ? (
        <WindowedChips names={shown} selected={selected} onToggle={toggleColumn} scrollTop={scroll.top} viewHeight={scroll.height} />
      ) : (
        shown.map((name) => <ColumnChip key={name} name={name} selected={selected.has(name)} onToggle={toggleColumn} />)
      )}
    </div>
  );
}
