import { describe, expect, it } from "vitest";
import { kNoPageApi } from "../platform";
import { createBackendClient } from "./backend";

// A client whose back end answers every request with `reply` (a text as it is, anything else as
// JSON) and records the request texts.
function clientAnswering(reply: unknown) {
  const sent: unknown[] = [];
  const client = createBackendClient(async (fdata) => {
    sent.push(JSON.parse(fdata));
    return typeof reply === "string" ? reply : JSON.stringify(reply);
  });
  return { client, sent };
}

describe("what became of a request", () => {
  it.each<[string, unknown, string]>([
    ["an empty text", "", "empty"],
    ["no text at all", 7, "empty"],
    ["a text that is no JSON", "{ oops", "unreadable"],
    ["a reply cut short", '{"status": "ok", "message": "Master file re', "unreadable"],
    ["JSON that is no object", "[1, 2]", "unreadable"],
    ["JSON null", "null", "unreadable"],
    ["status 500", { status: "500", message: "No master file loaded" }, "failed"],
    ["any other status", { status: "ok" }, "ok"],
  ])("%s", async (_, reply, kind) => {
    const transport = async () => (typeof reply === "string" || typeof reply === "number" ? reply : JSON.stringify(reply));
    const outcome = await createBackendClient(transport).resetMaster();
    expect(outcome.kind).toBe(kind);
    if (outcome.kind === "failed") expect(outcome.message).toBe("No master file loaded");
  });

  it.each<[string, Error, string]>([
    ["an invoke that fails once sent, as a reply the transport cannot carry", new SyntaxError("Unexpected end of JSON input"), "unreadable"],
    ["a page without the page API, where nothing is sent", new Error(kNoPageApi), "rejected"],
  ])("%s", async (_, error, kind) => {
    const outcome = await createBackendClient(async () => {
      throw error;
    }).resetMaster();
    expect(outcome).toMatchObject({ kind, error });
  });

  // A reply that lacks what its request exists for cannot be shown: the page must not take it as
  // a success with nothing in it.
  it.each<[string, (client: ReturnType<typeof createBackendClient>) => Promise<{ kind: string }>, unknown, unknown]>([
    ["a load", (client) => client.masterFile("/d/a.csv"), { status: "ok", stats: [1, 1] }, { status: "ok", columns: [] }],
    ["a header row", (client) => client.headerRow(1), { status: "ok", columns: "a" }, { status: "ok", columns: ["a"] }],
    ["a save", (client) => client.saveCurrentFile("/d/a.csv", "b.csv"), { status: "ok", saved_path: 3 }, { status: "ok", saved_path: "" }],
    ["a quick save", (client) => client.quickApplySave("/s/f.json", "b.csv", "/d/a.csv"), { status: "ok" }, { status: "ok", saved_path: "/d/b.csv" }],
    ["a preview slice", (client) => client.previewSlice("head", 5), { status: "ok", data_preview: { columns: ["a"] } }, { status: "ok", data_preview: { columns: ["a"], rows: [] } }],
    ["column names", (client) => client.columnNames(0, 5), { status: "ok", total: 3 }, { status: "ok", names: [] }],
  ])("%s without what it is answered with is unreadable", async (_, request, lacking, whole) => {
    expect((await request(clientAnswering(lacking).client)).kind).toBe("unreadable");
    expect((await request(clientAnswering(whole).client)).kind).toBe("ok");
    expect((await request(clientAnswering({ status: "500", message: "No master file loaded" }).client)).kind).toBe("failed");
  });

  it("leaves out keys without a value", async () => {
    const { client, sent } = clientAnswering({ status: "ok" });
    await client.masterFile("/d/a.csv");
    await client.masterFile("/d/b.xlsx", "S2");
    expect(sent).toEqual([{ master_file: "/d/a.csv" }, { master_file: "/d/b.xlsx", sheet_name: "S2" }]);
  });
});

// Fields of another shape than expected read as their empty value, so that the page never meets
// a value of the wrong kind.
describe("reading replies", () => {
  it("reads a load reply, with fields of the wrong kind as empty", async () => {
    const { client } = clientAnswering({
      status: "ok",
      columns: ["a", 1],
      stats: [3, 2],
      data_preview: { columns: ["a"], rows: [{ a: 1 }, { a: [1] }] },
      sheet_names: "Sheet1",
      active_sheet: 3,
    });
    const outcome = await client.masterFile("/d/a.csv");
    expect(outcome).toMatchObject({
      kind: "ok",
      reply: {
        columns: ["a", "1"],
        stats: [3, 2],
        data_preview: { columns: ["a"], rows: [{ a: 1 }, { a: null }] },
        sheet_names: null,
        active_sheet: "",
      },
    });
  });

  it.each<[string, unknown]>([
    ["missing", undefined],
    ["without rows", { columns: ["a"] }],
    ["a list", [1]],
  ])("a preview %s is none", async (_, preview) => {
    const { client } = clientAnswering({ status: "ok", stats: "x", data_preview: preview });
    expect(await client.applyFilterSet([])).toMatchObject({ kind: "ok", reply: { stats: null, data_preview: null } });
  });

  it("keeps listed sets that carry a path and reads a missing time as 0", async () => {
    const { client } = clientAnswering({
      status: "ok",
      files: [
        { name: "/f/a.json", created_at: 5, data: { sel_cols: [] } },
        { name: "/f/b.json", data: { error: "bad" } },
        { created_at: 1 },
        null,
        "x",
      ],
    });
    expect(await client.filterSetList()).toMatchObject({
      kind: "ok",
      reply: {
        files: [
          { name: "/f/a.json", created_at: 5, data: { sel_cols: [] } },
          { name: "/f/b.json", created_at: 0, data: { error: "bad" } },
        ],
      },
    });
    expect(await clientAnswering({ status: "ok" }).client.groupSetList()).toMatchObject({ reply: { files: [] } });
  });

  it("reads a column's information and a new column's columns", async () => {
    const info = await clientAnswering({ status: "ok", info: { dtype: "int64", unique_count: 3, col_filters: ["is in", 2] } }).client.columnInfo("a", true);
    expect(info).toMatchObject({ kind: "ok", reply: { info: { dtype: "int64", unique_count: 3, col_filters: ["is in", "2"] } } });
    const added = await clientAnswering({ status: "ok", new_col: "q" }).client.addNewColumn({ adding_new_column_one: "q" });
    expect(added).toMatchObject({ kind: "ok", reply: { all_cols: null, new_col: "q" } });
  });
});
