import { callBackend } from "../platform";
import type { Translate } from "../i18n";

// One reply of the back end: "status" ("ok" or "500"), "message" on failures, then the keys of the
// operation.
export type Reply = { status?: string; message?: string } & Record<string, unknown>;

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

// What became of one request:
// - "empty": the reply was not a non-empty text (the page shows "Empty response");
// - "failed": status "500", with the back end's message;
// - "ok": any other status, with the parsed reply;
// - "rejected": the invoke itself failed or the reply did not parse (a host fault).
export type Outcome =
  | { kind: "empty" }
  | { kind: "failed"; message: string; reply: Reply }
  | { kind: "ok"; reply: Reply }
  | { kind: "rejected"; error: unknown };


// Sends one request object as the `fdata` text of call_backend; keys whose value is undefined are
// left out of the text.
export async function sendRequest(request: Record<string, unknown>): Promise<Outcome> {
  let text: unknown;
  try {
    text = await callBackend(JSON.stringify(request));
  } catch (error) {
    return { kind: "rejected", error };
  }
  if (typeof text !== "string" || text === "") return { kind: "empty" };
  let reply: Reply;
  try {
    const parsed: unknown = JSON.parse(text);
    if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed)) {
      throw new Error(`Unreadable reply: ${text.slice(0, 200)}`);
    }
    reply = parsed as Reply;
  } catch (error) {
    return { kind: "rejected", error };
  }
  if (reply.status === "500") return { kind: "failed", message: String(reply.message ?? ""), reply };
  return { kind: "ok", reply };
}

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

// The preview of a reply, when it has the {"columns", "rows"} form.
export function readPreview(value: unknown): DataPreview | null {
  if (value === null || typeof value !== "object") return null;
  const preview = value as Partial<DataPreview>;
  if (!Array.isArray(preview.rows)) return null;
  return {
    ...preview,
    columns: Array.isArray(preview.columns) ? preview.columns.map(String) : [],
    rows: preview.rows as PreviewRow[],
  };
}

export function readStringList(value: unknown): string[] {
  return Array.isArray(value) ? value.map((item) => String(item)) : [];
}
