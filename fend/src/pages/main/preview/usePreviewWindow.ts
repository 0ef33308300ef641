import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type RefObject } from "react";
import { flushSync } from "react-dom";
import type { StoreApi } from "zustand";
import type { DataPreview, PreviewRow, PreviewSliceMode } from "../../../lib/backend";
import { nextFrame } from "../../../lib/frames";
import {
  clampWindow,
  columnLayout,
  columnWindowStart,
  fullBodyHeight,
  isWidePreview,
  kPreviewColumns,
  peekRows,
  previewColumnCount,
  replyColumns,
  kPageSize,
  kRowHeight,
  kWindowLimit,
  rowAtScroll,
  scrollTopForRow,
  statNumber,
  windowForScroll,
} from "../../../lib/previewRows";
import { usePageStore } from "../shared/PageContext";
import { previewRowCount, type PageStore } from "../shared/pageStore";
import { columnRequest, heldColumns, wideColumns, type PreviewState } from "./previewSlice";

export const kScrollPauseMs = 80;

// The full mode's window over the preview scroller: which rows to fetch for a scroll position,
// and when.
export interface PreviewWindow {
  fetchWindow: (offset: number, limit?: number) => Promise<void>;
  onScroll: () => void;
  // A key moved the view: the window of the new position is fetched without the scroll pause.
  onKeyMove: () => void;
  dispose: () => void;
}

// The scroller's position and the size of its cells' part (the view without the head row and the
// "#" column).
export interface ScrollView {
  scrollTop: number;
  viewHeight: number;
  scrollLeft: number;
  viewWidth: number;
}

export function viewOf(scroller: HTMLElement): ScrollView {
  const head = scroller.querySelector("thead");
  const numbers = scroller.querySelector("thead th");
  return {
    scrollTop: scroller.scrollTop,
    viewHeight: Math.max(0, scroller.clientHeight - (head?.offsetHeight ?? 0)),
    scrollLeft: scroller.scrollLeft,
    viewWidth: Math.max(0, scroller.clientWidth - ((numbers as HTMLElement | null)?.offsetWidth ?? 0)),
  };
}

