import type { StoreApi } from "zustand";
import type { BackendClient } from "../../../../lib/backend";
import type { NotePart } from "../../../../lib/notes";
import type { BusyTask } from "../chromeSlice";
import type { PageStore } from "../pageStore";

// What every action is made of. An action is one user operation that reads and changes several
// parts of the page: `(store, deps) => (...args)`. It reads the page through `store`, changes it
// only through the slices' own setters, and talks to the back end only through `deps.client`.

export type PageStoreApi = StoreApi<PageStore>;

export interface ActionDeps {
  client: BackendClient;
}

export type Action<Args extends unknown[], R> = (store: PageStoreApi, deps: ActionDeps) => (...args: Args) => Promise<R>;
// An action that finishes at once (what it starts in the background is its own).
export type Step<Args extends unknown[], R = void> = (store: PageStoreApi, deps: ActionDeps) => (...args: Args) => R;

// A toast with the repeat mark right after its text, or after a space.
export const toastMarked = (store: PageStoreApi, ...parts: NotePart[]) =>
  store.getState().showToast(...parts, store.getState().repeatMark());
export const toastSpacedMark = (store: PageStoreApi, ...parts: NotePart[]) =>
  store.getState().showToast(...parts, ` ${store.getState().repeatMark()}`);

// The same text in the toast and the status line.
export const tellBoth = (store: PageStoreApi, ...parts: NotePart[]) => {
  store.getState().showToast(...parts);
  store.getState().setStatus(...parts);
};

// `action` as one operation at a time: while it runs, `task` is busy and the status line shows
// `note`; a call meanwhile does nothing. When it ends with nothing else said, the status line
// shows again what it showed before.
export function oneAtATime<Args extends unknown[]>(task: BusyTask, note: NotePart, action: Action<Args, void>): Action<Args, void> {
  return (store, deps) => {
    const run = action(store, deps);
    return async (...args) => {
      if (!store.getState().startBusy(task)) return;
      const before = store.getState().status;
      store.getState().setStatus(note);
      const busyStatus = store.getState().status;
      try {
        await run(...args);
      } finally {
        store.getState().endBusy(task);
        if (store.getState().status === busyStatus) store.getState().setStatus(...before);
      }
    };
  };
}
