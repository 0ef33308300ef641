import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installMockPageApi, removeMockPageApi, type MockPageApi } from "../../../test/mockPageApi";
import { usePopulateColumnsStore } from "../../../stores/PopulateColumnsStore";
import { useSelectedColumnsStore } from "../../../stores/SelectedColumnsStore";
import { actionsOf, fakeBackend, newPage, preview, type Request, shown } from "../shared/testPage";

let api: MockPageApi;

const info = (dtype: string, filters: string[]) => ({
  status: "ok",
  info: { dtype, unique_count: 3, null_count: 0, col_filters: filters },
});

// A loaded page with `selected` chosen and applied.
async function loadedPage(overrides: Record<string, (request: Request) => unknown> = {}, selected = ["a", "b"]) {
  api = installMockPageApi(
    fakeBackend({
      column_info_curr: () => info("object", ["is in", "char extract"]),
      column_info_orig: () => info("int64", ["is in", "math", "replace"]),
      ...overrides,
    }),
  );
  const page = newPage();
  await actionsOf(page).loadMasterFile("/d/in.csv");
  useSelectedColumnsStore.setState({ selectedCols: selected });
  await actionsOf(page).applySelection(selected);
  return page;
}

const lastRequest = (key: string) => api.backendRequests().filter((request) => key in request).at(-1);

beforeEach(() => {
  useSelectedColumnsStore.setState({ selectedCols: [] });
  usePopulateColumnsStore.setState({ availableColumns: [], selected_popcols: [] });
});

afterEach(() => removeMockPageApi());

