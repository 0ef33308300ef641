import { said } from "../../../../lib/notes";
import {
  choiceAfterDelete,
  renameCommit,
  sortByFileName,
  type SavedListItem,
  type SavedSetEntry,
  type SavedSetKind,
} from "../../../../lib/savedSets";
import type { Direction, ReportHow, TabName } from "../chromeSlice";
import { toastMarked, toastSpacedMark, type Action, type ActionDeps, type PageStoreApi, type Step } from "./action";

// A listing request: the entries of the reply, or null after telling what went wrong.
async function fetchListing(store: PageStoreApi, { client }: ActionDeps, kind: SavedSetKind, how: ReportHow) {
  const outcome = await (kind === "filter" ? client.filterSetList() : client.groupSetList());
  return store.getState().report(outcome, how) && outcome.kind === "ok" ? outcome.reply.files : null;
}

// Lists the filter-set folder; yields its entries in the folder's order.
export const listFilterSets: Action<[], SavedSetEntry[] | null> = (store, deps) => async () => {
  const files = await fetchListing(store, deps, "filter", { toast: "message", mark: "tight" });
  store.getState().showListing("filter", files);
  return files;
};

// Lists the group-set folder; yields its entries by file name.
export const listGroupSets: Action<[], SavedSetEntry[] | null> = (store, deps) => async () => {
  const files = await fetchListing(store, deps, "group", { toast: "asSent", mark: "spaced" });
  if (!files) return null;
  store.getState().showListing("group", files);
  return sortByFileName(files);
};

const listOfKind = (store: PageStoreApi, deps: ActionDeps, kind: SavedSetKind) =>
  kind === "filter" ? listFilterSets(store, deps)() : listGroupSets(store, deps)();

// The Saved tab's button: back to Filters when it is shown, else the tab with both folders listed
// afresh.
export const toggleSavedTab: Step<[]> = (store, deps) => () => {
  if (store.getState().activeTab === "saved") {
    store.getState().showTab("filters", "back");
    return;
  }
  store.getState().showTab("saved", "forward");
  void (async () => {
    const filters = await listFilterSets(store, deps)();
    const groups = await listGroupSets(store, deps)();
    // The user's choice stays while its set is listed; else the first filter set as the folder
    // lists them, else the first group set.
    const { chosenSet } = store.getState();
    if ([...(filters ?? []), ...(groups ?? [])].some((entry) => entry.name === chosenSet)) return;
    const first = filters?.[0]?.name ?? groups?.[0]?.name;
    if (first !== undefined) store.getState().setChosenSet(first);
  })();
};

// Opens a tab, sliding in from `direction` (by default back to Filters, forward to the others).
export const openTab: Step<[tab: TabName, direction?: Direction]> = (store, deps) => (tab, direction) => {
  if (tab === store.getState().activeTab) return;
  if (tab === "saved") {
    toggleSavedTab(store, deps)();
    return;
  }
  store.getState().showTab(tab, direction ?? (tab === "filters" ? "back" : "forward"));
};

// Ends the inline rename: the new name is sent unless it is empty or unchanged.
export const commitRename: Action<[], void> = (store, { client }) => async () => {
  if (store.getState().renameSending) return;
  const { rename } = store.getState();
  const step = renameCommit(rename);
  if (step.action === "none") {
    store.getState().setRename(step.next);
    return;
  }
  if (step.action === "cancel") {
    store.getState().cancelRename();
    return;
  }
  const target = rename.target!;
  store.getState().setRenameSending(true);
  const outcome = await client.renameSet(step.request).finally(() => store.getState().setRenameSending(false));
  const page = store.getState();
  if (!page.report(outcome, { toast: "asSent", mark: "spaced", rejectedToStatus: true }) || outcome.kind !== "ok") return;
  toastSpacedMark(store, outcome.reply.message);
  page.setRenamed(target.path, outcome.reply.file_path || target.path);
  page.cancelRename();
  await listOfKind(store, { client }, target.kind);
};

export const deleteSavedSet: Action<[item: SavedListItem], void> = (store, deps) => async ({ kind, entry }) => {
  const { client } = deps;
  const outcome = await (kind === "filter" ? client.deleteFilterSet(entry.name) : client.deleteGroupSet(entry.name));
  const page = store.getState();
  if (!page.report(outcome, { toast: "message", mark: kind === "group" ? "tight" : undefined }) || outcome.kind !== "ok") return;
  toastMarked(store, said("message", outcome.reply.message));
  page.setDeleted(entry.name);
  await listOfKind(store, deps, kind);
  const { chosenSet, filterSets, groupSets } = store.getState();
  if (chosenSet === entry.name) page.setChosenSet(choiceAfterDelete(kind, filterSets, groupSets));
};
