import type { GroupHost, GroupSlice } from "./groupSlice";
import { usePage } from "./PageContext";
import type { PageStore } from "./pageStore";

export type GroupPageState = GroupHost & GroupSlice & { columns: string[] };

// The page's state as the Group tab reads it.
export function useGroupPage<T>(selector: (state: GroupPageState) => T): T {
  return usePage(selector as unknown as (state: PageStore) => T);
}
