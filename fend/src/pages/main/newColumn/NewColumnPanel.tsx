import { DndContext, type DragEndEvent } from "@dnd-kit/core";
import { SortableContext, horizontalListSortingStrategy } from "@dnd-kit/sortable";
import { useEffect, useLayoutEffect, useMemo, useRef } from "react";
import { AppInput } from "../../../components/AppInput";
import { SortableChip } from "../../../components/SortableChip";
import { droppedOrder, silentAnnouncements, sortCollision, useSortSensors } from "../../../components/sortable";
import { useTranslation } from "../../../i18n";
import { kFromColumns } from "../../../lib/newColumns";
import { kNoColumnOperators, newColumnValuePlaceholder } from "../../../lib/operators";
import { usePopulateColumnsStore } from "../../../stores/PopulateColumnsStore";
import { ChipWindow, useScrollView } from "../shared/ChipWindow";
import { ColumnInfoLine } from "../shared/ColumnInfoLine";
import { ColumnPicker } from "../shared/ColumnPicker";
import { OperatorSelect } from "../shared/OperatorSelect";
import { usePage, usePageActions } from "../shared/PageContext";
import { useLongColumnList } from "../shared/TableColumnSelect";
import { useColumnNames } from "../shared/useColumnNames";
import "./NewColumnPanel.css";

