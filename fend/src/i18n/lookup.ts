import { dictionaries, supportedLanguages, type Dictionary } from "./languages";

// The text of `key` in `language`: the key is split at every "." and walked part by part from the
// language's dictionary. A walk that finds no non-empty text gives the key back unchanged, so
// "message.Sheet not found: x.csv" (a back-end message holding a dot) shows as the key itself.
export function lookup(language: string, key: string): string {
  const known = supportedLanguages.some((lang) => lang.code === language);
  let node: string | Dictionary | undefined = known ? dictionaries[language] : undefined;
  for (const part of key.split(".")) {
    if (node === undefined || typeof node === "string" || !Object.hasOwn(node, part)) {
      node = undefined;
      break;
    }
    node = node[part];
  }
  return typeof node === "string" && node !== "" ? node : key;
}

export type Translate = (key: string) => string;
