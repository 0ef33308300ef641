import type { StateCreator } from "zustand";
import type { PageStore } from "../pageStore";

export interface SavedSlice {}

export const createSavedSlice: StateCreator<PageStore, [], [], SavedSlice> = () => ({});
