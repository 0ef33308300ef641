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
  type GroupLists,
  type GroupPatch,
  type GroupState,
} from "../../../lib/groupRules";
import type { SliceCreator } from "../shared/slice";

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
  // Lists the chosen group-by column; false when it was listed already.
  addGroupByChoice: () => boolean;
  addPivot: () => void;
  addResult: () => void;
  addHaving: () => void;
  addOrderBy: () => void;
  removeGroupRow: (list: GroupListName, id: string) => void;
  resetGroupInputs: () => void;
}

const newRowId = () => crypto.randomUUID();

export const createGroupSlice: SliceCreator<GroupSlice> = (set, get) => {
  const patchGroup = (patch: GroupPatch) => set((state) => ({ group: { ...state.group, ...patch } }));
  const rule = (make: (group: GroupState) => GroupPatch) => () => patchGroup(make(get().group));

  return {
    group: initialGroupState(),

    setGroupInputs: patchGroup,
    setGroupLists: patchGroup,
    chooseResultAgg: (agg) => patchGroup(chooseResultAgg(agg, get().group)),
    chooseResultColumn: (column) => patchGroup(chooseResultColumn(column, get().group)),
    addCondition: rule((group) => addCondition(group, newRowId())),
    addGroupByChoice: () => {
      const { patch, exists } = addGroupBy(get().group);
      patchGroup(patch);
      return !exists;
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
  };
};
