import { useCallback, useEffect, useRef } from "react";
import type { StoreApi } from "zustand";
import { readPreview } from "../../lib/backend";
import { clampWindow, kPageSize, kRowHeight, kWindowLimit, statNumber, windowForScroll } from "../../lib/previewRows";
import { usePageStore } from "./PageContext";
import { previewRowCount, type PageStore } from "./pageStore";

export const kScrollPauseMs = 80;
export const kOwnScrollMs = 120;

// The full mode's window over the preview scroller: which rows to fetch for a scroll position,
// and when.
export interface PreviewWindow {
  fetchWindow: (offset: number, limit?: number) => Promise<void>;
  onScroll: () => void;
  dispose: () => void;
}

function nextFrame(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => resolve()));
}

export function createPreviewWindow(store: StoreApi<PageStore>, scrollerOf: () => HTMLElement | null): PreviewWindow {
  let scrollTimer: ReturnType<typeof setTimeout> | undefined;
  let ownScrollTimer: ReturnType<typeof setTimeout> | undefined;
  let pendingOffset: number | null = null;
  // Set while the page moves the scroller itself after new rows landed.
  let ownScroll = false;

  const cancelScrollResponse = () => {
    clearTimeout(scrollTimer);
    scrollTimer = undefined;
  };

  const stopWaiting = () => {
    cancelScrollResponse();
    clearTimeout(ownScrollTimer);
    pendingOffset = null;
    ownScroll = false;
  };

  const fetchFirstPage = () => {
    const { preview, lastPreview } = store.getState();
    if (lastPreview && preview.mode === "full" && preview.windowRows.length === 0 && pendingOffset === null) {
      void fetchWindow(0, kPageSize);
    }
  };

  // A scroll made while a window was being fetched, or just after, is ignored; when that leaves
  // rows in view that the window does not hold, the page answers it once the guards are off, so
  // the view never stays on empty spacer rows.
  const followScrollIfUncovered = () => {
    const scroller = scrollerOf();
    const state = store.getState();
    const { preview } = state;
    if (!scroller || preview.mode !== "full" || preview.windowRows.length === 0) return;
    const top = Math.floor(scroller.scrollTop / kRowHeight);
    const bottom = Math.floor((scroller.scrollTop + scroller.clientHeight) / kRowHeight);
    const end = preview.windowStart + preview.windowRows.length;
    if (top < preview.windowStart || Math.min(bottom, previewRowCount(state) - 1) >= end) onScroll();
  };

  const fetchWindow = async (requestedOffset: number, requestedLimit = kWindowLimit) => {
    const count = previewRowCount(store.getState());
    const { offset, limit } = clampWindow(requestedOffset, requestedLimit, count);
    const { preview, previewGeneration: generation, setPreview } = store.getState();
    if (pendingOffset === offset) return;
    if (preview.windowStart === offset && preview.windowRows.length === limit) return;
    pendingOffset = offset;
    setPreview({ windowLoading: true });
    await nextFrame();
    const outcome = await store.getState().request({ get_preview_slice: true, mode: "window", offset, limit });
    if (generation !== store.getState().previewGeneration) return;
    const slice = outcome.kind === "ok" ? readPreview(outcome.reply.data_preview) : null;
    if (slice) {
      // The position to keep is the one the new rows land under: the user may have scrolled
      // while the request was out, and putting back the position of the request's start
      // would throw that scroll away (and with it the window it asks for).
      const scrollTop = scrollerOf()?.scrollTop ?? 0;
      setPreview({
        windowRows: slice.rows,
        windowStart: typeof slice.start === "number" ? slice.start : offset,
        windowTotal: typeof slice.total === "number" ? slice.total : count,
      });
      await nextFrame();
      const scroller = scrollerOf();
      if (scroller) scroller.scrollTop = scrollTop;
      ownScroll = true;
      clearTimeout(ownScrollTimer);
      ownScrollTimer = setTimeout(() => {
        ownScroll = false;
        followScrollIfUncovered();
      }, kOwnScrollMs);
    }
    pendingOffset = null;
    setPreview({ windowLoading: false });
  };

  const onScroll = () => {
    const { preview, stats } = store.getState();
    if (preview.mode !== "full" || ownScroll || pendingOffset !== null) return;
    const fromStats = statNumber(stats?.[0]);
    const count = preview.windowTotal > 0 ? preview.windowTotal : Number.isFinite(fromStats) ? fromStats : 0;
    if (count <= kPageSize) return;
    cancelScrollResponse();
    scrollTimer = setTimeout(() => {
      scrollTimer = undefined;
      const scroller = scrollerOf();
      if (!scroller) return;
      const target = windowForScroll(scroller, previewRowCount(store.getState()));
      void fetchWindow(target.offset, target.limit);
    }, kScrollPauseMs);
  };

  // A new last preview starts the window afresh; the full mode, chosen or kept, shows its first
  // page until the user scrolls.
  const unsubscribe = store.subscribe((state, previous) => {
    if (state.previewGeneration !== previous.previewGeneration) {
      stopWaiting();
      fetchFirstPage();
    } else if (state.preview.mode !== previous.preview.mode) {
      fetchFirstPage();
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

// The preview scroller's window while the page is shown: a ref for the scroller and its scroll
// handler.
export function usePreviewWindow(): { scrollerRef: (element: HTMLElement | null) => void; onScroll: () => void } {
  const store = usePageStore();
  const scroller = useRef<HTMLElement | null>(null);
  const controller = useRef<PreviewWindow | null>(null);
  useEffect(() => {
    const window = createPreviewWindow(store, () => scroller.current);
    controller.current = window;
    return () => {
      window.dispose();
      controller.current = null;
    };
  }, [store]);
  const scrollerRef = useCallback((element: HTMLElement | null) => {
    scroller.current = element;
  }, []);
  const onScroll = useCallback(() => controller.current?.onScroll(), []);
  return { scrollerRef, onScroll };
}
