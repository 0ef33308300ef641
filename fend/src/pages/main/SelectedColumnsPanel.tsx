import { DndContext, type DragEndEvent } from "@dnd-kit/core";
import { SortableContext, rectSortingStrategy } from "@dnd-kit/sortable";
import { AppButton } from "../../components/AppButton";
import { AppInput } from "../../components/AppInput";
import { SortableChip } from "../../components/SortableChip";
import { ResetIcon } from "../../components/icons";
import { droppedOrder, silentAnnouncements, sortCollision, useSortSensors } from "../../components/sortable";
import { useTranslation } from "../../i18n";
import { useSelectedColumnsStore } from "../../stores/SelectedColumnsStore";
import { usePage } from "./PageContext";

// The top panel of the Filters tab: the header row, "All columns", Reset, and the selection as
// chips that can be dragged into a new order (a click removes one).
export function SelectedColumnsPanel() {
  const { t } = useTranslation();
  const page = usePage((s) => ({
    headerRow: s.headerRow,
    columns: s.columns,
    changeHeaderRow: s.changeHeaderRow,
    resetSelectionPanel: s.resetSelectionPanel,
  }));
  const { selectedCols, setSelectedCols, toggleColumn, selectAllCols } = useSelectedColumnsStore();
  const sensors = useSortSensors();
  const onDragEnd = (event: DragEndEvent) => setSelectedCols((list) => droppedOrder(list, (name) => name, event));

  return (
    <div className="panel-box selected-panel">
      <div className="selected-panel__head">
        <label className="header-row">
          <span className="header-row__label">
            {t("labels.header")}
            <br />
            {t("labels.row")}
          </span>
          <AppInput
            type="number"
            className="header-row__input"
            min={0}
            ariaLabel="Header row"
            value={page.headerRow}
            onChange={(event) => page.changeHeaderRow(event.target.value)}
          />
        </label>
        <div className="flex gap-2">
          <AppButton className="btn-plain" onClick={() => selectAllCols(page.columns)}>
            {t("buttons.allColumns")}
          </AppButton>
          <AppButton className="btn-plain" onClick={page.resetSelectionPanel} ariaLabel={t("buttons.reset")}>
            <ResetIcon size={13} />
            <span>{t("buttons.reset")}</span>
          </AppButton>
        </div>
      </div>
      <div className="section-label selected-panel__label">{t("labels.selectedColumns")}</div>
      <div className="selected-panel__chips" data-testid="selected-columns">
        <DndContext sensors={sensors} collisionDetection={sortCollision} onDragEnd={onDragEnd} accessibility={silentAnnouncements}>
          <SortableContext items={selectedCols} strategy={rectSortingStrategy}>
            {selectedCols.map((name) => (
              <SortableChip key={name} name={name} className="chip--selected" onClick={() => toggleColumn(name)} />
            ))}
          </SortableContext>
        </DndContext>
      </div>
    </div>
  );
}
