import { act, cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { TranslationProvider, useTranslation } from "../../../i18n";
import { kSortOrders, type SavedSetsSortOrder } from "../../../lib/savedSets";
import { englishIn } from "../../../test/englishTexts";
import { installMockPageApi, removeMockPageApi } from "../../../test/mockPageApi";
import { PageContext } from "../shared/PageContext";
import { SavedTab } from "./SavedTab";
import { createPageStore, type PageStore } from "../shared/pageStore";
import type { StoreApi } from "zustand";

afterEach(() => {
  cleanup();
  removeMockPageApi();
});

// English texts of the Saved tab's rows, details and accessible names that must not show in another
// language. Set names, column names and the operators of a group set's conditions are data and stay
// as saved.
const kEnglish = [
  "Group", "SHEET", "HEADER", "NEW COLUMNS", "COLUMNS", "Filters", "Sort", "from columns", "If", "then", "else",
  "No value", "PIVOT", "GROUP BY", "CONDITIONS", "RESULT", "HAVING", "ORDER BY", "No group by columns",
  "No conditions", "No result columns", "No having rules", "No order by rules", "Sum", "Distinct Count", "as",
  "From columns", "N/A", "Rename Filter", "Rename Group", "Edit Filters", "Edit Group", "New set name",
  "Filters Folder", "Group Folder", "File type", "Search", "Search saved sets", "Delete", "Save",
  "Optional: new name", "Group Sets", "Original", "Original order", "Name A → Z", "A-Z", "Name Z → A", "Z-A",
  "Oldest", "Created oldest first", "Newest", "Created newest first", "Filter", "Filter files first",
  "Group files first", "Saved set", "Quick output name", "Quick output type", "Quick save", "Saved sets",
  "Apply Filters / Groups",
];

const filterSet = {
  name: "/d/filters/monthly.json",
  created_at: 2,
  data: {
    header_row: 1,
    sheet_name: "S1",
    sel_cols: ["qty"],
    new_cols: [
      { column: "k", value: "7" },
      { column: "j", value: "None", filter_terms: { from_col: "from_columns", populate_cols: ["a", "b"], col_seperator: "-" } },
      { column: "f", value: "None", filter_terms: { from_col: "qty", filter_name: "is in", filter_value: "1", true_value: "y", false_value: "n" } },
      { column: "z", value: "None" },
    ],
    filter_sets: [{ column: "qty", name: "is in", value: "1", sort: "ASC" }],
  },
};
const groupSet = {
  name: "/d/groups/regions.json",
  created_at: 1,
  data: {
    sheet_name: "S2",
    pivot_columns: ["p"],
    group_by: ["region"],
    conditions: [
      { column: "qty", op: ">", value: "1", join: "AND" },
      { column: "qty", op: "<", value: "9", join: "OR" },
    ],
    result_cols: [
      { agg: "Sum", column: "qty", name: "total" },
      { agg: "Distinct Count", column: "qty", name: "kinds" },
    ],
    having: [{ column: "total", op: ">", value: "3" }],
    order_by: [{ column: "total", direction: "DESC" }],
    new_cols: filterSet.data.new_cols,
  },
};
const emptyGroupSet = { name: "/d/groups/bare.json", created_at: 0, data: {} };

function Saved({ store }: { store: StoreApi<PageStore> }) {
  const { locale } = useTranslation();
  return (
    <div data-locale={locale}>
      <PageContext.Provider value={store}>
        <SavedTab />
      </PageContext.Provider>
    </div>
  );
}

async function renderSaved(language: string, order: SavedSetsSortOrder) {
  const api = installMockPageApi(() => ({ status: "ok" }));
  if (language !== "en") api.store.set("settings", { language });
  const store = createPageStore();
  store.setState({
    filterSets: [filterSet],
    groupSets: [groupSet, emptyGroupSet],
    chosenSet: filterSet.name,
    expandedSets: [filterSet.name, groupSet.name, emptyGroupSet.name],
    savedSortOrder: order,
    // The inline rename input of the filter set; the group sets show their names.
    rename: { target: { path: filterSet.name, kind: "filter" }, text: "monthly", cancelled: false },
  });
  const view = render(
    <TranslationProvider>
      <Saved store={store} />
    </TranslationProvider>,
  );
  await waitFor(() => expect(view.container.querySelector(`[data-locale="${language}"]`)).not.toBeNull());
  await act(async () => {});
  return view;
}

describe("the Saved tab in Korean and Japanese", () => {
  it.each(["ko", "ja"].flatMap((language) => kSortOrders.map(({ key }) => [language, key] as const)))(
    "%s with the order %s shows no English text",
    async (language, order) => {
      const view = await renderSaved(language, order);
      expect(englishIn(view.container, kEnglish)).toEqual([]);
    },
  );

  // The check itself: in English the same rows show the listed texts.
  it("finds the English texts in English", async () => {
    const view = await renderSaved("en", "nameAsc");
    expect(englishIn(view.container, kEnglish)).toEqual(
      expect.arrayContaining([
        "Group", "SHEET", "No value", "No conditions", "Sum", "Distinct Count", "as", "From columns", "N/A",
        "Rename Group", "Edit Group", "Group Folder", "File type", "A-Z", "Name A → Z", "New set name",
        "Saved set", "Quick output name", "Quick output type", "Quick save", "Saved sets",
      ]),
    );
  });
});
