import type { Translate } from "../../../i18n";
import type { DataPreview } from "../../../lib/backend";
import type { PageStore } from "../pageStore";
import { usePage } from "../PageContext";
import type { FiltersSlice } from "./filtersSlice";
import type { NewColumnSlice } from "./newColumnSlice";

export type TabPage = PageStore &
  FiltersSlice &
  NewColumnSlice & { translate: Translate; setLastPreview: (preview: DataPreview | null) => void };

export function useTabPage<T>(selector: (state: TabPage) => T): T {
  return usePage(selector as (state: PageStore) => T);
}
