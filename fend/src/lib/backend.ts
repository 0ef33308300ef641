import { z } from "zod";
import { callBackend, kNoPageApi } from "../platform";
import type { Translate } from "../i18n";

// The back end as the page sees it: one function per request key, each yielding the reply of its
// request, read once here against the reply's shape. A reply field of another shape than expected
// reads as its empty value (no list, no preview), never as an error: the page then shows less, and
// nothing downstream meets a value of the wrong kind.

export type Cell = string | number | boolean | null;
export type PreviewRow = Record<string, Cell>;

export interface DataPreview {
  columns: string[];
  rows: PreviewRow[];
  start?: number;
  total?: number;
  // Only in previews of a result wider than one reply holds: the index of the first of "columns"
  // and the result's column count.
  column_start?: number;
  column_count?: number;
}

export interface ColumnInfo {
  dtype?: string;
  unique_count?: number;
  null_count?: number;
  col_filters?: string[];
}

const names = z
  .array(z.unknown())
  .transform((items) => items.map(String))
  .catch([]);
// A list of names that may be missing: null then.
const someNames = z
  .array(z.unknown())
  .transform((items) => items.map(String))
  .nullable()
  .catch(null);
const text = z.string().catch("");
const cell = z.union([z.string(), z.number(), z.boolean(), z.null()]).catch(null);
const previewRow = z.record(z.string(), cell).catch({});
const count = z.number().optional().catch(undefined);

// A preview in the {"columns", "rows"} form; anything else reads as none.
const preview = z
  .object({
    columns: names,
    rows: z.array(previewRow),
    start: count,
    total: count,
    column_start: count,
    column_count: count,
  })
  .transform((value): DataPreview => {
    const read: DataPreview = { columns: value.columns, rows: value.rows };
    for (const key of ["start", "total", "column_start", "column_count"] as const) {
      if (value[key] !== undefined) read[key] = value[key];
    }
    return read;
  })
  .nullable()
  .catch(null);

const stats = z.array(z.unknown()).nullable().catch(null);

const columnInfo = z
  .object({
    dtype: z.string().optional().catch(undefined),
    unique_count: count,
    null_count: count,
    col_filters: names.optional(),
  })
  .nullable()
  .catch(null);

const savedSetEntry = z.object({ name: z.string(), created_at: z.number().catch(0), data: z.unknown().optional() });
const savedSetEntries = z
  .array(z.unknown())
  .transform((items) => items.flatMap((item) => {
    const entry = savedSetEntry.safeParse(item);
    return entry.success ? [{ name: entry.data.name, created_at: entry.data.created_at, data: entry.data.data }] : [];
  }))
  .catch([]);

// Every reply: "status" ("ok" or "500") and, on failures, "message"; other keys are kept for the
// reply of each request to read.
const baseReply = z.looseObject({ status: z.string().optional().catch(undefined), message: z.unknown().optional() });

const dataReply = baseReply.extend({ stats, data_preview: preview });
// Replies that name the working table's columns name at most the first 1,000; "column_count" then
// says how many there are, and the rest come by `columnNames`.
const loadReply = dataReply.extend({
  columns: names,
  column_count: count,
  sheet_names: someNames,
  active_sheet: text,
});
const headerRowReply = dataReply.extend({ columns: names, column_count: count });
const infoReply = baseReply.extend({ info: columnInfo });
const listingReply = baseReply.extend({ files: savedSetEntries });
const savedReply = baseReply.extend({ saved_path: text });
const fileReply = baseReply.extend({ message: text, file_path: text });
const newColumnReply = baseReply.extend({ all_cols: someNames, column_count: count, new_col: text });
const sliceReply = baseReply.extend({ data_preview: preview });
const namesReply = baseReply.extend({ names, start: count, total: count });

export type Reply = z.infer<typeof baseReply>;
export type DataReply = z.infer<typeof dataReply>;
export type LoadReply = z.infer<typeof loadReply>;
export type NewColumnReply = z.infer<typeof newColumnReply>;
export type NamesReply = z.infer<typeof namesReply>;

// What became of one request:
// - "empty": the reply was not a non-empty text (the page shows "Empty response");
// - "failed": status "500", with the back end's message;
// - "ok": any other status, with the reply read for its request;
// - "unreadable": a reply came but could not be read (no JSON, cut short, no object, or without
//   what its request is answered with): the back end may or may not have done what was asked;
// - "rejected": the request was not sent (there is no page API).
export type Outcome<R = Reply> =
  | { kind: "empty" }
  | { kind: "failed"; message: string; reply: Reply }
  | { kind: "ok"; reply: R }
  | { kind: "unreadable"; error: unknown }
  | { kind: "rejected"; error: unknown };

// Carries one request text to the back end and yields its reply text.
export type Transport = (fdata: string) => Promise<unknown>;

// What a successful reply must hold to be read at all: the fields its request exists for. A reply
// without them (for instance a load without its column list) cannot be shown.
const needsList = (key: string) => z.looseObject({ [key]: z.array(z.unknown()) });
const needsText = (key: string) => z.looseObject({ [key]: z.string() });
const needsPreview = z.looseObject({ data_preview: z.looseObject({ columns: z.array(z.unknown()), rows: z.array(z.unknown()) }) });

