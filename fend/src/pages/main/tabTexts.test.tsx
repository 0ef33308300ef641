import { act, cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { TranslationProvider, useTranslation } from "../../i18n";
import { usePopulateColumnsStore } from "../../stores/PopulateColumnsStore";
import { useSelectedColumnsStore } from "../../stores/SelectedColumnsStore";
import { englishIn } from "../../test/englishTexts";
import { installMockPageApi, removeMockPageApi } from "../../test/mockPageApi";
import { FiltersTab } from "./filters/FiltersTab";
import { GroupTab } from "./group/GroupTab";
import { PageContext } from "./shared/PageContext";
import { createPageStore, type PageStore } from "./shared/pageStore";
import { initialGroupState } from "../../lib/groupRules";
import type { StoreApi } from "zustand";

afterEach(() => {
  cleanup();
  removeMockPageApi();
  useSelectedColumnsStore.setState({ selectedCols: [] });
  usePopulateColumnsStore.setState({ availableColumns: [], selected_popcols: [] });
});

// English texts of the two tabs and the new-column panel that must not show in another language.
// Operator names, their tooltips, the operator group labels and the SQL words (AND, OR, HAVING)
// read the same in every language and are not listed.
const kEnglish = [
  "Filters", "Reset", "Column", "Sort", "Filter", "Add", "Apply", "Save filters", "Edit", "Delete",
  "Convert to Numeric", "Convert to Text", "Filter column", "Filter operator", "Filter value",
  "Data type", "Unique", "Null", "None", "ASC", "DSC", "Filter Name", "Filter set name",
  "Saving File Preview", "Sheet", "NEW COLUMNS", "Selected columns", "If", "then", "else",
  "New column name", "Populate from", "EXISTING COLUMNS", "New column value", "Enter the value",
  "Separator", "Custom separator", "Select existing columns", "Generate value if",
  "New column operator", "New column operator value", "IF TRUE", "IF FALSE", "If true", "If false",
  "value", "From Columns", "Available Columns", "Select Columns", "Add Column",
  "Conditions", "Condition join", "Condition column", "Condition operator", "Condition value",
  "Group by", "Group by column", "No columns added for grouping", "Pivot column", "Result",
  "Aggregation", "Result column", "Result name", "Sum", "Count", "Having", "Having column",
  "Having operator", "Having value", "Order by", "Order column", "Order direction", "Value",
  "Text to contain", "Comma-separated", "No value needed", "Save", "Group", "Groupset Name:",
  "Groupset name", "Optional | Default: my_group", "Save group set", "Pivot", "No group by columns",
  "No pivot columns", "No conditions", "No result columns", "No having rules", "No order by rules",
  "No new columns", "From columns", "N/A", "as",
];

// The tooltips of the builder's operators stay English.
const englishInTabs = (root: HTMLElement) => englishIn(root, kEnglish, (element) => !element.closest(".group-op"));

function Tabs({ store }: { store: StoreApi<PageStore> }) {
  const { locale } = useTranslation();
  return (
    <div data-locale={locale}>
      <PageContext.Provider value={store}>
        <FiltersTab />
        <GroupTab />
      </PageContext.Provider>
    </div>
  );
}

const records = [
  { column: "flag", value: "None", filter_terms: { from_col: "qty", filter_name: "is in", filter_value: "1", true_value: "y", false_value: "n" } },
  { column: "pair", value: "None", filter_terms: { from_col: "from_columns", populate_cols: ["qty", "region"], col_seperator: "-" } },
  { column: "odd", value: "" },
];

// The states that between them show every part of the two tabs.
const states: [string, Partial<PageStore>, string[]][] = [
  [
    "the filter controls and list, the conditional new column and the full builder",
    {
      filterItems: [{ id: "1", column: "qty", name: "is in", value: "1", sort: "ASC" }],
      newColumnPanelShown: true,
      newColumnSource: "qty",
      group: {
        ...initialGroupState(),
        conditions: [
          { id: "c1", column: "qty", op: "LIKE", value: "x", join: "AND" },
          { id: "c2", column: "qty", op: "IN", value: "1", join: "OR" },
        ],
        groupBy: ["region"],
        pivotColumns: ["qty"],
        resultCols: [{ id: "r", agg: "Count", column: "qty", name: "n" }],
        having: [{ id: "h", column: "n", op: ">", value: "1" }],
        orderBy: [{ id: "o", column: "n", direction: "DESC" }],
        conditionOp: "IN",
        havingOp: "IS EMPTY",
      },
    },
    [],
  ],
  [
    "both save views with a sheet and new columns, and the joined new column",
    {
      filterSaveMode: true,
      activeSheet: "S1",
      newColumnRecords: records,
      newColumnPanelShown: true,
      newColumnSource: "from_columns",
      group: { ...initialGroupState(), saveMode: true },
    },
    ["qty"],
  ],
  ["the empty save view of the builder and the constant new column", {
    newColumnPanelShown: true,
    newColumnSource: "None",
    group: { ...initialGroupState(), saveMode: true },
  }, ["qty"]],
];

describe("the Filters and Group tabs in Korean and Japanese", () => {
  it.each(["ko", "ja"].flatMap((language) => states.map((state) => [language, ...state] as const)))(
    "%s: %s show no English text",
    async (language, _name, state, popcols) => {
      const api = installMockPageApi(() => ({
        status: "ok",
        info: { dtype: "float64", unique_count: 3, null_count: 0, col_filters: ["is in", "math", "delete duplicates"] },
      }));
      api.store.set("settings", { language });
      const store = createPageStore();
      store.setState({ masterPath: "/d/in.csv", columns: ["qty", "region"], ...state });
      useSelectedColumnsStore.setState({ selectedCols: ["qty", "region"] });
      usePopulateColumnsStore.setState({ selected_popcols: popcols });
      const view = render(
        <TranslationProvider>
          <Tabs store={store} />
        </TranslationProvider>,
      );
      await waitFor(() => expect(view.container.querySelector(`[data-locale="${language}"]`)).not.toBeNull());
      // The column information arrives, which shows the type line and the conversion buttons.
      if (!state.filterSaveMode) await waitFor(() => expect(view.container.querySelector(".convert-button")).not.toBeNull());
      await act(async () => {});
      expect(englishInTabs(view.container)).toEqual([]);
    },
  );

  // The check itself: in English the same states show the listed texts.
  it("finds the English texts in English", async () => {
    installMockPageApi(() => ({ status: "ok", info: { dtype: "object", unique_count: 1, null_count: 0, col_filters: [] } }));
    const store = createPageStore();
    store.setState({ masterPath: "/d/in.csv", columns: ["qty"], ...states[1][1] });
    useSelectedColumnsStore.setState({ selectedCols: ["qty"] });
    const view = render(
      <TranslationProvider>
        <Tabs store={store} />
      </TranslationProvider>,
    );
    await act(async () => {});
    expect(englishInTabs(view.container)).toEqual(
      expect.arrayContaining(["Sheet", "If", "then", "else", "Groupset Name:", "No conditions", "From columns", "N/A", "Separator"]),
    );
  });
});
