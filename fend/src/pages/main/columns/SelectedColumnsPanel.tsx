import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { DndContext, type DragEndEvent } from "@dnd-kit/core";
import { SortableContext, rectSortingStrategy } from "@dnd-kit/sortable";
import { AppButton } from "../../../components/AppButton";
import { SortableChip } from "../../../components/SortableChip";
import { ResetIcon } from "../../../components/icons";
import { droppedOrder, silentAnnouncements, sortCollision, useSortSensors } from "../../../components/sortable";
import { useTranslation } from "../../../i18n";
import { useSelectedColumnsStore } from "../../../stores/SelectedColumnsStore";
import { ChipWindow, kWindowedFrom, useScrollView } from "../shared/ChipWindow";
import { usePage, usePageActions, usePageStore } from "../shared/PageContext";

// The top panel of the Filters tab: the header row, "All columns", Reset, and the selection as
// chips that can be dragged into a new order (a click removes one).
export function SelectedColumnsPanel() {
  const { t } = useTranslation();
  const page = usePage((s) => ({
    headerRow: s.headerRow,
  }));
  const actions = usePageActions();
  const { selectedCols, setSelectedCols, toggleColumn, selectAllCols } = useSelectedColumnsStore();
  const sensors = useSortSensors();
  const chips = useRef<HTMLDivElement | null>(null);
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
          <HeaderRowInput value={page.headerRow} onChange={actions.changeHeaderRow} label={t("labels.headerRow")} />
        </label>
        <div className="flex gap-2">
          <AppButton className="btn-plain" onClick={() => void actions.allColumnNames().then((names) => names && selectAllCols(names))}>
            {t("buttons.allColumns")}
          </AppButton>
          <AppButton className="btn-plain" onClick={actions.resetSelectionPanel} ariaLabel={t("buttons.reset")}>
            <ResetIcon size={13} />
            <span>{t("buttons.reset")}</span>
          </AppButton>
        </div>
      </div>
      <div className="section-label selected-panel__label">{t("labels.selectedColumns")}</div>
      <div className="selected-panel__chips" data-testid="selected-columns" ref={chips}>
        {selectedCols.length > kWindowedFrom ? (
          <LongSelection names={selectedCols} onToggle={toggleColumn} scroller={chips} />
        ) : (
          <DndContext sensors={sensors} collisionDetection={sortCollision} onDragEnd={onDragEnd} accessibility={silentAnnouncements}>
            <SortableContext items={selectedCols} strategy={rectSortingStrategy}>
              {selectedCols.map((name) => (
                <SortableChip key={name} name={name} className="chip--selected" onClick={() => toggleColumn(name)} />
              ))}
            </SortableContext>
          </DndContext>
        )}
      </div>
    </div>
  );
}

// The header-row number input. It shows what the user types while that is not a number yet ("-",
// "1e"); a number the page refuses ("-1", a row past the last) gives way at once to the header row
// in force, and the status line says why. Away from the field it shows the header row in force.
function HeaderRowInput({ value, onChange, label }: { value: number; onChange: (text: string) => boolean; label: string }) {
  const store = usePageStore();
  const [text, setText] = useState(String(value));
  const focused = useRef(false);
  useEffect(() => {
    if (!focused.current) setText(String(value));
  }, [value]);
  return (
    <input
      type="number"
      className="input header-row__input"
      min={0}
      aria-label={label}
      value={text}
      onFocus={() => {
        focused.current = true;
      }}
      onBlur={() => {
        focused.current = false;
        setText(String(value));
      }}
      onChange={(event) => {
        const typed = event.target.value;
        // A number input reads "-", "e" or letters as an empty value, and a key it refuses may
        // still have deleted the selected text: neither is a cleared field.
        const refusedKey = typed === "" && (event.nativeEvent as InputEvent).inputType?.startsWith("insert");
        if (event.target.validity.badInput || refusedKey) {
          setText(typed);
          return;
        }
        setText(onChange(typed) ? typed : String(store.getState().headerRow));
      }}
    />
  );
}

// A selection too long to draw whole: only the lines of chips in view of the panel's scroller,
// a click still taking a column out. Such a selection is ordered by the column list, not by drag.
function LongSelection({ names, onToggle, scroller }: { names: readonly string[]; onToggle: (name: string) => void; scroller: RefObject<HTMLDivElement | null> }) {
  const { view, follow } = useScrollView(scroller, 106);
  useLayoutEffect(follow, [follow, names]);
  useEffect(() => {
    const element = scroller.current;
    element?.addEventListener("scroll", follow);
    return () => element?.removeEventListener("scroll", follow);
  }, [scroller, follow]);
  return (
    <ChipWindow
      count={names.length}
      nameAt={(index) => names[index]}
      chip={(name, index) => (
        <span key={index} className="chip chip--selected" title={name} onClick={() => onToggle(name)}>
          {name === "" ? "-" : name}
        </span>
      )}
      scrollTop={view.top}
      viewHeight={view.height}
      padding={6}
    />
  );
}