export function createPreviewWindow(store: StoreApi<PageStore>, scrollerOf: () => HTMLElement | null): PreviewWindow {
  let scrollTimer: ReturnType<typeof setTimeout> | undefined;
  let pendingOffset: number | null = null;
  // A scroll came while a window was being fetched: it is answered when the fetch ends.
  let scrolledWhilePending = false;
  let lastFetchAt = -Infinity;

  const stopWaiting = () => {
    clearTimeout(scrollTimer);
    scrollTimer = undefined;
    clearTimeout(columnTimer);
    columnTimer = undefined;
    pendingOffset = null;
    scrolledWhilePending = false;
  };

  const fetchForView = () => {
    const scroller = scrollerOf();
    const count = previewRowCount(store.getState());
    const target = scroller
      ? windowForScroll(scroller, count, viewOf(scroller).viewHeight)
      : { offset: 0, limit: kPageSize };
    void fetchWindow(target.offset, target.limit);
  };

  // The answer to a scroll waits 80 ms after the scroll that started it; a scroll that goes on does
  // not push it back, so a long scroll fetches a window about every 80 ms.
  const answerScroll = (wait = kScrollPauseMs) => {
    if (scrollTimer !== undefined) return;
    scrollTimer = setTimeout(() => {
      scrollTimer = undefined;
      if (pendingOffset !== null) scrolledWhilePending = true;
      else fetchForView();
    }, wait);
  };

  const fetchWindow = async (requestedOffset: number, requestedLimit = kWindowLimit) => {
    const count = previewRowCount(store.getState());
    const { offset, limit } = clampWindow(requestedOffset, requestedLimit, count);
    const { preview, previewGeneration: generation, setPreview } = store.getState();
    if (pendingOffset === offset) return;
    if (preview.windowStart === offset && preview.windowRows.length === limit) return;
    pendingOffset = offset;
    lastFetchAt = performance.now();
    setPreview({ windowLoading: true });
    await nextFrame();
    const outcome = await store.getState().client.previewSlice("window", limit, offset, columnRequest(store.getState()));
    if (generation !== store.getState().previewGeneration) return;
    const slice = outcome.kind === "ok" ? outcome.reply.data_preview : null;
    if (slice) {
      store.getState().storeRows("full", slice.rows, wideColumns(store.getState(), slice), {
        windowStart: typeof slice.start === "number" ? slice.start : offset,
        windowTotal: typeof slice.total === "number" ? slice.total : count,
      });
    }
    pendingOffset = null;
    setPreview({ windowLoading: false });
    if (scrolledWhilePending) {
      scrolledWhilePending = false;
      answerScroll(Math.max(0, lastFetchAt + kScrollPauseMs - performance.now()));
    }
  };

  // Wide results: the columns in view must be among the held ones; else, 80 ms after the scroll
  // that moved them out, the rows of the mode are fetched again for a window around them.
  let columnTimer: ReturnType<typeof setTimeout> | undefined;
  let pendingColumns: number | null = null;

  const columnsInView = () => {
    const scroller = scrollerOf();
    const state = store.getState();
    if (!scroller || !isWidePreview(state.lastPreview)) return null;
    const count = previewColumnCount(state.lastPreview);
    const { scrollLeft, viewWidth } = viewOf(scroller);
    const { from, to } = columnLayout({ columnCount: count, scrollLeft, viewWidth });
    const held = heldColumns(state);
    if (from >= held.start && to <= held.start + held.names.length) return null;
    return columnWindowStart(from, to, count);
  };

  const answerColumns = () => {
    if (columnTimer !== undefined || pendingColumns !== null) return;
    columnTimer = setTimeout(() => {
      columnTimer = undefined;
      const start = columnsInView();
      if (start !== null) void fetchColumns(start);
    }, kScrollPauseMs);
  };

  const fetchColumns = async (columnStart: number) => {
    const state = store.getState();
    const { preview, lastPreview, previewGeneration: generation } = state;
    if (!lastPreview) return;
    pendingColumns = columnStart;
    const columns = { column_offset: columnStart, column_limit: kPreviewColumns };
    const slice = async (request: { mode: PreviewSliceMode; limit: number; offset?: number }) => {
      const outcome = await state.client.previewSlice(request.mode, request.limit, request.offset, columns);
      return outcome.kind === "ok" ? outcome.reply.data_preview : null;
    };
    const rowCount = previewRowCount(state);
    let rows: PreviewRow[] | null;
    let from: DataPreview | null;
    let patch: Partial<PreviewState> = {};
    if (preview.mode === "full") {
      from = await slice({ mode: "window", offset: preview.windowStart, limit: Math.max(preview.windowRows.length, 1) });
      if (from) patch = { windowStart: typeof from.start === "number" ? from.start : preview.windowStart };
      rows = from?.rows ?? null;
    } else if (preview.mode === "peek") {
      const head = await slice({ mode: "head", limit: rowCount <= 20 ? 20 : 10 });
      const tail = rowCount <= 20 ? head : await slice({ mode: "tail", limit: 10 });
      from = head && tail ? head : null;
      rows = head && tail ? peekRows(head.rows, tail.rows, head.columns, rowCount) : null;
    } else {
      from = await slice({ mode: preview.mode, limit: kPageSize });
      rows = from?.rows ?? null;
    }
    pendingColumns = null;
    if (generation !== store.getState().previewGeneration || store.getState().preview.mode !== preview.mode) return;
    if (from && rows) store.getState().storeRows(preview.mode, rows, replyColumns(from), patch);
    // The view may have moved on while the columns were on their way.
    answerColumns();
  };

  const onScroll = () => {
    answerColumns();
    const { preview, stats } = store.getState();
    if (preview.mode !== "full") return;
    const fromStats = statNumber(stats?.[0]);
    const count = preview.windowTotal > 0 ? preview.windowTotal : Number.isFinite(fromStats) ? fromStats : 0;
    if (count <= kPageSize) return;
    if (pendingOffset !== null) scrolledWhilePending = true;
    else answerScroll();
  };

  const onKeyMove = () => {
    if (store.getState().preview.mode !== "full") return;
    clearTimeout(scrollTimer);
    scrollTimer = undefined;
    if (pendingOffset !== null) scrolledWhilePending = true;
    else fetchForView();
  };

  // The full mode shows a new result from its first page, scrolled to the top; chosen again, it
  // fetches the window of the position it opens at. Both once the full body has been drawn.
  const showFull = async (generation: number, newResult: boolean) => {
    await nextFrame();
    const { preview, lastPreview, previewGeneration } = store.getState();
    if (generation !== previewGeneration || !lastPreview || preview.mode !== "full") return;
    if (preview.windowRows.length > 0 || pendingOffset !== null) return;
    const scroller = scrollerOf();
    if (newResult && scroller) scroller.scrollTop = 0;
    fetchForView();
  };

  const unsubscribe = store.subscribe((state, previous) => {
    if (state.previewGeneration !== previous.previewGeneration) {
      stopWaiting();
      void showFull(state.previewGeneration, state.preview.mode === "full");
      answerColumns();
    } else if (state.preview.mode !== previous.preview.mode) {
      void showFull(state.previewGeneration, false);
      answerColumns();
    }
  });

  return {
    fetchWindow,
    onScroll,
    onKeyMove,
    dispose: () => {
      unsubscribe();
      stopWaiting();
    },
  };
}

