import { useVirtualizer } from "@tanstack/react-virtual";
import { useCallback, useLayoutEffect, useRef, useState, type Key, type ReactNode } from "react";
import "./LongList.css";

// Lists up to this long are drawn whole; longer ones draw only the items in view.
export const kLongListFrom = 200;

// Where `list` starts inside the content of `scroller`, in pixels.
export function offsetIn(list: HTMLElement, scroller: HTMLElement): number {
  return list.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
}

// Has `observer` watch what is laid out before `list` inside `scroller` (the earlier siblings of
// the list and of its ancestors below the scroller): when one of them changes size, the list moves
// in its scroller without a scroll.
export function observeWhatComesBefore(observer: ResizeObserver, list: HTMLElement, scroller: HTMLElement) {
  for (let element: HTMLElement | null = list; element && element !== scroller; element = element.parentElement) {
    for (let before = element.previousElementSibling; before; before = before.previousElementSibling) observer.observe(before);
  }
}

// The items in view of a long list whose items may differ in height (each is measured once drawn),
// with spacers standing in for the rest. `list` is the ref of the list's element.
// The virtualizer places items from the scroller's top, so it is told where the list starts in it.
function useItemsInView(count: number, estimate: number, scrollerOf: () => HTMLElement | null, key?: (index: number) => string) {
  const [margin, setMargin] = useState(0);
  const listElement = useRef<HTMLElement | null>(null);
  const list = useCallback((element: HTMLElement | null) => {
    listElement.current = element;
  }, []);
  // Where the list starts inside its scroller; set only when it moved.
  const follow = useCallback(() => {
    const element = listElement.current;
    const scroller = scrollerOf();
    if (!element || !scroller) return;
    const top = offsetIn(element, scroller);
    setMargin((held) => (Math.abs(top - held) >= 1 ? Math.round(top) : held));
  }, [scrollerOf]);
  const virtualizer = useVirtualizer({
    count,
    getScrollElement: scrollerOf,
    estimateSize: () => estimate,
    overscan: 6,
    scrollMargin: margin,
    getItemKey: key,
    // A scroll, a new size of the scroller or of an item.
    onChange: follow,
  });
  // Besides a scroll, the list moves inside its scroller when something laid out before it changes
  // size.
  useLayoutEffect(() => {
    follow();
    const scroller = scrollerOf();
    if (typeof ResizeObserver === "undefined" || !scroller || !listElement.current) return;
    const observer = new ResizeObserver(follow);
    observeWhatComesBefore(observer, listElement.current, scroller);
    return () => observer.disconnect();
  }, [follow, scrollerOf, count]);
  const items = virtualizer.getVirtualItems();
  const before = items.length > 0 ? items[0].start - margin : 0;
  const after = items.length > 0 ? virtualizer.getTotalSize() - (items[items.length - 1].end - margin) : 0;
  return { list, items, before: Math.max(0, before), after: Math.max(0, after), measure: virtualizer.measureElement };
}

export interface WindowedItem {
  index: number;
  key: Key;
  measure: (element: HTMLElement | null) => void;
}

// A long list inside the scroller found by `scrollerOf` (an ancestor), drawn as a `ul`: `render`
// draws one item as an `li` that passes `item.measure` as its ref and `item.index` as its
// data-index.
export function WindowedListBody({
  count,
  estimate,
  scrollerOf,
  itemKey,
  render,
  ...rest
}: {
  count: number;
  estimate: number;
  scrollerOf: () => HTMLElement | null;
  itemKey: (index: number) => string;
  render: (item: WindowedItem) => ReactNode;
  className?: string;
  "aria-label"?: string;
}) {
  const { list, items, before, after, measure } = useItemsInView(count, estimate, scrollerOf, itemKey);
  return (
    <ul {...rest} ref={list}>
      {before > 0 && <li className="long-list__spacer" aria-hidden="true" style={{ height: before }} />}
      {items.map((item) => render({ index: item.index, key: item.key, measure }))}
      {after > 0 && <li className="long-list__spacer" aria-hidden="true" style={{ height: after }} />}
    </ul>
  );
}

// Lines of a saved set's details, line `index` drawn by `line`: all of them when few; a long run
// gets a scrolling box of its own that draws (and builds) only the lines in view.
export function DetailLines({
  count,
  line,
  className = "saved-details__line",
}: {
  count: number;
  line: (index: number) => ReactNode;
  className?: string;
}) {
  if (count <= kLongListFrom) {
    return (
      <>
        {Array.from({ length: count }, (_, index) => (
          <div className={className} key={index}>
            {line(index)}
          </div>
        ))}
      </>
    );
  }
  return <LongLines count={count} line={line} className={className} />;
}

function LongLines({ count, line, className }: { count: number; line: (index: number) => ReactNode; className: string }) {
  const box = useRef<HTMLDivElement | null>(null);
  const scrollerOf = useCallback(() => box.current, []);
  const { list, items, before, after, measure } = useItemsInView(count, 19, scrollerOf);
  return (
    <div className="long-list__box" ref={box} data-testid="long-lines">
      <div ref={list}>
        {before > 0 && <div aria-hidden="true" style={{ height: before }} />}
        {items.map((item) => (
          <div className={className} key={item.key} data-index={item.index} ref={measure}>
            {line(item.index)}
          </div>
        ))}
        {after > 0 && <div aria-hidden="true" style={{ height: after }} />}
      </div>
    </div>
  );
}

// Chips of a saved set's details: one wrapping run when few; a long run is drawn by lines of a few
// chips each, only those in view.
const kChipsPerLine = 6;

export function DetailChips({ names }: { names: string[] }) {
  if (names.length <= kLongListFrom) {
    return (
      <div className="saved-details__chips">
        {names.map((name, index) => (
          <span className="chip" key={index}>
            {name}
          </span>
        ))}
      </div>
    );
  }
  const line = (index: number) =>
    names.slice(index * kChipsPerLine, (index + 1) * kChipsPerLine).map((name, at) => (
      <span className="chip" key={at}>
        {name}
      </span>
    ));
  return <LongLines count={Math.ceil(names.length / kChipsPerLine)} line={line} className="saved-details__chips long-list__chips" />;
}
