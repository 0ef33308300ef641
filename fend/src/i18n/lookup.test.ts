import { describe, expect, it } from "vitest";
import { dictionaries, lookup, supportedLanguages } from ".";
import type { Dictionary } from "./languages";

function keysOf(node: Dictionary, prefix = ""): Map<string, string> {
  const keys = new Map<string, string>();
  for (const [part, value] of Object.entries(node)) {
    if (typeof value === "string") keys.set(prefix + part, value);
    else for (const [key, text] of keysOf(value, `${prefix}${part}.`)) keys.set(key, text);
  }
  return keys;
}

describe("dictionaries", () => {
  const english = keysOf(dictionaries.en);

  // Besides these, one description per notices entry under legal.descriptions (checked with the
  // notices data); the pages' own texts come on top.
  it("hold at least the 329 keys of the pages", () => {
    expect([...english.keys()].filter((key) => !key.startsWith("legal.descriptions.")).length).toBeGreaterThanOrEqual(329);
  });

  it.each(supportedLanguages.map((language) => language.code))("%s holds every key with a text", (code) => {
    const keys = keysOf(dictionaries[code]);
    expect([...keys.keys()].sort()).toEqual([...english.keys()].sort());
    expect([...keys].filter(([, text]) => text.trim() === "")).toEqual([]);
  });

  it("translate the main screen's and its tabs' texts into Korean and Japanese", () => {
    for (const code of ["ko", "ja"]) {
      const keys = keysOf(dictionaries[code]);
      const untranslated = [...keys].filter(
        ([key, text]) => /^(settings|buttons|labels|message|filtersTab|newColumnPanel|groupTab|savedTab)\./.test(key) && text === english.get(key),
      );
      expect(untranslated.map(([key]) => key)).toEqual([]);
    }
  });
});

describe("lookup", () => {
  it.each([
    ["en", "buttons.apply", "Apply"],
    ["ko", "buttons.apply", "적용"],
    ["ja", "labels.columns", "列"],
    ["en", "filter.delete duplicates", "delete duplicates, keep first"],
    ["en", "message.deleted successfully", "Deleted successfully"],
    ["en", "message.Columns does not match!", "Columns does not match!"],
    ["en", "manual.filtersGuide.title", "Filters Guide"],
    // A key that no dictionary has, a key through a text, and a run-time word holding a dot.
    ["en", "message.NoSuchText", "message.NoSuchText"],
    ["en", "buttons.apply.more", "buttons.apply.more"],
    ["en", "message.Sheet not found: a.b", "message.Sheet not found: a.b"],
    ["en", "labels", "labels"],
    ["en", "constructor", "constructor"],
    // A language outside the three shows every key as itself.
    ["fr", "buttons.apply", "buttons.apply"],
  ])("%s %j gives %j", (language, key, text) => {
    expect(lookup(language, key)).toBe(text);
  });
});
