import en from "./dictionaries/en.json";
import ko from "./dictionaries/ko.json";
import ja from "./dictionaries/ja.json";

export interface Language {
  code: string;
  name: string;
  nativeName: string;
}

export const supportedLanguages: readonly Language[] = [
  { code: "en", name: "English", nativeName: "English" },
  { code: "ko", name: "Korean", nativeName: "한국어" },
  { code: "ja", name: "Japanese", nativeName: "日本語" },
];

export type Dictionary = { [part: string]: string | Dictionary };

export const dictionaries: Readonly<Record<string, Dictionary>> = { en, ko, ja };
