import { useLayoutEffect, useRef, useState } from "react";
import { AppButton } from "../../../components/AppButton";
import { EditIcon, TrashIcon } from "../../../components/icons";
import { useTranslation } from "../../../i18n";
import { cellText } from "../../../lib/cellText";
import { filterDescription, type FilterItem } from "../../../lib/filterItems";
import { kLongListFrom, observeWhatComesBefore, offsetIn } from "../saved/LongList";
import { chipLines, type LineLayout } from "../shared/ChipWindow";

export interface FilterRowsProps {
  items: readonly FilterItem[];
  onEdit: (item: FilterItem) => void;
  onRemove: (id: string) => void;
}

// Every row is one line of this height (FilterSection.css draws it so): a list of any length is
// a block of rows × height holding only the rows in view (up to the engines' height limit, past
// which the scroll range is spread over the rows).
export const kFilterRowHeight = 31;
const kRowLayout: LineLayout = { itemWidth: null, lineHeight: kFilterRowHeight, gap: 0 };
// The view assumed before the list has been laid out (and where nothing is laid out at all).
const kUnmeasuredView = 600;

// The scroller of the list: the list box of the filter section, whichever part the list is in.
const kScrollerSelector = ".filter-section__list";

interface ListView {
  top: number;
  height: number;
  // How far below the scroller's content top the list starts.
  offset: number;
}

// Follows the scroll position and height of the list's scroller, and where the list starts in it
// (a summary puts parts above it, which may change size).
function useListView(list: React.RefObject<HTMLUListElement | null>) {
  const [view, setView] = useState<ListView>({ top: 0, height: kUnmeasuredView, offset: 0 });
  useLayoutEffect(() => {
    const element = list.current;
    const scroller = element?.closest<HTMLElement>(kScrollerSelector);
    if (!element || !scroller) return;
    const follow = () => {
      const offset = Math.round(offsetIn(element, scroller));
      const next = { top: scroller.scrollTop, height: scroller.clientHeight || kUnmeasuredView, offset };
      setView((held) => (held.top === next.top && held.height === next.height && held.offset === next.offset ? held : next));
    };
    follow();
    scroller.addEventListener("scroll", follow, { passive: true });
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(follow);
    if (observer) {
      observer.observe(scroller);
      observeWhatComesBefore(observer, element, scroller);
    }
    return () => {
      scroller.removeEventListener("scroll", follow);
      observer?.disconnect();
    };
  }, [list]);
  return view;
}

// The filter list: the column, what the row does, and its Edit and Delete buttons. A short list
// is drawn whole, a long one only the rows in view (as the Saved tab's lists); a value is drawn as
// the page draws any text (a very long one cut).
export function FilterRows({ items, onEdit, onRemove }: FilterRowsProps) {
  const { t } = useTranslation();
  const list = useRef<HTMLUListElement | null>(null);
  const view = useListView(list);
  const { first, last, top, height } =
    items.length <= kLongListFrom
      ? { first: 0, last: items.length, top: 0, height: items.length * kFilterRowHeight }
      : chipLines(items.length, 0, view.top, view.height, view.offset, kRowLayout);
  const rows = [];
  for (let index = first; index < last; index += 1) {
    const item = items[index];
    const description = filterDescription({ ...item, value: cellText(item.value) }, t);
    const column = cellText(item.column);
    rows.push(
      <li
        key={item.id}
        className="filter-row"
        style={{ top: top + (index - first) * kFilterRowHeight }}
        aria-posinset={index + 1}
        aria-setsize={items.length}
        data-index={index}
      >
        <span className="filter-row__column" title={column}>
          {column}
        </span>
        <span className="filter-row__text" title={description}>
          {description}
        </span>
        <span className="filter-row__buttons">
          <AppButton className="icon-button" tooltip={t("buttons.edit")} onClick={() => onEdit(item)}>
            <EditIcon size={13} />
          </AppButton>
          <AppButton className="icon-button" tooltip={t("buttons.delete")} onClick={() => onRemove(item.id)}>
            <TrashIcon size={13} />
          </AppButton>
        </span>
      </li>,
    );
  }
  return (
    <ul className="filter-rows" data-testid="filter-rows" ref={list} style={{ height }}>
      {rows}
    </ul>
  );
}
