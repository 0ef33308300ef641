import { createContext, useContext, useMemo } from "react";
import { useStore, type StoreApi } from "zustand";
import { useShallow } from "zustand/react/shallow";
import { bindPageActions, type PageActions } from "./actions/pageActions";
import type { PageStore } from "./pageStore";

export const PageContext = createContext<StoreApi<PageStore> | null>(null);

export function usePageStore(): StoreApi<PageStore> {
  const store = useContext(PageContext);
  if (!store) throw new Error("usePage must be used within MainPage");
  return store;
}

// Reads a slice of the main page's state; the slice is compared shallowly.
export function usePage<T>(selector: (state: PageStore) => T): T {
  return useStore(usePageStore(), useShallow(selector));
}

// The main page's operations that change several of its parts at once.
export function usePageActions(): PageActions {
  const store = usePageStore();
  return useMemo(() => bindPageActions(store), [store]);
}
