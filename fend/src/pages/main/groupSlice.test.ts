import { describe, expect, it } from "vitest";
import { createStore } from "zustand/vanilla";
import type { Outcome, Reply } from "../../lib/backend";
import { lookup } from "../../i18n";
import { createGroupSlice, type GroupHost, type GroupSlice } from "./groupSlice";

// The Group tab's operations over a page that answers every request with `answer`.
function groupPage(answer: (request: Record<string, unknown>) => Outcome, host: Partial<GroupHost> = {}) {
  const sent: Record<string, unknown>[] = [];
  const shown: { stats: unknown[] | null; columns: string[] | undefined }[] = [];
  const store = createStore<GroupHost & GroupSlice & { statusText: string; toastText: string; mark: string }>()(
    (set, get, api) => ({
      masterPath: "/d/sales.csv",
      activeSheet: "",
      newColumnRecords: [],
      statusText: "",
      toastText: "",
      mark: "",
      request: async (body) => {
        sent.push(JSON.parse(JSON.stringify(body)));
        return answer(body);
      },
      setStatus: (text) => set({ statusText: text }),
      showToast: (text) => set({ toastText: text }),
      repeatMark: () => {
        const mark = get().mark;
        set({ mark: mark === "" ? "!" : "" });
        return mark;
      },
      messageText: (section, message) => lookup("en", `${section}.${message}`),
      showResult: (stats, preview) => shown.push({ stats, columns: preview?.columns }),
      ...host,
      ...createGroupSlice(set, get, api),
    }),
  );
  return { store, sent, shown };
}

const ok = (reply: Reply): Outcome => ({ kind: "ok", reply: { status: "ok", ...reply } });
const failed = (message: string): Outcome => ({ kind: "failed", message, reply: { status: "500", message } });

describe("applying the builder", () => {
  it("shows the result, the status and a toast that differs when repeated", async () => {
    const { store, sent, shown } = groupPage(() =>
      ok({ stats: [3, 2], data_preview: { columns: ["Region", "Price Sum"], rows: [] } }),
    );
    store.getState().setGroupInputs({ groupByChoice: "Region" });
    store.getState().addGroupBy();
    await store.getState().applyGroupSettings();
    expect(sent).toEqual([
      { apply_sql_builder: true, group_by: ["Region"], result_cols: [], conditions: [], having: [], order_by: [] },
    ]);
    expect(shown).toEqual([{ stats: [3, 2], columns: ["Region", "Price Sum"] }]);
    expect(store.getState().statusText).toBe("Grouping applied");
    expect(store.getState().toastText).toBe("Grouping applied ");
    await store.getState().applyGroupSettings();
    expect(store.getState().toastText).toBe("Grouping applied !");
  });

  it("shows a back-end failure as sent and keeps the preview", async () => {
    const { store, shown } = groupPage(() => failed("Result column not found: Price"));
    await store.getState().applyGroupSettings();
    expect(store.getState().statusText).toBe("Result column not found: Price");
    expect(store.getState().toastText).toBe("Result column not found: Price ");
    expect(shown).toEqual([]);
  });

  it("sends nothing without a loaded file", async () => {
    const { store, sent } = groupPage(() => ok({}), { masterPath: null });
    await store.getState().applyGroupSettings();
    await store.getState().saveGroupSettings();
    expect(sent).toEqual([]);
    // The second of the two equal toasts carries the mark, so it shows again.
    expect(store.getState().toastText).toBe("Please select a file to continue!");
  });
});

describe("saving the builder", () => {
  it("names the written file, empties the name and leaves save mode", async () => {
    const { store, sent } = groupPage(() => ok({ file_path: "/home/u/Sorvel/groups/my_group_1.json" }), {
      activeSheet: "Q1",
      newColumnRecords: [{ column: "Flag", value: "1" }],
    });
    store.getState().setGroupInputs({ saveMode: true });
    await store.getState().saveGroupSettings();
    expect(sent[0]).toEqual({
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
    expect(store.getState().statusText).toBe("Group settings saved as my_group_1.json");
    expect(store.getState().toastText).toBe("Group settings saved as my_group_1.json ");
    expect(store.getState().group).toMatchObject({ saveMode: false, setName: "" });
  });

  it("keeps save mode and the name when the save fails", async () => {
    const { store } = groupPage(() => failed("Error: Permission denied"));
    store.getState().setGroupInputs({ saveMode: true, setName: "q1" });
    await store.getState().saveGroupSettings();
    expect(store.getState().statusText).toBe("Error: Permission denied");
    expect(store.getState().group).toMatchObject({ saveMode: true, setName: "q1" });
  });
});

it("tells the user when a group-by column is added twice", () => {
  const { store } = groupPage(() => ok({}));
  store.getState().setGroupInputs({ groupByChoice: "Region" });
  store.getState().addGroupBy();
  store.getState().addGroupBy();
  expect(store.getState().group.groupBy).toEqual(["Region"]);
  expect(store.getState().toastText).toBe("Column already in group by list");
});
