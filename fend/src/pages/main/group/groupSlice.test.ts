import { afterEach, describe, expect, it } from "vitest";
import { installMockPageApi, removeMockPageApi } from "../../../test/mockPageApi";
import { actionsOf, fakeBackend, newPage, preview, type Request, shown } from "../shared/testPage";

// A page with sales.csv loaded whose back end answers the Group tab's requests with `answer`.
async function groupPage(answer: (request: Request) => unknown, masterPath: string | null = "/d/sales.csv") {
  const api = installMockPageApi(fakeBackend({ apply_sql_builder: answer, save_group_set: answer }));
  const store = newPage();
  if (masterPath !== null) await actionsOf(store).loadMasterFile(masterPath);
  const sent = () => api.backendRequests().filter((request) => !("master_file" in request));
  return { store, sent };
}

const ok = (reply: Record<string, unknown>) => () => ({ status: "ok", ...reply });
const failed = (message: string) => () => ({ status: "500", message });

afterEach(() => removeMockPageApi());

describe("applying the builder", () => {
  it("shows the result, the status and a toast that differs when repeated", async () => {
    const { store, sent } = await groupPage(ok({ stats: [3, 2], data_preview: preview(["Region", "Price Sum"], 3) }));
    store.getState().setGroupInputs({ groupByChoice: "Region" });
    actionsOf(store).addGroupBy();
    await actionsOf(store).applyQuery();
    expect(sent()).toEqual([
      { apply_sql_builder: true, group_by: ["Region"], result_cols: [], conditions: [], having: [], order_by: [] },
    ]);
    expect(store.getState().stats).toEqual([3, 2]);
    expect(store.getState().lastPreview?.columns).toEqual(["Region", "Price Sum"]);
    expect(shown(store).statusText).toBe("Grouping applied");
    expect(shown(store).toastText).toBe("Grouping applied ");
    await actionsOf(store).applyQuery();
    expect(shown(store).toastText).toBe("Grouping applied !");
  });

  it("shows a back-end failure as sent and keeps the preview", async () => {
    const { store } = await groupPage(failed("Result column not found: Price"));
    await actionsOf(store).applyQuery();
    expect(shown(store).statusText).toBe("Result column not found: Price");
    expect(shown(store).toastText).toBe("Result column not found: Price ");
    expect(store.getState().lastPreview?.columns).toEqual(["a", "b", "c"]);
  });

  it("sends nothing without a loaded file", async () => {
    const { store, sent } = await groupPage(ok({}), null);
    await actionsOf(store).applyQuery();
    await actionsOf(store).saveGroupSettings();
    expect(sent()).toEqual([]);
    // The second of the two equal toasts carries the mark, so it shows again.
    expect(shown(store).toastText).toBe("Please select a file to continue!");
  });
});

describe("saving the builder", () => {
  it("names the written file, empties the name and leaves save mode", async () => {
    const { store, sent } = await groupPage(ok({ file_path: "/home/u/Sorvel/groups/my_group_1.json" }));
    store.setState({ activeSheet: "Q1", newColumnRecords: [{ column: "Flag", value: "1" }] } as never);
    store.getState().setGroupInputs({ saveMode: true });
    await actionsOf(store).saveGroupSettings();
    expect(sent()[0]).toEqual({
      save_group_set: true,
      file_name: "my_group",
      group_settings: {
        group_by: [],
        result_cols: [],
        conditions: [],
        having: [],
        order_by: [],
        new_cols: [{ column: "Flag", value: "1" }],
        sheet_name: "Q1",
      },
    });
    expect(shown(store).statusText).toBe("Group settings saved as my_group_1.json");
    expect(shown(store).toastText).toBe("Group settings saved as my_group_1.json ");
    expect(store.getState().group).toMatchObject({ saveMode: false, setName: "" });
  });

  it("keeps save mode and the name when the save fails", async () => {
    const { store } = await groupPage(failed("Error: Permission denied"));
    store.getState().setGroupInputs({ saveMode: true, setName: "q1" });
    await actionsOf(store).saveGroupSettings();
    expect(shown(store).statusText).toBe("Error: Permission denied");
    expect(store.getState().group).toMatchObject({ saveMode: true, setName: "q1" });
  });
});

it("tells the user when a group-by column is added twice", async () => {
  const { store } = await groupPage(ok({}));
  store.getState().setGroupInputs({ groupByChoice: "Region" });
  actionsOf(store).addGroupBy();
  actionsOf(store).addGroupBy();
  expect(store.getState().group.groupBy).toEqual(["Region"]);
  expect(shown(store).toastText).toBe("Column already in group by list");
});

it("a page reset empties the builder and its group-by choice; a builder reset keeps the choice", async () => {
  const { store } = await groupPage(ok({}));
  store.getState().setGroupInputs({ groupByChoice: "Region", saveMode: true, setName: "q" });
  actionsOf(store).addGroupBy();
  store.getState().resetGroupInputs();
  expect(store.getState().group).toMatchObject({ groupBy: [], groupByChoice: "Region", saveMode: false, setName: "" });
  actionsOf(store).addGroupBy();
  await actionsOf(store).resetPage();
  expect(store.getState().group).toMatchObject({ groupBy: [], groupByChoice: "None" });
});