// The preview scroller while the page is shown: a ref for it, its scroll handler, and the position
// and height the full mode draws its rows for.
export function usePreviewWindow(): {
  scrollerRef: (element: HTMLElement | null) => void;
  scrollerElement: RefObject<HTMLElement | null>;
  onScroll: () => void;
  onKeyDown: (event: KeyboardEvent) => void;
  view: ScrollView;
} {
  const store = usePageStore();
  const scroller = useRef<HTMLElement | null>(null);
  const controller = useRef<PreviewWindow | null>(null);
  const [view, setView] = useState<ScrollView>({ scrollTop: 0, viewHeight: 0, scrollLeft: 0, viewWidth: 0 });

  // The view drawn for, read after every render: a state update only when it has moved, so that
  // drawing the rows of a position never asks for another drawing by itself.
  const drawnFor = useRef<ScrollView>(view);
  const measure = useCallback(() => {
    const element = scroller.current;
    if (!element) return;
    const next = viewOf(element);
    const shown = drawnFor.current;
    if (
      shown.scrollTop === next.scrollTop &&
      shown.viewHeight === next.viewHeight &&
      shown.scrollLeft === next.scrollLeft &&
      shown.viewWidth === next.viewWidth
    ) {
      return;
    }
    drawnFor.current = next;
    setView(next);
  }, []);

  useEffect(() => {
    const window = createPreviewWindow(store, () => scroller.current);
    controller.current = window;
    const resize = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    if (resize && scroller.current) resize.observe(scroller.current);
    return () => {
      resize?.disconnect();
      window.dispose();
      controller.current = null;
    };
  }, [store, measure]);

  // The head row comes and goes with the table, and the body's height with the row count.
  useLayoutEffect(measure);

  const scrollerRef = useCallback((element: HTMLElement | null) => {
    scroller.current = element;
  }, []);
  // The rows of a new position are drawn before the engine paints it, so that no frame shows the
  // spacers (or the rows of the old position) where the view now is.
  const onScroll = useCallback(() => {
    flushSync(measure);
    controller.current?.onScroll();
  }, [measure]);
  const onKeyDown = useCallback(
    (event: KeyboardEvent) => {
      const element = scroller.current;
      if (!element || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
      const target = keyScrollTop(event.key, viewOf(element), previewRowCount(store.getState()));
      if (target === null || store.getState().preview.mode !== "full") return;
      event.preventDefault();
      element.scrollTop = target;
      flushSync(measure);
      controller.current?.onKeyMove();
    },
    [store, measure],
  );
  return { scrollerRef, scrollerElement: scroller, onScroll, onKeyDown, view };
}

// The scroll top a key moves the full mode's view to, by whole rows also where the scroll range is
// spread over the rows (an engine's own page step would skip many pages there); null for keys the
// engine keeps.
export function keyScrollTop(key: string, view: Pick<ScrollView, "scrollTop" | "viewHeight">, rowCount: number): number | null {
  const { scrollTop, viewHeight } = view;
  const page = Math.max(1, Math.floor(viewHeight / kRowHeight) - 1);
  const top = Math.floor(rowAtScroll(scrollTop, viewHeight, rowCount));
  const toRow = (row: number) => scrollTopForRow(Math.min(Math.max(0, row), rowCount - 1), viewHeight, rowCount);
  switch (key) {
    case "PageDown":
      return toRow(top + page);
    case "PageUp":
      return toRow(top - page);
    case "ArrowDown":
      return toRow(top + 1);
    case "ArrowUp":
      return toRow(top - 1);
    case "Home":
      return 0;
    case "End":
      return Math.max(0, fullBodyHeight(rowCount) - viewHeight);
    default:
      return null;
  }
}
