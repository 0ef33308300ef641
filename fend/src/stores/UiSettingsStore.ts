import { create } from "zustand";
import {
  defaultUiSettings,
  kUiKey,
  mergeUiSettings,
  onSettingsWrite,
  openSettingsStore,
  writeSettingsValue,
  type UiSettings,
} from "../settings/uiSettings";

// The user-interface settings of the running application: read from the store file once, written
// back on every change after that read.
export interface UiSettingsStore {
  uiSettings: UiSettings;
  // "idle" until the first read starts; a failed read ends in "failed" and nothing is written later.
  uiLoad: "idle" | "loading" | "loaded" | "failed";
  // Why the last write of the settings file failed (the host's text), until a write succeeds: the
  // settings held then last only until the application closes.
  saveFailure: string | null;
  loadUiSettings: () => Promise<void>;
  setUiSettings: (next: UiSettings) => void;
}

let uiWrites: Promise<void> = Promise.resolve();

// Writes of "ui" run one after another, so an older object never lands over a newer one.
function persistUiSettings(settings: UiSettings) {
  uiWrites = uiWrites.then(async () => {
    try {
      await writeSettingsValue(await openSettingsStore(), kUiKey, settings);
    } catch (error) {
      console.error("Failed to save settings:", error);
    }
  });
}

export const useUiSettingsStore = create<UiSettingsStore>()((set, get) => ({
  uiSettings: { ...defaultUiSettings },
  uiLoad: "idle",
  saveFailure: null,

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

// Every write of the settings file (the language's as well) tells whether it landed.
onSettingsWrite((failure) => useUiSettingsStore.setState({ saveFailure: failure }));

// Back to the state before the first read (a new window's state; used by tests).
export function resetUiSettingsStore() {
  useUiSettingsStore.setState({ uiSettings: { ...defaultUiSettings }, uiLoad: "idle", saveFailure: null });
}
