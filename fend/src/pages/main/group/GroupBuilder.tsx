import type { ReactNode } from "react";
import { AppButton } from "../../../components/AppButton";
import { useTranslation } from "../../../i18n";
import {
  aggregations,
  conditionText,
  defaultResultName,
  groupedNameChoices,
  pivotChoices,
  resultColumnChoices,
  resultText,
  type Join,
  type SortDirection,
} from "../../../lib/groupRules";
import { ColumnSelect } from "./ColumnSelect";
import { TableColumnSelect } from "../shared/TableColumnSelect";
import { ConditionInputs } from "./ConditionInputs";
import { GroupBlock } from "./GroupBlock";
import { GroupList } from "./GroupList";
import { usePage, usePageActions } from "../shared/PageContext";
import type { GroupListName } from "./groupSlice";

function AddButton({ onClick, label }: { onClick: () => void; label: string }) {
  const { t } = useTranslation();
  return (
    <AppButton className="btn-save group-add" onClick={onClick} ariaLabel={`${t("buttons.add")} ${label}`}>
      {t("buttons.add")} +
    </AppButton>
  );
}

// The blocks of the builder, numbered in the order shown: conditions and group-by always; pivot
// and result once something is grouped; having and order by once there is a result.
export function GroupBuilder() {
  const { t } = useTranslation();
  const page = usePage((s) => ({
    group: s.group,
    columns: s.columns,
    setInputs: s.setGroupInputs,
    setLists: s.setGroupLists,
    chooseResultAgg: s.chooseResultAgg,
    chooseResultColumn: s.chooseResultColumn,
    addCondition: s.addCondition,
    addPivot: s.addPivot,
    addResult: s.addResult,
    addHaving: s.addHaving,
    addOrderBy: s.addOrderBy,
    remove: s.removeGroupRow,
  }));
  const actions = usePageActions();
  const { group, setInputs, setLists, remove } = page;
  const grouped = group.groupBy.length > 0;
  const hasResults = group.resultCols.length > 0;
  const nameChoices = groupedNameChoices(group);
  const byName = (name: string) => name;
  // The lists, each with its rows' text; a drop or a remove writes the list back under its name.
  const rowList = <T extends { id: string }>(
    name: GroupListName,
    items: T[],
    textOf: (row: T) => string,
    connectorOf?: (row: T) => string,
  ) =>
    items.length > 0 && (
      <GroupList
        name={name}
        items={items}
        idOf={(row) => row.id}
        textOf={textOf}
        connectorOf={connectorOf}
        onReorder={(rows) => setLists({ [name]: rows })}
        onRemove={(id) => remove(name, id)}
      />
    );
  const nameList = (name: "groupBy" | "pivotColumns", items: string[]) =>
    items.length > 0 && (
      <GroupList
        name={name}
        items={items}
        idOf={byName}
        textOf={byName}
        onReorder={(rows) => setLists({ [name]: rows })}
        onRemove={(id) => remove(name, id)}
      />
    );
  const blocks: { name: string; label: string; controls: ReactNode; list?: ReactNode }[] = [];

  blocks.push({
    name: "conditions",
    label: t("labels.conditions"),
    controls: (
      <>
        <select
          className="select group-join"
          aria-label={t("groupTab.conditionJoin")}
          value={group.conditionJoin}
          onChange={(event) => setInputs({ conditionJoin: event.target.value as Join })}
        >
          <option value="AND">AND</option>
          <option value="OR">OR</option>
        </select>
        <TableColumnSelect
          label={t("groupTab.conditionColumn")}
          value={group.conditionColumn}
          noneText={t("labels.column")}
          choices={page.columns}
          onChange={(column) => setInputs({ conditionColumn: column })}
        />
        <ConditionInputs
          opLabel={t("groupTab.conditionOperator")}
          valueLabel={t("groupTab.conditionValue")}
          op={group.conditionOp}
          value={group.conditionValue}
          onOp={(op) => setInputs({ conditionOp: op })}
          onValue={(value) => setInputs({ conditionValue: value })}
        />
        <AddButton onClick={page.addCondition} label={t("labels.conditions")} />
      </>
    ),
    list: rowList("conditions", group.conditions, conditionText, (row) => row.join),
  });

  blocks.push({
    name: "groupBy",
    label: t("labels.groupBy"),
    controls: (
      <>
        <TableColumnSelect
          label={t("groupTab.groupByColumn")}
          value={group.groupByChoice}
          noneText={t("options.none")}
          choices={page.columns}
          onChange={(column) => setInputs({ groupByChoice: column })}
        />
        <AddButton onClick={actions.addGroupBy} label={t("labels.groupBy")} />
      </>
    ),
    list: nameList("groupBy", group.groupBy) || <div className="group-empty">{t("labels.noGroupBy")}</div>,
  });

  if (grouped) {
    blocks.push({
      name: "pivot",
      label: t("labels.pivotColumn"),
      controls: (
        <>
          <TableColumnSelect
            label={t("labels.pivotColumn")}
            excluded={[...group.groupBy, ...group.pivotColumns]}
            value={group.pivotChoice}
            noneText={t("options.none")}
            choices={pivotChoices(page.columns, group)}
            onChange={(column) => setInputs({ pivotChoice: column })}
          />
          <AddButton onClick={page.addPivot} label={t("labels.pivotColumn")} />
        </>
      ),
    });
    blocks.push({
      name: "result",
      label: t("labels.groupResultColumns"),
      controls: (
        <>
          <select
            className="select group-agg"
            aria-label={t("groupTab.aggregation")}
            value={group.resultAgg}
            onChange={(event) => page.chooseResultAgg(event.target.value)}
          >
            {aggregations.map((agg) => (
              <option key={agg.value} value={agg.value}>
                {t(agg.key)}
              </option>
            ))}
          </select>
          <TableColumnSelect
            label={t("groupTab.resultColumn")}
            excluded={group.groupBy}
            value={group.resultColumn}
            noneText={t("options.none")}
            choices={resultColumnChoices(page.columns, group)}
            onChange={page.chooseResultColumn}
          />
          <input
            className="input group-name"
            aria-label={t("groupTab.resultName")}
            placeholder={defaultResultName(group.resultColumn, group.resultAgg)}
            value={group.resultName}
            onChange={(event) => setInputs({ resultName: event.target.value })}
          />
          <AddButton onClick={page.addResult} label={t("labels.groupResultColumns")} />
        </>
      ),
    });
  }

  if (hasResults) {
    blocks.push({
      name: "having",
      label: t("labels.having"),
      controls: (
        <>
          <ColumnSelect
            label={t("groupTab.havingColumn")}
            value={group.havingColumn}
            noneText={t("labels.column")}
            choices={nameChoices}
            onChange={(column) => setInputs({ havingColumn: column })}
          />
          <ConditionInputs
            opLabel={t("groupTab.havingOperator")}
            valueLabel={t("groupTab.havingValue")}
            op={group.havingOp}
            value={group.havingValue}
            onOp={(op) => setInputs({ havingOp: op })}
            onValue={(value) => setInputs({ havingValue: value })}
          />
          <AddButton onClick={page.addHaving} label={t("labels.having")} />
        </>
      ),
    });
    blocks.push({
      name: "orderBy",
      label: t("labels.orderBy"),
      controls: (
        <>
          <ColumnSelect
            label={t("groupTab.orderColumn")}
            value={group.orderColumn}
            noneText={t("options.none")}
            choices={nameChoices}
            onChange={(column) => setInputs({ orderColumn: column })}
          />
          <select
            className="select group-direction"
            aria-label={t("groupTab.orderDirection")}
            value={group.orderDirection}
            onChange={(event) => setInputs({ orderDirection: event.target.value as SortDirection })}
          >
            <option value="ASC">{t("options.asc")}</option>
            <option value="DESC">{t("options.dsc")}</option>
          </select>
          <AddButton onClick={page.addOrderBy} label={t("labels.orderBy")} />
        </>
      ),
    });
  }

  const pivotList = nameList("pivotColumns", group.pivotColumns);
  const resultList = rowList("resultCols", group.resultCols, (row) => resultText(row, t));
  const havingList = rowList("having", group.having, (row) => `HAVING ${conditionText(row)}`);
  const orderList = rowList("orderBy", group.orderBy, (row) => `${t("labels.orderBy")} ${row.column} - ${row.direction}`);
  // Lists whose block is hidden stay visible while they hold rows, since they are still sent.
  const listOf: Record<string, ReactNode> = { pivot: pivotList, result: resultList, having: havingList, orderBy: orderList };

  return (
    <div className="group-builder">
      {blocks.map((block, index) => (
        <GroupBlock key={block.name} number={index + 1} name={block.name} label={block.label} controls={block.controls}>
          {block.list ?? listOf[block.name]}
        </GroupBlock>
      ))}
      {!grouped && pivotList}
      {!grouped && resultList}
      {!hasResults && havingList}
      {!hasResults && orderList}
    </div>
  );
}