// Adds one computed column: a constant, the texts of chosen columns joined, or a value decided
// per row by an operator on a source column.
export function NewColumnPanel() {
  const { t } = useTranslation();
  const page = usePage((s) => ({
    columns: s.columns,
    name: s.newColumnName,
    source: s.newColumnSource,
    singleValue: s.newColumnSingleValue,
    info: s.sourceInfo,
    operators: s.sourceOperatorList,
    operator: s.newColumnOperator,
    operatorValue: s.newColumnOperatorValue,
    placeholder: s.newColumnPlaceholder,
    trueValue: s.newColumnTrueValue,
    falseValue: s.newColumnFalseValue,
    separator: s.newColumnSeparator,
    setField: s.setNewColumnField,
    chooseSource: s.chooseNewColumnSource,
    chooseOperator: s.chooseNewColumnOperator,
  }));
  const actions = usePageActions();
  const { selected_popcols: chosen, togglePopColumn, setSelectedPopCols } = usePopulateColumnsStore();
  const sensors = useSortSensors();
  const onDragEnd = (event: DragEndEvent) => setSelectedPopCols((list) => droppedOrder(list, (name) => name, event));

  const { source } = page;
  const { loadSourceInfo } = actions;
  useEffect(() => {
    void loadSourceInfo(source);
  }, [source, loadSourceInfo]);

  const long = useLongColumnList();
  const joined = page.source === kFromColumns;
  const constant = page.source === "None" || page.source === "";
  return (
    <div className="new-column-panel" data-testid="new-column-panel">
      <label className="new-column-panel__band">
        <span className="new-column-panel__band-label">{t("labels.newColumnName")}</span>
        <AppInput
          className="new-column-panel__name"
          ariaLabel={t("labels.newColumnName")}
          value={page.name}
          placeholder={t("labels.newColumnName")}
          onChange={(event) => page.setField("newColumnName", event.target.value)}
        />
      </label>
      <div className="new-column-panel__row">
        <span className="new-column-panel__label">{t("newColumn.populateFrom")}</span>
        {long ? (
          <ColumnPicker
            className="new-column-panel__source"
            label={t("newColumn.populateFrom")}
            value={page.source === "" ? "None" : page.source}
            onChange={page.chooseSource}
            leading={[
              { value: "None", label: t("options.none") },
              { value: kFromColumns, label: t("options.existingColumns") },
            ]}
          />
        ) : (
          <select
            className="select new-column-panel__source"
            aria-label={t("newColumn.populateFrom")}
            value={page.source === "" ? "None" : page.source}
            onChange={(event) => page.chooseSource(event.target.value)}
          >
            <option value="None">{t("options.none")}</option>
            <option value={kFromColumns}>{t("options.existingColumns")}</option>
            {page.columns.map((name) => (
              <option key={name} value={name}>
                {name}
              </option>
            ))}
          </select>
        )}
        {constant && (
          <AppInput
            className="new-column-panel__grow"
            ariaLabel={t("newColumnPanel.valueInput")}
            value={page.singleValue}
            placeholder={t("placeholders.enterValue")}
            onChange={(event) => page.setField("newColumnSingleValue", event.target.value)}
          />
        )}
        {!constant && !joined && page.info && <ColumnInfoLine info={page.info} />}
        {joined && (
          <>
            <AppInput
              className="new-column-panel__separator"
              ariaLabel={t("newColumnPanel.separatorInput")}
              title={t("placeholders.customSeparator")}
              value={page.separator}
              placeholder={t("options.none")}
              onChange={(event) => page.setField("newColumnSeparator", event.target.value)}
            />
            <span className="new-column-panel__hint">{t("info.selectExistingColumns")}</span>
          </>
        )}
      </div>
      {!constant && !joined && (
        <>
          <div className="new-column-panel__row">
            <span className="new-column-panel__label">{t("newColumn.generateValueIf")}</span>
            <OperatorSelect
              className="new-column-panel__operator"
              operators={page.operators}
              excluded={kNoColumnOperators}
              value={page.operator}
              noneText={` ${t("options.none")} `}
              ariaLabel={t("newColumnPanel.operatorChoice")}
              onChange={page.chooseOperator}
            />
            <AppInput
              className="new-column-panel__grow"
              ariaLabel={t("newColumnPanel.operatorValueInput")}
              value={page.operatorValue}
              placeholder={page.placeholder === null ? "" : newColumnValuePlaceholder(page.placeholder, t)}
              onChange={(event) => page.setField("newColumnOperatorValue", event.target.value)}
            />
          </div>
          <div className="new-column-panel__row">
            <span className="new-column-panel__label">{t("newColumn.ifTrue")}</span>
            <AppInput
              className="new-column-panel__grow"
              ariaLabel={t("newColumnPanel.trueInput")}
              value={page.trueValue}
              placeholder={t("placeholders.value")}
              onChange={(event) => page.setField("newColumnTrueValue", event.target.value)}
            />
            <span className="new-column-panel__label new-column-panel__label--inline">{t("newColumn.ifFalse")}</span>
            <AppInput
              className="new-column-panel__grow"
              ariaLabel={t("newColumnPanel.falseInput")}
              value={page.falseValue}
              placeholder={t("placeholders.value")}
              onChange={(event) => page.setField("newColumnFalseValue", event.target.value)}
            />
          </div>
        </>
      )}
      {joined && (
        <>
          <div className="new-column-panel__chips-box">
            <span className="new-column-panel__label">{t("labels.fromColumns")}</span>
            <div className="new-column-panel__chips" data-testid="from-columns">
              <DndContext
                sensors={sensors}
                collisionDetection={sortCollision}
                onDragEnd={onDragEnd}
                accessibility={silentAnnouncements}
              >
                <SortableContext items={chosen} strategy={horizontalListSortingStrategy}>
                  {chosen.map((name) => (
                    <SortableChip key={name} name={name} className="chip--selected" onClick={() => togglePopColumn(name)} />
                  ))}
                </SortableContext>
              </DndContext>
            </div>
          </div>
          <div className="new-column-panel__chips-box">
            <span className="new-column-panel__label">{t("labels.availableColumns")}</span>
            <AvailableColumns chosen={chosen} onToggle={togglePopColumn} />
          </div>
        </>
      )}
    </div>
  );
}

// The columns a joined column can be made from, as chips; a click adds one or takes it out. A long
// list draws only the lines of chips in view.
function AvailableColumns({ chosen, onToggle }: { chosen: readonly string[]; onToggle: (name: string) => void }) {
  const long = useLongColumnList();
  const names = useColumnNames("");
  const picked = useMemo(() => new Set(chosen), [chosen]);
  const box = useRef<HTMLDivElement | null>(null);
  const { view, follow } = useScrollView(box, 84);
  useLayoutEffect(follow, [follow, names.count]);
  const chip = (name: string, index: number) => (
    <span key={index} className={picked.has(name) ? "chip chip--selected" : "chip"} title={name} onClick={() => onToggle(name)}>
      {name === "" ? "-" : name}
    </span>
  );
  const count = names.count ?? 0;
  return (
    <div className="new-column-panel__chips" data-testid="available-columns" ref={box} onScroll={follow}>
      {long ? (
        <ChipWindow count={count} nameAt={names.nameAt} want={names.want} chip={chip} scrollTop={view.top} viewHeight={view.height} padding={0} />
      ) : (
        Array.from({ length: count }, (_, index) => {
          const name = names.nameAt(index);
          return name === undefined ? null : chip(name, index);
        })
      )}
    </div>
  );
}
