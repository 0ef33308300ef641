import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import type { StoreApi } from "zustand";
import { clampWindow, kPageSize, kWindowLimit, statNumber, windowForScroll } from "../../lib/previewRows";
import { usePageStore } from "./PageContext";
import { previewRowCount, type PageStore } from "./pageStore";

export const kScrollPauseMs = 80;

// The full mode's window over the preview scroller: which rows to fetch for a scroll position,
// and when.
export interface PreviewWindow {
  fetchWindow: (offset: number, limit?: number) => Promise<void>;
  onScroll: () => void;
  dispose: () => void;
}

// The scroller's position and the height of its rows' part (the view without the head row).
export interface ScrollView {
  scrollTop: number;
  viewHeight: number;
}

function nextFrame(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => resolve()));
}

export function viewOf(scroller: HTMLElement): ScrollView {
  const head = scroller.querySelector("thead");
  return { scrollTop: scroller.scrollTop, viewHeight: Math.max(0, scroller.clientHeight - (head?.offsetHeight ?? 0)) };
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
    const outcome = await store.getState().client.previewSlice("window", limit, offset);
    if (generation !== store.getState().previewGeneration) return;
    const slice = outcome.kind === "ok" ? outcome.reply.data_preview : null;
    if (slice) {
      setPreview({
        windowRows: slice.rows,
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

  const onScroll = () => {
    const { preview, stats } = store.getState();
    if (preview.mode !== "full") return;
    const fromStats = statNumber(stats?.[0]);
    const count = preview.windowTotal > 0 ? preview.windowTotal : Number.isFinite(fromStats) ? fromStats : 0;
    if (count <= kPageSize) return;
    if (pendingOffset !== null) scrolledWhilePending = true;
    else answerScroll();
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
    } else if (state.preview.mode !== previous.preview.mode) {
      void showFull(state.previewGeneration, false);
    }
  });

  return {
    fetchWindow,
    onScroll,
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
  onScroll: () => void;
  view: ScrollView;
} {
  const store = usePageStore();
  const scroller = useRef<HTMLElement | null>(null);
  const controller = useRef<PreviewWindow | null>(null);
  const [view, setView] = useState<ScrollView>({ scrollTop: 0, viewHeight: 0 });

  const measure = useCallback(() => {
    const element = scroller.current;
    if (!element) return;
    const next = viewOf(element);
    setView((shown) => (shown.scrollTop === next.scrollTop && shown.viewHeight === next.viewHeight ? shown : next));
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
  const onScroll = useCallback(() => {
    measure();
    controller.current?.onScroll();
  }, [measure]);
  return { scrollerRef, onScroll, view };
}
