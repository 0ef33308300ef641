import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "../../../i18n";
import { matchingColumns } from "../../../lib/columnNames";
import { ChipWindow, useScrollView, type LineLayout } from "./ChipWindow";
import { useColumnNames, type ColumnNames } from "./useColumnNames";
import "./ColumnPicker.css";

export interface PickerOption {
  value: string;
  label: string;
}

// The names of `list` that contain `search`, in the form of the working table's names.
function useListNames(list: readonly string[] | undefined, search: string): ColumnNames {
  const shown = useMemo(() => (list ? matchingColumns(list, search) : []), [list, search]);
  return { count: shown.length, nameAt: (index) => shown[index], want: noWant };
}
const noWant = () => {};

const kItemHeight = 24;
const kPickerLayout: LineLayout = { itemWidth: null, lineHeight: kItemHeight, gap: 0 };
const kListHeight = 240;
// The list's own height: the lines it holds up to a limit, set rather than grown from its
// content, since only the lines in view are drawn and these follow from the height.
const listHeight = (lines: number) => Math.max(kItemHeight, Math.min(kListHeight, lines * kItemHeight));

// A column choice over more names than a drop-down can hold: a button showing the choice opens a
// search field over a list that draws only the names in view. The names are those of `list`, or
// the working table's (fetched as they come into view for a wide table); `leading` choices come
// first, and `excluded` names are shown but cannot be chosen.
export function ColumnPicker({
  value,
  onChange,
  label,
  leading = [],
  excluded = [],
  list,
  className,
}: {
  value: string;
  onChange: (value: string) => void;
  label: string;
  leading?: readonly PickerOption[];
  excluded?: readonly string[];
  list?: readonly string[];
  className?: string;
}) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState("");
  const box = useRef<HTMLDivElement | null>(null);
  const scroller = useRef<HTMLDivElement | null>(null);
  const { view, follow } = useScrollView(scroller, kListHeight);
  const tableNames = useColumnNames(list || !open ? "" : search);
  const listNames = useListNames(list, search);
  const names = list ? listNames : tableNames;
  const barred = useMemo(() => new Set(excluded), [excluded]);

  useEffect(() => {
    if (!open) return;
    const away = (event: MouseEvent) => {
      if (!box.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", away);
    return () => document.removeEventListener("mousedown", away);
  }, [open]);

  const pick = (chosen: string) => {
    onChange(chosen);
    setOpen(false);
    setSearch("");
  };
  const shownLeading = leading.filter((option) => search.trim() === "" || option.label.toLowerCase().includes(search.trim().toLowerCase()));
  const firstChoice = () => {
    if (shownLeading.length > 0) return shownLeading[0].value;
    for (let index = 0; index < (names.count ?? 0); index += 1) {
      const name = names.nameAt(index);
      if (name === undefined) return undefined;
      if (!barred.has(name)) return name;
    }
    return undefined;
  };
  const shownText = leading.find((option) => option.value === value)?.label ?? value;
  return (
    <div className={["column-picker", className].filter(Boolean).join(" ")} ref={box}>
      <button
        type="button"
        className="select column-picker__shown"
        aria-label={label}
        aria-haspopup="listbox"
        aria-expanded={open}
        title={shownText}
        onClick={() => setOpen((was) => !was)}
      >
        {shownText}
      </button>
      {open && (
        <div className="column-picker__popup">
          <input
            className="input column-picker__search"
            autoFocus
            aria-label={`${label}: ${t("labels.searchColumns")}`}
            placeholder={t("placeholders.search")}
            value={search}
            onChange={(event) => setSearch(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Escape") setOpen(false);
              if (event.key !== "Enter") return;
              const first = firstChoice();
              if (first !== undefined) pick(first);
            }}
          />
          <div
            className="column-picker__list"
            ref={scroller}
            onScroll={follow}
            role="listbox"
            aria-label={label}
            data-testid="column-picker-list"
            style={{ height: listHeight(shownLeading.length + (names.count ?? 0)) }}
          >
            {shownLeading.map((option) => (
              <button type="button" role="option" aria-selected={option.value === value} key={`lead:${option.value}`} className="column-picker__item" onClick={() => pick(option.value)}>
                {option.label}
              </button>
            ))}
            {(names.count ?? 0) > 0 && (
              <ChipWindow
                count={names.count ?? 0}
                nameAt={names.nameAt}
                want={names.want}
                chip={(name, index) => (
                  <button
                    type="button"
                    role="option"
                    key={index}
                    aria-selected={name === value}
                    className="column-picker__item"
                    disabled={barred.has(name)}
                    title={name}
                    onClick={() => pick(name)}
                  >
                    {name === "" ? "-" : name}
                  </button>
                )}
                scrollTop={view.top}
                viewHeight={view.height}
                padding={shownLeading.length * kItemHeight}
                layout={kPickerLayout}
              />
            )}
            {names.count === 0 && shownLeading.length === 0 && <div className="column-picker__none">{t("info.noMatchingColumns")}</div>}
          </div>
        </div>
      )}
    </div>
  );
}
