import { useLayoutEffect, useRef, useState } from "react";
import { AppButton } from "../../../components/AppButton";
import { InsertColumnIcon, ReturnIcon, SpinnerIcon } from "../../../components/icons";
import { useTranslation } from "../../../i18n";
import { useSelectedColumnsStore } from "../../../stores/SelectedColumnsStore";
import { FilterSection } from "./FilterSection";
import { NewColumnPanel } from "../newColumn/NewColumnPanel";
import { usePage, usePageActions } from "../shared/PageContext";
import { SelectedColumnsPanel } from "../columns/SelectedColumnsPanel";

// The height of the tab's view in pixels, followed as it changes (undefined before it is known).
// The tab takes it as a length rather than as 100 % of the view: WebKitGTK lays out a change
// inside the view from the view alone (it contains its layout), and there a percentage of the
// view's height resolves to nothing, which collapsed the filter list to its least height.
function useViewHeight(body: React.RefObject<HTMLDivElement | null>) {
  const [height, setHeight] = useState<number | undefined>(undefined);
  useLayoutEffect(() => {
    const view = body.current?.parentElement;
    if (!view || typeof ResizeObserver === "undefined") return;
    const follow = () => setHeight(view.clientHeight > 0 ? view.clientHeight : undefined);
    follow();
    const observer = new ResizeObserver(follow);
    observer.observe(view);
    return () => observer.disconnect();
  }, [body]);
  return height;
}

// The first tab: the selection panel (or the new-column panel) with its button row, then the
// filter section, which takes the height left.
export function FiltersTab() {
  const { t } = useTranslation();
  const body = useRef<HTMLDivElement | null>(null);
  const height = useViewHeight(body);
  const { newColumnPanelShown, setNewColumnPanelShown, adding } = usePage((s) => ({
    adding: s.busy.newColumn === true,
    newColumnPanelShown: s.newColumnPanelShown,
    setNewColumnPanelShown: s.setNewColumnPanelShown,
  }));
  const { applySelection, addNewColumn } = usePageActions();
  return (
    <div className="tab-view__body filters-tab" ref={body} style={height === undefined ? undefined : { height }}>
      {newColumnPanelShown ? (
        <NewColumnPanel />
      ) : (
        <div className="selected-panel-slot">
          <SelectedColumnsPanel />
        </div>
      )}
      {newColumnPanelShown ? (
        <div className="button-row">
          <AppButton className="btn-switch" onClick={() => setNewColumnPanelShown(false)}>
            <ReturnIcon size={14} />
            <span>{t("buttons.selectColumns")}</span>
          </AppButton>
          <AppButton className="btn-apply" onClick={() => void addNewColumn()} disabled={adding}>
            <SpinnerIcon size={14} />
            <span>{t("buttons.addColumn")}</span>
          </AppButton>
        </div>
      ) : (
        <div className="button-row">
          <AppButton className="btn-switch" onClick={() => setNewColumnPanelShown(true)}>
            <InsertColumnIcon size={14} />
            <span>{t("buttons.newColumn")}</span>
          </AppButton>
          <AppButton
            className="btn-apply"
            onClick={() => void applySelection(useSelectedColumnsStore.getState().selectedCols)}
          >
            <SpinnerIcon size={14} />
            <span>{t("buttons.apply")}</span>
          </AppButton>
        </div>
      )}
      <FilterSection />
    </div>
  );
}
