export { lookup } from "./lookup";
export type { Translate } from "./lookup";
export { supportedLanguages, dictionaries } from "./languages";
export { useTranslation, kOutsideProvider } from "./TranslationContext";
export { TranslationProvider } from "./TranslationProvider";
export { usePageTranslation } from "./usePageTranslation";