// Sends one request object as the `fdata` text of call_backend; keys whose value is undefined are
// left out of the text. The reply is read by `shape`, once `needs` found what it must hold.
async function send<R>(
  transport: Transport,
  request: Record<string, unknown>,
  shape: z.ZodType<R>,
  needs?: z.ZodType,
): Promise<Outcome<R>> {
  let text: unknown;
  try {
    text = await transport(JSON.stringify(request));
  } catch (error) {
    // The back end always answers, so an invoke that fails once sent has lost the answer on its
    // way back (one too large for the transport, say): as with a reply that cannot be read, the
    // page cannot know what the back end did.
    const sent = !(error instanceof Error && error.message === kNoPageApi);
    return sent ? { kind: "unreadable", error } : { kind: "rejected", error };
  }
  if (typeof text !== "string" || text === "") return { kind: "empty" };
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch (error) {
    return { kind: "unreadable", error };
  }
  const base = baseReply.safeParse(parsed);
  const unreadable = () => ({ kind: "unreadable" as const, error: new Error(`Unreadable reply: ${text.slice(0, 200)}`) });
  if (!base.success || Array.isArray(parsed) || parsed === null) return unreadable();
  if (base.data.status === "500") {
    const { message } = base.data;
    return { kind: "failed", message: message === undefined || message === null ? "" : String(message), reply: base.data };
  }
  if (needs && !needs.safeParse(parsed).success) return unreadable();
  return { kind: "ok", reply: shape.parse(parsed) };
}

export type PreviewSliceMode = "head" | "tail" | "window";

// The page's requests. `transport` defaults to the host's call_backend.
export function createBackendClient(transport: Transport = callBackend) {
  const call = <R>(request: Record<string, unknown>, shape: z.ZodType<R>, needs?: z.ZodType) => send(transport, request, shape, needs);
  return {
    masterFile: (path: string, sheet?: string) => call({ master_file: path, sheet_name: sheet }, loadReply, needsList("columns")),
    resetMaster: () => call({ reset_master: true }, baseReply),
    headerRow: (row: number) => call({ header_row: row }, headerRowReply, needsList("columns")),
    selectedColumns: (columns: readonly string[]) => call({ selected_columns: columns }, dataReply),
    columnInfo: (column: string, fromSource: boolean) =>
      call({ [fromSource ? "column_info_orig" : "column_info_curr"]: column }, infoReply),
    convertColumn: (column: string, target: string) => call({ convert_col_type: column, target_type: target }, infoReply),
    applyFilterSet: (items: readonly unknown[]) => call({ apply_filter_set: items }, dataReply),
    saveFilterSet: (request: Record<string, unknown>) => call(request, fileReply),
    saveGroupSet: (request: Record<string, unknown>) => call(request, fileReply),
    filterSetList: () => call({ saved_file_list: "file_list" }, listingReply),
    groupSetList: () => call({ saved_group_list: "file_list" }, listingReply),
    renameSet: (request: Record<string, string>) => call(request, fileReply),
    deleteFilterSet: (path: string) => call({ delete_filter_file: path }, fileReply),
    deleteGroupSet: (path: string) => call({ delete_group_file: path }, fileReply),
    saveCurrentFile: (masterPath: string, name: string) =>
      call({ save_current_file: masterPath, new_file_name: name }, savedReply, needsText("saved_path")),
    quickApplySave: (setPath: string, name: string, dataPath: string) =>
      call({ quick_filter_apply_save: setPath, new_file_name: name, saving_folder: dataPath }, savedReply, needsText("saved_path")),
    addNewColumn: (request: Record<string, unknown>) => call(request, newColumnReply),
    applyQuery: (request: Record<string, unknown>) => call(request, dataReply),
    // `columns` asks for a window of the columns of a wide result ({"column_offset", "column_limit"}).
    previewSlice: (mode: PreviewSliceMode, limit: number, offset?: number, columns: Readonly<Record<string, number>> = {}) =>
      call({ get_preview_slice: true, mode, offset, limit, ...columns }, sliceReply, needsPreview),
    // The working table's column names [offset, offset + limit), of those containing `search`
    // (in any case) when it is given; "total" is how many there are.
    columnNames: (offset: number, limit: number, search?: string) =>
      call({ get_column_names: true, offset, limit, search }, namesReply, needsList("names")),
  };
}

export type BackendClient = ReturnType<typeof createBackendClient>;

// The text shown for a back-end message: its dictionary entry under `section` ("message" or
// "info") when there is one; for a message that names something after ": " ("Sheet not found:
// S1"), the entry of the part before it followed by the rest as sent; else the message as sent.
export function backendMessageText(t: Translate, section: string, message: string): string {
  const entry = (text: string) => {
    const key = `${section}.${text}`;
    const found = t(key);
    return found === key ? null : found;
  };
  const whole = entry(message);
  if (whole !== null) return whole;
  const cut = message.indexOf(": ");
  const head = cut > 0 ? entry(message.slice(0, cut)) : null;
  return head !== null ? head + message.slice(cut) : message;
}