describe("the filter list", () => {
  it("adds rows, refuses a duplicate with alternating marks and normalises char extract", async () => {
    const page = await loadedPage();
    const s = () => page.getState();
    s().chooseFilterColumn("b");
    s().chooseFilterOperator("char extract");
    s().setFilterValue("처음 : 4");
    actionsOf(page).addFilterItem();
    expect(s().filterItems.map(({ column, name, value, sort }) => [column, name, value, sort])).toEqual([
      ["b", "char extract", "first:4", "None"],
    ]);
    expect(s()).toMatchObject({ filterOperator: "None", filterSort: "None", filterValue: "", filterColumn: "b" });

    s().chooseFilterOperator("char extract");
    s().setFilterValue("first:4");
    actionsOf(page).addFilterItem();
    const first = shown(page).toastText;
    s().chooseFilterOperator("char extract");
    s().setFilterValue("FIRST: 4");
    actionsOf(page).addFilterItem();
    expect([first, shown(page).toastText]).toEqual(["Filter already exists for this column", "Filter already exists for this column!"]);
    expect(s().filterItems).toHaveLength(1);
  });

  it.each([
    ["first:-1", "Character extract format invalid. Use first : 5 | last : 3"],
    ["", "Enter a value"],
  ])("refuses the char extract value %j", async (value, text) => {
    const page = await loadedPage();
    page.getState().chooseFilterOperator("char extract");
    page.getState().setFilterValue(value);
    actionsOf(page).addFilterItem();
    expect(shown(page)).toMatchObject({ filterItems: [], statusText: text });
    expect(shown(page).toastText.startsWith(text)).toBe(true);
  });

  it("asks for a column or an operator before adding", async () => {
    const page = await loadedPage({}, []);
    page.getState().setFilterSort("ASC");
    actionsOf(page).addFilterItem();
    expect(shown(page)).toMatchObject({ filterItems: [], statusText: "Please select a column to filter" });

    page.getState().followFilterColumn("a");
    page.getState().setFilterSort("None");
    actionsOf(page).addFilterItem();
    expect(shown(page).toastText).toBe("Please select a filter");

    // A sort-only row before any operator was chosen stores an empty name.
    page.getState().setFilterSort("DSC");
    actionsOf(page).addFilterItem();
    expect(page.getState().filterItems.map((item) => item.name)).toEqual([""]);
  });

  it("edits a row back into the inputs and removes rows", async () => {
    const page = await loadedPage();
    const s = () => page.getState();
    for (const value of ["x", "y"]) {
      s().chooseFilterOperator("is in");
      s().setFilterValue(value);
      actionsOf(page).addFilterItem();
    }
    const [x, y] = s().filterItems;
    s().editFilterItem({ ...x, sort: "" });
    expect(s()).toMatchObject({ filterOperator: "is in", filterValue: "x", filterSort: "None", filterItems: [y] });
    s().removeFilterItem(y.id);
    expect(s().filterItems).toEqual([]);
  });

  it("applies the list and refreshes the column's information, or keeps everything on a failure", async () => {
    let reply: unknown = { status: "ok", stats: [4, 2], data_preview: preview(["a", "b"], 4) };
    const page = await loadedPage({ apply_filter_set: () => reply });
    const s = () => page.getState();
    await actionsOf(page).applyFilterList([]);
    expect(shown(page).statusText).toBe("No filters to apply");
    expect(lastRequest("apply_filter_set")).toBeUndefined();

    s().chooseFilterOperator("is in");
    s().setFilterValue("1");
    actionsOf(page).addFilterItem();
    await actionsOf(page).applyFilterList(s().filterItems);
    expect(lastRequest("apply_filter_set")).toEqual({ apply_filter_set: s().filterItems });
    expect(shown(page)).toMatchObject({ statusText: "Filters applied", stats: [4, 2], filterInfo: { dtype: "object" } });

    reply = { status: "500", message: "Bad filter" };
    await actionsOf(page).applyFilterList(s().filterItems);
    expect(shown(page)).toMatchObject({ statusText: "Bad filter", stats: [4, 2] });
    expect(s().filterItems).toHaveLength(1);
  });

  it("converts the filter column and shows a refusal in the status line", async () => {
    let reply: unknown = { status: "ok", info: { dtype: "float64", col_filters: ["math"] } };
    const page = await loadedPage({ convert_col_type: () => reply });
    await actionsOf(page).convertFilterColumn("numeric");
    expect(lastRequest("convert_col_type")).toEqual({ convert_col_type: "a", target_type: "numeric" });
    expect(page.getState()).toMatchObject({ filterInfo: { dtype: "float64" }, operatorList: ["math"] });
    reply = { status: "400", message: "Cannot convert" };
    await actionsOf(page).convertFilterColumn("text");
    expect(shown(page).statusText).toBe("Cannot convert");
  });

  it("saves the set with the sheet and the named new columns, then leaves save mode", async () => {
    const page = await loadedPage({
      save_filter_set: () => ({ status: "ok", message: "Filters are saved: q_1.json", file_path: "C:\\d\\filters\\q_1.json" }),
    });
    const s = () => page.getState();
    page.setState({
      activeSheet: "S2",
      newColumnRecords: [{ column: "N", value: "1" }, { column: "  ", value: "2" }],
    });
    s().setFilterSaveMode(true);
    s().setFilterSetName("q");
    await actionsOf(page).saveFilterList();
    expect(lastRequest("save_filter_set")).toEqual({
      save_filter_set: [],
      file_name: "q",
      newcolumns_set: [{ column: "N", value: "1" }],
      sheet_name: "S2",
    });
    expect(shown(page)).toMatchObject({
      toastText: "Filters are saved :  q_1.json",
      statusText: "Saved as q_1.json",
      filterSaveMode: false,
      filterSetName: "",
    });
  });

  it("refuses to save with nothing selected and no new columns", async () => {
    const page = await loadedPage({}, []);
    await actionsOf(page).saveFilterList();
    expect(shown(page).toastText).toBe("Select columns or Add new column ");
    expect(lastRequest("save_filter_set")).toBeUndefined();
  });

  it("keeps the rows of the columns a selection keeps", async () => {
    const page = await loadedPage();
    const s = () => page.getState();
    for (const column of ["a", "b"]) {
      s().chooseFilterColumn(column);
      s().setFilterSort("ASC");
      actionsOf(page).addFilterItem();
    }
    useSelectedColumnsStore.setState({ selectedCols: ["b"] });
    await actionsOf(page).applySelection(["b"]);
    expect(s().filterItems.map((item) => item.column)).toEqual(["b"]);
    expect(s().filterColumn).toBe("b");
  });
});

