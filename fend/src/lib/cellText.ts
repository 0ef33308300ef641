// The one text the page draws for a cell, a count or a value: numbers exactly as a saved file
// writes them, texts cut where drawing them whole would stall the page.

// A text is drawn with at most this many UTF-16 units, then the cut mark. The back end cuts the
// texts of its replies to at most 10,000 bytes plus the same mark, so a text it cut passes here
// unchanged.
export const kShownTextLimit = 10_000;
export const kCutMark = "…";

// The float text: the shortest digits that read back as the same number, written out
// positionally (never an exponent), "-" before a negative value, negative zero included.
// 1e21 gives 1 and 21 zeros, 1.5e-7 gives 0.00000015, -0 gives -0.
export function numberText(value: number): string {
  if (Object.is(value, -0)) return "-0";
  if (!Number.isFinite(value)) return "";
  const text = String(value); // the shortest round-trip digits, with an exponent at the extremes
  const at = text.indexOf("e");
  if (at < 0) return text;
  const sign = value < 0 ? "-" : "";
  const mantissa = text.slice(sign.length, at); // "1.5" of "-1.5e-7"
  const exponent = Number(text.slice(at + 1));
  const dot = mantissa.indexOf(".");
  const digits = mantissa.replace(".", "");
  const point = (dot < 0 ? mantissa.length : dot) + exponent; // digits before the point
  if (point <= 0) return `${sign}0.${"0".repeat(-point)}${digits}`;
  if (point >= digits.length) return sign + digits + "0".repeat(point - digits.length);
  return `${sign}${digits.slice(0, point)}.${digits.slice(point)}`;
}

// A text cut to `limit` UTF-16 units (never inside a surrogate pair) followed by the cut mark, or
// the text itself when it fits (a mark the back end already added included).
export function shownText(text: string, limit: number = kShownTextLimit): string {
  if (text.length <= limit + kCutMark.length) return text;
  let end = limit;
  const last = text.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end -= 1;
  return text.slice(0, end) + kCutMark;
}

// The text of one cell: texts as they are (cut when very long), numbers as saved files write them,
// booleans as "true"/"false", null (or a missing cell) as nothing, anything else as its JSON text.
export function cellText(value: unknown): string {
  if (value === null || value === undefined) return "";
  if (typeof value === "string") return shownText(value);
  if (typeof value === "number") return numberText(value);
  if (typeof value === "boolean") return String(value);
  return shownText(JSON.stringify(value));
}
