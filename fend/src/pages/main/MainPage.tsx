import { useEffect, useRef, useState } from "react";
import { useStore } from "zustand";
import { useShallow } from "zustand/react/shallow";
import { Notify } from "../../components/Notify";
import { StatusBar } from "../../components/StatusBar";
import { ViewBoundary } from "../../components/ViewBoundary";
import { useTranslation } from "../../i18n";
import { noteText } from "../../lib/notes";
import { hasPageApi, kDragDropEvent, listen, type DragDropPayload, type Unlisten } from "../../platform";
import { useUiSettingsStore } from "../../stores/UiSettingsStore";
import { AppHeader } from "./AppHeader";
import { ColumnList, ColumnsHead } from "./columns/ColumnList";
import { FiltersTab } from "./filters/FiltersTab";
import { GroupTab } from "./group/GroupTab";
import { PageContext } from "./shared/PageContext";
import { bindPageActions, type PageActions } from "./shared/actions/pageActions";
import { createPageStore } from "./shared/pageStore";
import { PreviewHead, ResultPreview } from "./preview/ResultPreview";
import { SavedTab } from "./saved/SavedTab";
import { SaveRow } from "./preview/SaveRow";
import { TabBar } from "./TabBar";
import { themeFor, useQuickMode } from "./uiEffects";
import "./MainPage.css";

// The dictionary key of each tab's name, for the message of a tab that failed.
const kTabNames = { filters: "labels.filters", group: "labels.group", saved: "labels.saved" } as const;

// The data screen of the route "/". Its state starts afresh on every mount.
export function MainPage() {
  const [store] = useState(createPageStore);
  const { t } = useTranslation();

  useEffect(() => {
    void useUiSettingsStore.getState().loadUiSettings();
    return () => store.getState().dispose();
  }, [store]);

  const [actions] = useState(() => bindPageActions(store));
  useDropSubscription(actions.loadDroppedPaths);

  const state = useStore(
    store,
    useShallow((s) => ({
      activeTab: s.activeTab,
      tabDirection: s.tabDirection,
      status: s.status,
      toast: s.toast,
    })),
  );
  const ui = useUiSettingsStore((s) => s.uiSettings);

  const { dark_mode, auto_mode } = ui;
  useEffect(() => {
    document.documentElement.dataset.theme = themeFor({ dark_mode, auto_mode }, new Date());
  }, [dark_mode, auto_mode]);

  // Filter Page opens the Saved tab whenever it becomes true (also by the settings loaded at start).
  const filterPageWas = useRef(false);
  useEffect(() => {
    if (ui.filter_page && !filterPageWas.current && store.getState().activeTab !== "saved") {
      actions.toggleSavedTab();
    }
    filterPageWas.current = ui.filter_page;
  }, [ui.filter_page, store, actions]);

  useQuickMode(store, actions, ui.quick_mode);

  return (
    <PageContext.Provider value={store}>
      <div className="main-screen">
        <AppHeader />
        <main className="work-area">
          <section className="panel left-side">
            <ViewBoundary view="labels.preview">
              <ColumnsHead />
              <ColumnList />
              <PreviewHead />
              <ResultPreview />
              <SaveRow />
            </ViewBoundary>
          </section>
          <section className="panel right-side">
            <TabBar />
            <div className={`tab-view tab-view--${state.tabDirection}`} key={state.activeTab}>
              <ViewBoundary view={kTabNames[state.activeTab]}>
                {state.activeTab === "filters" && <FiltersTab />}
                {state.activeTab === "group" && <GroupTab />}
                {state.activeTab === "saved" && <SavedTab />}
              </ViewBoundary>
            </div>
          </section>
        </main>
        <StatusBar text={noteText(state.status, t)} />
        <Notify text={noteText(state.toast, t)} />
      </div>
    </PageContext.Provider>
  );
}

// Loads the first path of every file drop while the page is shown.
function useDropSubscription(loadDroppedPaths: PageActions["loadDroppedPaths"]) {
  useEffect(() => {
    if (!hasPageApi()) return;
    let unlisten: Unlisten | undefined;
    let left = false;
    listen(kDragDropEvent, (payload) => {
      const paths = (payload as Partial<DragDropPayload> | null)?.paths;
      if (Array.isArray(paths)) void loadDroppedPaths(paths.map(String));
    })
      .then((stop) => {
        if (left) stop();
        else unlisten = stop;
      })
      .catch((error) => console.error("Failed to listen for file drops:", error));
    return () => {
      left = true;
      unlisten?.();
    };
  }, [loadDroppedPaths]);
}