describe("adding a new column", () => {
  const added = (request: Request) => ({
    status: "ok",
    all_cols: ["a", "b", "c", String(request.adding_new_column_one)],
    new_col: request.adding_new_column_one,
  });

  interface Refused {
    masterless?: boolean;
    name?: string;
    source?: string;
    operator?: string;
    value?: string;
    yes?: string;
    no?: string;
  }
  it.each<[Refused, string]>([
    [{ masterless: true }, "Please select a file to continue"],
    [{ name: "  " }, "Enter new column name"],
    [{ name: "b" }, "Column with that name already exists. Select another name"],
    [{ name: "n", value: "None" }, "Enter the value for new column "],
    [{ name: "n", source: "a", operator: "is in", value: "1" }, "Enter true/false values for the filter "],
    [{ name: "n", source: "a", operator: "char extract", value: "mid:2" }, "Character extract format invalid. Use first : 5 | last : 3 "],
    [{ name: "n", source: "a", operator: "delete empty cells", yes: "y", no: "n" }, "Enter filter terms"],
  ])("refuses %j with %j and sends nothing", async (input, toast) => {
    const page = await loadedPage({ adding_new_column_one: added });
    const s = () => page.getState();
    if (input.masterless) page.setState({ masterPath: null });
    s().setNewColumnField("newColumnName", input.name ?? "");
    if (input.source) s().chooseNewColumnSource(input.source);
    if (input.operator) s().chooseNewColumnOperator(input.operator);
    const valueField = input.source ? "newColumnOperatorValue" : "newColumnSingleValue";
    if (input.value !== undefined) s().setNewColumnField(valueField, input.value);
    s().setNewColumnField("newColumnTrueValue", input.yes ?? "");
    s().setNewColumnField("newColumnFalseValue", input.no ?? "");
    await actionsOf(page).addNewColumn();
    expect(shown(page).toastText).toBe(toast);
    expect(lastRequest("adding_new_column_one")).toBeUndefined();
  });

  it("adds a joined column, records it and applies the selection ending with it", async () => {
    const page = await loadedPage({ adding_new_column_one: added });
    const s = () => page.getState();
    s().setNewColumnPanelShown(true);
    s().setNewColumnField("newColumnName", "Full");
    s().chooseNewColumnSource("from_columns");
    s().setNewColumnField("newColumnSeparator", " ");
    usePopulateColumnsStore.setState({ selected_popcols: ["b", "a"] });
    await actionsOf(page).addNewColumn();
    expect(lastRequest("adding_new_column_one")).toEqual({
      adding_new_column_one: "Full",
      new_column_value: "",
      filter_terms: {
        from_col: "from_columns", filter_name: "", filter_value: "", true_value: "", false_value: "",
        populate_cols: ["b", "a"], col_seperator: " ",
      },
    });
    expect(s().newColumnRecords).toEqual([
      {
        column: "Full",
        value: "None",
        filter_terms: {
          from_col: "from_columns", filter_name: "", filter_value: "", true_value: "", false_value: "",
          populate_cols: ["b", "a"], col_seperator: " ",
        },
      },
    ]);
    expect(lastRequest("selected_columns")).toEqual({ selected_columns: ["a", "b", "Full"] });
    expect(useSelectedColumnsStore.getState().selectedCols).toEqual(["a", "b", "Full"]);
    expect(shown(page)).toMatchObject({ newColumnPanelShown: false, columns: ["a", "b", "c", "Full"], statusText: "Applied 3 columns" });
  });

  it("adds a conditional column with the operator's own value", async () => {
    const page = await loadedPage({ adding_new_column_one: added });
    const s = () => page.getState();
    s().setNewColumnField("newColumnName", "Q");
    s().chooseNewColumnSource("a");
    await actionsOf(page).loadSourceInfo("a");
    expect(s().sourceOperatorList).toEqual(["is in", "math", "replace"]);
    s().chooseNewColumnOperator("is in");
    expect(s().newColumnPlaceholder).toBe("is in");
    s().setNewColumnField("newColumnOperatorValue", "1, 2, 3");
    s().setNewColumnField("newColumnTrueValue", "Q1");
    s().setNewColumnField("newColumnFalseValue", "Other");
    await actionsOf(page).addNewColumn();
    expect(lastRequest("adding_new_column_one")).toMatchObject({
      filter_terms: { from_col: "a", filter_name: "is in", filter_value: "1, 2, 3", true_value: "Q1", false_value: "Other" },
    });
    expect(s().newColumnRecords).toEqual([
      {
        column: "Q",
        value: "None",
        filter_terms: { from_col: "a", filter_name: "is in", filter_value: "1, 2, 3", true_value: "Q1", false_value: "Other" },
      },
    ]);
    expect(shown(page).toastText).toMatch(/^Added new column: Q !?$/);
  });

  it("records nothing and keeps the selection when the operator made no column", async () => {
    const page = await loadedPage({
      adding_new_column_one: (request) => ({ status: "ok", all_cols: ["a", "b", "c"], new_col: request.adding_new_column_one }),
    });
    const s = () => page.getState();
    s().setNewColumnPanelShown(true);
    s().setNewColumnField("newColumnName", "D");
    s().chooseNewColumnSource("a");
    s().chooseNewColumnOperator("math");
    s().setNewColumnField("newColumnOperatorValue", "*2");
    await actionsOf(page).addNewColumn();
    expect(shown(page)).toMatchObject({
      newColumnRecords: [],
      newColumnPanelShown: true,
      statusText: "No column was added: this operator does not make a column",
    });
    expect(useSelectedColumnsStore.getState().selectedCols).toEqual(["a", "b"]);
    expect(api.backendRequests().filter((request) => "selected_columns" in request)).toHaveLength(1);
  });

  it("shows the back end's refusal and keeps the panel", async () => {
    const page = await loadedPage({ adding_new_column_one: () => ({ status: "500", message: "filter_terms missing" }) });
    const s = () => page.getState();
    s().setNewColumnPanelShown(true);
    s().setNewColumnField("newColumnName", "K");
    s().setNewColumnField("newColumnSingleValue", "7");
    await actionsOf(page).addNewColumn();
    expect(shown(page)).toMatchObject({ toastText: "filter_terms missing", newColumnPanelShown: true, newColumnRecords: [] });
  });

  it("resets the panel's inputs and records but keeps it shown", async () => {
    const page = await loadedPage();
    const s = () => page.getState();
    page.setState({ newColumnPanelShown: true, newColumnName: "x", newColumnRecords: [{ column: "x", value: "1" }] });
    usePopulateColumnsStore.setState({ selected_popcols: ["a"] });
    actionsOf(page).resetNewColumnPanel();
    expect(s()).toMatchObject({ newColumnPanelShown: true, newColumnName: "", newColumnRecords: [], newColumnSource: "None" });
    expect(usePopulateColumnsStore.getState().selected_popcols).toEqual([]);
  });
});

