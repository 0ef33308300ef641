// The value of the "char extract" operator: a keyword naming the side and a count, such as
// "First : 5" (stored as "first:5") or "처음:4" (stored as "first:4").
export type CharExtract =
  | { isValid: true; keyword: string; number: string }
  | { isValid: false; errorKey: string; keyword?: string; number?: string };

const kInvalid = "message.CharacterExtractInvalid";

const kKoreanKeywords: Readonly<Record<string, string>> = {
  시작: "start",
  처음: "first",
  왼쪽: "left",
  끝: "last",
  마지막: "last",
  오른쪽: "right",
};

const kKeywords: ReadonlySet<string> = new Set(["start", "begin", "first", "left", "end", "last", "right"]);

export function parseCharExtract(text: string): CharExtract {
  const trimmed = text.trim();
  if (trimmed === "") return { isValid: false, errorKey: "message.EnterValue" };
  const parts = trimmed.split(":");
  if (parts.length !== 2) return { isValid: false, errorKey: kInvalid };
  const typed = parts[0].trim().toLowerCase();
  const number = parts[1].trim();
  if (typed === "" || number === "") return { isValid: false, errorKey: kInvalid };
  const keyword = kKoreanKeywords[typed] ?? typed;
  if (!kKeywords.has(keyword)) return { isValid: false, errorKey: kInvalid, keyword };
  if (!/^[0-9]+$/.test(number)) return { isValid: false, errorKey: kInvalid, keyword, number };
  return { isValid: true, keyword, number };
}

// The stored form of a valid value.
export function charExtractValue(parsed: { keyword: string; number: string }): string {
  return `${parsed.keyword}:${parsed.number}`;
}
