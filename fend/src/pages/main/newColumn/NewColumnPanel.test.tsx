import { cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { TranslationProvider } from "../../../i18n";
import { installMockPageApi, removeMockPageApi } from "../../../test/mockPageApi";
import { NewColumnPanel } from "./NewColumnPanel";
import { PageContext } from "../shared/PageContext";
import { createPageStore } from "../shared/pageStore";
import type { StoreApi } from "zustand";
import type { PageStore } from "../shared/pageStore";

afterEach(() => {
  cleanup();
  removeMockPageApi();
});

// The operator lists the back end gives a text column and a number column.
const kTextList = [
  "is exactly", "not exactly", "only contains", "delete contains", "starts with", "not starts with", "ends with",
  "not ends with", "char extract", "is in", "not in", "replace", "delete duplicates", "delete all if duplicates",
  "delete empty cells", "delete non-empty cells",
];
const kNumberList = [
  "is in", "not in", "replace", "delete duplicates", "delete all if duplicates", "delete empty cells",
  "delete non-empty cells", "= equals", "> greater than", "< less than", ">= greater or equals",
  "<= less than or equals", "!= not equals", "math",
];

function Panel({ store }: { store: StoreApi<PageStore> }) {
  return (
    <PageContext.Provider value={store}>
      <NewColumnPanel />
    </PageContext.Provider>
  );
}

describe("the new-column panel's operator choice", () => {
  // Only operators that make a column are offered: no row-dropping one, no "convert" (which a
  // type override can bring into a list) and no "replace".
  it.each([
    [
      "a text column",
      kTextList,
      ["is exactly", "not exactly", "only contains", "starts with", "not starts with", "ends with", "not ends with",
        "char extract", "is in", "not in"],
    ],
    [
      "a number column",
      [...kNumberList, "convert"],
      ["is in", "not in", "= equals", "> greater than", "< less than", ">= greater or equals",
        "<= less than or equals", "!= not equals", "math"],
    ],
  ])("for %s offers only the operators that make a column", async (_name, list, offered) => {
    installMockPageApi(() => ({ status: "ok", info: { dtype: "object", unique_count: 2, null_count: 0, col_filters: list } }));
    const store = createPageStore();
    store.setState({ masterPath: "/d/in.csv", columns: ["c"], newColumnSource: "c" });
    const view = render(
      <TranslationProvider>
        <Panel store={store} />
      </TranslationProvider>,
    );
    const select = await waitFor(() => {
      const found = view.container.querySelector<HTMLSelectElement>(".new-column-panel__operator");
      expect(found?.querySelector("optgroup")).toBeTruthy();
      return found!;
    });
    const values = [...select.options].map((option) => option.value);
    expect(values[0]).toBe("None");
    expect([...values.slice(1)].sort()).toEqual([...offered].sort());
  });
});
