import type { Translate } from "../i18n";
import { backendMessageText } from "./backend";

// A text of the status line or the toast as the page keeps it: parts that are drawn in the page's
// language only when shown, so that the state holds keys and values, never translated text.
// - a plain string is shown as it is (a file name, a message shown as the back end sent it);
// - { key, values } is the dictionary text of `key`, with each "{name}" replaced by its value;
// - { message, section } is a back-end message, shown by its dictionary entry under `section`
//   when there is one (backendMessageText).
export type NotePart =
  | string
  | { key: string; values?: Readonly<Record<string, string | number>> }
  | { message: string; section: "message" | "info" };
export type Note = readonly NotePart[];

export const kNoNote: Note = [];

// The dictionary text of `key` (with `values` put in), as a part of a note.
export function keyed(key: string, values?: Readonly<Record<string, string | number>>): NotePart {
  return values ? { key, values } : { key };
}

// A back-end message, as a part of a note.
export function said(section: "message" | "info", message: string): NotePart {
  return { message, section };
}

export function noteText(note: Note, t: Translate): string {
  return note
    .map((part) => {
      if (typeof part === "string") return part;
      if ("message" in part) return backendMessageText(t, part.section, part.message);
      let text = t(part.key);
      for (const [name, value] of Object.entries(part.values ?? {})) text = text.replace(`{${name}}`, String(value));
      return text;
    })
    .join("");
}
