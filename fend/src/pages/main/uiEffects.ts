import { useEffect } from "react";
import type { StoreApi } from "zustand";
import { centerWindow, platformName, setWindowSize } from "../../platform";
import type { UiSettings } from "../../settings/uiSettings";
import type { PageStore, TabName } from "./pageStore";

// The theme the settings ask for at `now`: by the hour when automatic (dark from 20:00 up to
// 06:00), else by the dark-mode flag.
export function themeFor(ui: Pick<UiSettings, "auto_mode" | "dark_mode">, now: Date): "dark" | "light" {
  if (ui.auto_mode) {
    const hour = now.getHours();
    return hour >= 20 || hour < 6 ? "dark" : "light";
  }
  return ui.dark_mode ? "dark" : "light";
}

export const kQuickWidth = 1200;

// The height of the quick-mode strip on this platform.
export function quickHeight(platform: string): number {
  if (platform === "windows") return 186;
  if (platform === "macos") return 210;
  return 152;
}

// Shrinks the window to the quick-mode strip and centres it; a failure is not reported.
export async function fitQuickWindow(height?: number): Promise<void> {
  try {
    await setWindowSize(kQuickWidth, height ?? quickHeight(platformName()));
    await centerWindow();
  } catch {
    // The window keeps its size.
  }
}

// Quick mode: when it turns on, the Saved tab opens and the window becomes the strip; while it is
// on, a change of tab fits the strip again.
export function useQuickMode(store: StoreApi<PageStore>, quickMode: boolean, activeTab: TabName) {
  useEffect(() => {
    if (!quickMode) return;
    if (store.getState().activeTab !== "saved") store.getState().toggleSavedTab();
    void fitQuickWindow();
  }, [quickMode, store]);
  useEffect(() => {
    if (quickMode && activeTab === "saved") void fitQuickWindow();
  }, [activeTab]);
}
