import type { StateCreator } from "zustand";
import { keyed, type NotePart } from "../../../lib/notes";
import {
  addCondition,
  addGroupBy,
  addHaving,
  addOrderBy,
  addPivot,
  addResult,
  chooseResultAgg,
  chooseResultColumn,
  initialGroupState,
  removeResult,
  resetGroupState,
  saveRequest,
  savedSetFileName,
  type GroupLists,
  type GroupPatch,
  type GroupState,
} from "../../../lib/groupRules";
import type { PageStore } from "../pageStore";

export type GroupListName = "conditions" | "groupBy" | "pivotColumns" | "resultCols" | "having" | "orderBy";

export interface GroupSlice {
  group: GroupState;
  // Sets inputs directly (the selects and text inputs of the builder).
  setGroupInputs: (patch: GroupPatch) => void;
  // Replaces lists wholesale: a drag's new order, or a replayed set.
  setGroupLists: (lists: Partial<GroupLists>) => void;
  chooseResultAgg: (agg: string) => void;
  chooseResultColumn: (column: string) => void;
  addCondition: () => void;
  addGroupBy: () => void;
  addPivot: () => void;
  addResult: () => void;
  addHaving: () => void;
  addOrderBy: () => void;
  removeGroupRow: (list: GroupListName, id: string) => void;
  resetGroupInputs: () => void;
  saveGroupSettings: () => Promise<void>;
}

const newRowId = () => crypto.randomUUID();

// The new-column panel's records ("newColumnRecords"), as they stand; none on a page without them.
export function newColumnRecordsOf(state: PageStore): unknown {
  return "newColumnRecords" in state ? state.newColumnRecords : undefined;
}

export const createGroupSlice: StateCreator<PageStore, [], [], GroupSlice> = (set, get) => {
  const patchGroup = (patch: GroupPatch) => set((state) => ({ group: { ...state.group, ...patch } }));
  const rule = (make: (group: GroupState) => GroupPatch) => () => patchGroup(make(get().group));

  // The toast of a result that may repeat: the text, a space and the repeat mark.
  const toastAgain = (...parts: NotePart[]) => get().showToast(...parts, ` ${get().repeatMark()}`);

  const fileMissing = () => {
    if (get().masterPath !== null) return false;
    get().showToast(keyed("message.selectFile"), get().repeatMark());
    return true;
  };


  return {
    group: initialGroupState(),

    setGroupInputs: patchGroup,
    setGroupLists: patchGroup,
    chooseResultAgg: (agg) => patchGroup(chooseResultAgg(agg, get().group)),
    chooseResultColumn: (column) => patchGroup(chooseResultColumn(column, get().group)),
    addCondition: rule((group) => addCondition(group, newRowId())),
    addGroupBy: () => {
      const { patch, exists } = addGroupBy(get().group);
      if (exists) get().showToast(keyed("message.groupByExists"));
      patchGroup(patch);
    },
    addPivot: rule(addPivot),
    addResult: rule((group) => addResult(group, newRowId())),
    addHaving: rule((group) => addHaving(group, newRowId())),
    addOrderBy: rule((group) => addOrderBy(group, newRowId())),
    removeGroupRow: (list, id) => {
      const { group } = get();
      if (list === "resultCols") {
        patchGroup(removeResult(group, id));
        return;
      }
      if (list === "groupBy" || list === "pivotColumns") {
        patchGroup({ [list]: group[list].filter((name) => name !== id) });
        return;
      }
      patchGroup({ [list]: (group[list] as { id: string }[]).filter((row) => row.id !== id) });
    },
    resetGroupInputs: () => set((state) => ({ group: resetGroupState(state.group) })),

    saveGroupSettings: async () => {
      if (fileMissing()) return;
      const { group, activeSheet } = get();
      const outcome = await get().client.saveGroupSet(saveRequest(group, group.setName, newColumnRecordsOf(get()), activeSheet));
      if (!get().report(outcome, { status: "asSent", toast: "asSent", mark: "spaced" }) || outcome.kind !== "ok") return;
      const text = [keyed("groupTab.savedAs"), ` ${savedSetFileName(outcome.reply.file_path)}`];
      get().setStatus(...text);
      toastAgain(...text);
      patchGroup({ setName: "", saveMode: false });
    },
  };
};
