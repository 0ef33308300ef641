import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import { axisLength, itemAtScroll } from "../../../lib/previewRows";
import "./ChipWindow.css";

// A run of chips longer than this draws only the lines of chips in view, at one chip width.
export const kWindowedFrom = 400;
const kListPadding = 8;
const kOverscanLines = 3;

// How a windowed run is laid out: items of one width (null: one item filling each line) in lines
// of one height, `gap` between items and lines.
export interface LineLayout {
  itemWidth: number | null;
  lineHeight: number;
  gap: number;
}
const kChipLayout: LineLayout = { itemWidth: 144, lineHeight: 27, gap: 5 };

// The lines of a windowed run of chips to draw for a scroll position: [first, last) with
// `perLine` chips each, placed `top` px down a block `height` px high. `padding` is how far below
// the scroller's top the run starts. A run taller than the engines let an element be keeps the
// capped height and spreads its scroll range over the lines, so that its end shows the last ones.
export function chipLines(count: number, width: number, scrollTop: number, viewHeight: number, padding = kListPadding, layout = kChipLayout) {
  const { itemWidth, lineHeight, gap } = layout;
  const perLine = itemWidth === null ? 1 : Math.max(1, Math.floor((width + gap) / (itemWidth + gap)));
  const lines = Math.ceil(count / perLine);
  const whole = Math.max(0, lines * lineHeight - gap);
  const height = axisLength(lines, lineHeight);
  if (height >= lines * lineHeight) {
    const first = Math.max(0, Math.floor((scrollTop - padding) / lineHeight) - kOverscanLines);
    const last = Math.min(lines, Math.ceil((scrollTop + viewHeight) / lineHeight) + kOverscanLines);
    return { perLine, lines, first, last: Math.max(first, last), top: first * lineHeight, height: whole };
  }
  const inBlock = Math.min(Math.max(0, scrollTop - padding), Math.max(0, height - viewHeight));
  const position = itemAtScroll(inBlock, viewHeight, lines, lineHeight);
  const first = Math.min(lines, Math.max(0, Math.floor(position) - kOverscanLines));
  const last = Math.min(lines, Math.ceil(position + viewHeight / lineHeight) + kOverscanLines);
  const top = Math.max(0, inBlock - (position - first) * lineHeight);
  return { perLine, lines, first, last: Math.max(first, last), top, height };
}

// The scroll position and visible height of a scroller, followed as it scrolls; `follow` is also
// called after anything that may have moved it without a scroll event (a new list in it).
export function useScrollView(scroller: RefObject<HTMLElement | null>, initialHeight: number) {
  const [view, setView] = useState({ top: 0, height: initialHeight });
  const follow = useCallback(() => {
    const element = scroller.current;
    if (!element) return;
    const { scrollTop, clientHeight } = element;
    setView((shown) => (shown.top === scrollTop && shown.height === clientHeight ? shown : { top: scrollTop, height: clientHeight }));
  }, [scroller]);
  return { view, follow };
}

// The chips (or lines) of a long run inside a scroller: a block of the whole run's height holding only the
// lines in view. `nameAt` gives the name at an index once it is known; `want` is told which
// indices are in view, so that names not known yet can be fetched (their chips wait empty).
export function ChipWindow({
  count,
  nameAt,
  want,
  chip,
  scrollTop,
  viewHeight,
  padding,
  layout = kChipLayout,
}: {
  count: number;
  nameAt: (index: number) => string | undefined;
  want?: (from: number, to: number) => void;
  chip: (name: string, index: number) => ReactNode;
  scrollTop: number;
  viewHeight: number;
  padding?: number;
  layout?: LineLayout;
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
  const { perLine, first, last, top, height } = chipLines(count, width, scrollTop, viewHeight, padding, layout);
  const from = first * perLine;
  const to = Math.min(count, last * perLine);
  useEffect(() => {
    if (to > from) want?.(from, to);
  }, [want, from, to]);
  const shown: ReactNode[] = [];
  for (let index = from; index < to; index += 1) {
    const name = nameAt(index);
    shown.push(name === undefined ? <span key={index} className="chip chip-window__pending" aria-hidden="true" /> : chip(name, index));
  }
  return (
    <div className="chip-window" ref={block} style={{ height }}>
      <div
        className="chip-window__lines"
        style={{
          top,
          gap: layout.gap,
          gridAutoRows: layout.lineHeight - layout.gap,
          gridTemplateColumns: layout.itemWidth === null ? "1fr" : `repeat(${perLine}, ${layout.itemWidth}px)`,
        }}
      >
        {shown}
      </div>
    </div>
  );
}