describe("the messages of the tabs in Korean", () => {
  it("shows the save, the refused and the added new column, and the grouping in the page's language", async () => {
    const page = await loadedPage({
      save_filter_set: () => ({ status: "ok", message: "Filters are saved: q_1.json", file_path: "/d/filters/q_1.json" }),
      adding_new_column_one: (request) => ({ status: "ok", all_cols: ["a", "b", "c", "Q"], new_col: request.adding_new_column_one }),
      apply_sql_builder: () => ({ status: "ok", stats: [1, 1], data_preview: preview(["a"], 1) }),
      save_group_set: () => ({ status: "ok", file_path: "/d/groups/g.json" }),
    });
    const s = () => page.getState();
    await actionsOf(page).saveFilterList();
    expect(shown(page, "ko").statusText).toBe("저장된 파일: q_1.json");

    s().setNewColumnField("newColumnName", "Q");
    s().chooseNewColumnSource("a");
    s().chooseNewColumnOperator("delete empty cells");
    s().setNewColumnField("newColumnTrueValue", "y");
    s().setNewColumnField("newColumnFalseValue", "n");
    await actionsOf(page).addNewColumn();
    expect([shown(page, "ko").toastText, shown(page, "ko").statusText]).toEqual(["필터 조건을 입력하세요", " 필터 조건을 입력하세요"]);
    s().chooseNewColumnOperator("math");
    s().setNewColumnField("newColumnOperatorValue", "*2");
    await actionsOf(page).addNewColumn();
    expect(shown(page, "ko").toastText).toMatch(/^새 열 추가됨: Q !?$/);

    s().setGroupInputs({ groupByChoice: "a" });
    actionsOf(page).addGroupBy();
    await actionsOf(page).applyQuery();
    expect(shown(page, "ko").statusText).toBe("그룹화가 적용되었습니다");
    await actionsOf(page).saveGroupSettings();
    expect(shown(page, "ko").statusText).toBe("그룹 설정 저장됨: g.json");
  });
});
