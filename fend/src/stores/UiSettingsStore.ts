import { create } from "zustand";
import {
  defaultUiSettings,
  kUiKey,
  mergeUiSettings,
  openSettingsStore,
  type UiSettings,
} from "../settings/uiSettings";

// The user-interface settings of the running application: read from the store file once, written
// back on every change after that read.
export interface UiSettingsStore {
  uiSettings: UiSettings;
  // "idle" until the first read starts; a failed read ends in "failed" and nothing is written later.
  uiLoad: "idle" | "loading" | "loaded" | "failed";
  loadUiSettings: () => Promise<void>;
  setUiSettings: (next: UiSettings) => void;
}

let uiWrites: Promise<void> = Promise.resolve();

// Writes of "ui" run one after another, so an older object never lands over a newer one.
function persistUiSettings(settings: UiSettings) {
  uiWrites = uiWrites.then(async () => {
    try {
      const store = await openSettingsStore();
      await store.set(kUiKey, settings);
      await store.save();
    } catch (error) {
      console.error("Failed to save settings:", error);
    }
  });
}

export const useUiSettingsStore = create<UiSettingsStore>()((set, get) => ({
  uiSettings: { ...defaultUiSettings },
  uiLoad: "idle",

  // Reads "ui" the first time only; a stored object overlays the defaults and is written back
  // merged at once.
  loadUiSettings: async () => {
    if (get().uiLoad !== "idle") return;
    set({ uiLoad: "loading" });
    let stored: unknown;
    try {
      const store = await openSettingsStore();
      stored = await store.get(kUiKey);
    } catch (error) {
      console.error("Failed to load settings:", error);
      set({ uiLoad: "failed" });
      return;
    }
    set({ uiLoad: "loaded" });
    if (stored !== undefined && stored !== null) get().setUiSettings(mergeUiSettings(stored));
  },

  setUiSettings: (next) => {
    set({ uiSettings: next });
    if (get().uiLoad === "loaded") persistUiSettings(next);
  },
}));

// Back to the state before the first read (a new window's state; used by tests).
export function resetUiSettingsStore() {
  useUiSettingsStore.setState({ uiSettings: { ...defaultUiSettings }, uiLoad: "idle" });
}
