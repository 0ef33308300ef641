import type { StateCreator } from "zustand";
import type { PageStore } from "../pageStore";

// The Group tab's inputs.
export interface GroupSlice {
  resetGroupInputs: () => void;
}

export const createGroupSlice: StateCreator<PageStore, [], [], GroupSlice> = () => ({
  resetGroupInputs: () => {},
});
