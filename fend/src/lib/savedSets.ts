import { lastComponent, stemOf } from "./paths";

// The rules of the Saved tab that need no page: names, the seven orders, the search, the inline
// rename and the quick row's output name.

export type SavedSetKind = "filter" | "group";

// One listed set file: its full path, its creation time in seconds (0 when unknown) and its parsed
// content ({"error": text} when the file could not be read).
export interface SavedSetEntry {
  name: string;
  created_at: number;
  data: unknown;
}

export interface SavedListItem {
  kind: SavedSetKind;
  entry: SavedSetEntry;
}

// The name a set is shown by: the last path component without its last extension
// ("C:\sets\filters\q3.v2.json" gives "q3.v2").
export function savedSetName(path: string): string {
  return stemOf(path);
}

const collator = new Intl.Collator();

// A listing ordered by file name (the back end lists in folder order).
export function sortByFileName(entries: readonly SavedSetEntry[]): SavedSetEntry[] {
  return [...entries].sort((a, b) => collator.compare(lastComponent(a.name), lastComponent(b.name)));
}

export type SavedSetsSortOrder =
  | "none"
  | "nameAsc"
  | "nameDesc"
  | "createdAsc"
  | "createdDesc"
  | "filtersFirst"
  | "groupsFirst";

type Compare = (a: SavedListItem, b: SavedListItem) => number;

const byName: Compare = (a, b) => collator.compare(savedSetName(a.entry.name), savedSetName(b.entry.name));
const byCreated: Compare = (a, b) => (a.entry.created_at || 0) - (b.entry.created_at || 0);
const kindRank = (kind: SavedSetKind, first: SavedSetKind) => (kind === first ? 0 : 1);

// The orders in cycling order. The sort button's tooltip label and the short label beside it are
// the dictionary texts savedTab.orders.<key> and savedTab.shortOrders.<key>.
export const kSortOrders: ReadonlyArray<{
  key: SavedSetsSortOrder;
  compare: Compare | null;
}> = [
  { key: "none", compare: null },
  { key: "nameAsc", compare: byName },
  { key: "nameDesc", compare: (a, b) => byName(b, a) },
  { key: "createdAsc", compare: byCreated },
  { key: "createdDesc", compare: (a, b) => byCreated(b, a) },
  { key: "filtersFirst", compare: (a, b) => kindRank(a.kind, "filter") - kindRank(b.kind, "filter") },
  { key: "groupsFirst", compare: (a, b) => kindRank(a.kind, "group") - kindRank(b.kind, "group") },
];

export function sortOrderInfo(order: SavedSetsSortOrder) {
  return kSortOrders.find((info) => info.key === order) ?? kSortOrders[0];
}

// The order the sort button moves to; the last wraps to the first.
export function nextSortOrder(order: SavedSetsSortOrder): SavedSetsSortOrder {
  const at = kSortOrders.findIndex((info) => info.key === order);
  return kSortOrders[(at + 1) % kSortOrders.length].key;
}

// The list the tab shows: the sets whose file name (extension included) holds the search text,
// letter case aside, in the chosen order. Every order is a stable sort of the filter sets followed
// by the group sets, so entries that tie keep that order.
export function visibleSavedSets(
  filterSets: readonly SavedSetEntry[],
  groupSets: readonly SavedSetEntry[],
  search: string,
  order: SavedSetsSortOrder,
): SavedListItem[] {
  const needle = search.toLowerCase();
  const items: SavedListItem[] = [
    ...filterSets.map((entry) => ({ kind: "filter" as const, entry })),
    ...groupSets.map((entry) => ({ kind: "group" as const, entry })),
  ].filter(({ entry }) => entry.name !== "" && lastComponent(entry.name).toLowerCase().includes(needle));
  const { compare } = sortOrderInfo(order);
  return compare ? items.sort(compare) : items;
}

// The inline rename. `cancelled` swallows the one commit that follows a cancel: pressing Escape
// removes the input, and the input's loss of focus must not send the name typed so far.
export interface RenameState {
  target: { path: string; kind: SavedSetKind } | null;
  text: string;
  cancelled: boolean;
}

export const kNoRename: RenameState = { target: null, text: "", cancelled: false };

export function renameStarted(path: string, kind: SavedSetKind): RenameState {
  return { target: { path, kind }, text: savedSetName(path), cancelled: false };
}

export function renameCancelled(): RenameState {
  return { target: null, text: "", cancelled: true };
}

export type RenameCommit =
  // Nothing to do; the state becomes `next`.
  | { action: "none"; next: RenameState }
  // Same or empty name: the rename is cancelled.
  | { action: "cancel" }
  // Send `request`; the input stays until the reply.
  | { action: "send"; request: Record<string, string> };

export function renameCommit(state: RenameState): RenameCommit {
  if (state.cancelled) return { action: "none", next: { ...state, cancelled: false } };
  const { target } = state;
  if (!target) return { action: "none", next: state };
  const name = state.text.trim();
  if (name === "" || name === savedSetName(target.path)) return { action: "cancel" };
  const key = target.kind === "filter" ? "rename_filter_file" : "rename_group_file";
  return { action: "send", request: { [key]: target.path, new_file_name: name } };
}

// The set the quick row shows and runs: the chosen one while it is listed, else the first set the
// box lists (filter sets first), else none.
export function quickSetChoice(
  chosen: string,
  filterSets: readonly SavedSetEntry[],
  groupSets: readonly SavedSetEntry[],
): string {
  if (chosen !== "" && [...filterSets, ...groupSets].some((entry) => entry.name === chosen)) return chosen;
  return filterSets[0]?.name ?? groupSets[0]?.name ?? "";
}

// The set that takes the quick row's choice when the chosen set of `kind` is deleted: the first
// remaining set of that kind as the box lists it, else the first of the other kind.
export function choiceAfterDelete(
  kind: SavedSetKind,
  filterSets: readonly SavedSetEntry[],
  groupSets: readonly SavedSetEntry[],
): string {
  const [same, other] = kind === "filter" ? [filterSets, groupSets] : [groupSets, filterSets];
  return same[0]?.name ?? other[0]?.name ?? "";
}

// A set holding any of the query's keys (whatever its value) is a group set, as the back end
// tells them apart.
const kGroupSetKeys = ["group_by", "result_cols", "conditions", "having", "order_by", "pivot_columns"];
export function isGroupSetData(data: unknown): boolean {
  return data !== null && typeof data === "object" && !Array.isArray(data) && kGroupSetKeys.some((key) => key in data);
}

// A stored header row as the back end reads it: a whole number from 0, else 0.
export function storedHeaderRow(value: unknown): number {
  return typeof value === "number" && Number.isSafeInteger(value) && value >= 0 ? value : 0;
}
