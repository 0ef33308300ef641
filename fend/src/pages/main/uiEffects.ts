import { useEffect } from "react";
import { useStore, type StoreApi } from "zustand";
import { centerWindow, platformName, setWindowSize } from "../../platform";
import type { UiSettings } from "../../settings/uiSettings";
import type { PageActions } from "./shared/actions/pageActions";
import type { PageStore } from "./shared/pageStore";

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
export const kQuickOpenHeight = 560;

// The height of the quick-mode strip on this platform.
export function quickHeight(platform: string): number {
  if (platform === "windows") return 186;
  if (platform === "macos") return 210;
  return 152;
}

// Shrinks the window to the quick-mode strip and centres it; a failure is not reported. The strip
// is too short for the whole top of the working area here (the menu bar takes part of it), so
// once the window has its new size the working area scrolls just far enough to show the Saved
// tab's quick row, the one control the strip is for.
export async function fitQuickWindow(height?: number): Promise<void> {
  try {
    await setWindowSize(kQuickWidth, height ?? quickHeight(platformName()));
    await centerWindow();
  } catch {
    // The window keeps its size.
  }
  if (height === undefined) revealQuickRowAfterResize();
}

function revealQuickRow() {
  document.querySelector(".quick-row")?.scrollIntoView({ block: "nearest" });
}

// The resize lands when the window system applies it, which may be after the calls above resolve.
function revealQuickRowAfterResize() {
  if (typeof window === "undefined") return;
  requestAnimationFrame(revealQuickRow);
  const onResize = () => requestAnimationFrame(revealQuickRow);
  window.addEventListener("resize", onResize, { once: true });
  setTimeout(() => window.removeEventListener("resize", onResize), 2000);
}

// Quick mode. When it turns on (by the switch or by the settings read at start), the Saved tab
// opens and the window becomes the strip. While it is on and the Saved tab is shown, every change
// of the open entries, of the tab or of the mode fits the strip again: taller while an entry is
// open. Turning it off leaves the window and the tab as they are.
export function useQuickMode(store: StoreApi<PageStore>, actions: Pick<PageActions, "toggleSavedTab">, quickMode: boolean) {
  const activeTab = useStore(store, (s) => s.activeTab);
  const expandedSets = useStore(store, (s) => s.expandedSets);
  useEffect(() => {
    if (!quickMode) return;
    if (store.getState().activeTab !== "saved") actions.toggleSavedTab();
    void fitQuickWindow();
  }, [quickMode, store, actions]);
  useEffect(() => {
    if (quickMode && activeTab === "saved") {
      void fitQuickWindow(expandedSets.length > 0 ? kQuickOpenHeight : undefined);
    }
  }, [quickMode, activeTab, expandedSets]);
}
