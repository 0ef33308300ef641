import { useMemo } from "react";
import { lookup, type Translate } from "./lookup";
import { useStoredLanguage } from "./useStoredLanguage";

// The translation of a page that keeps its own language: read from the store when the page mounts
// and fixed for as long as it is shown.
export function usePageTranslation(): { t: Translate; locale: string } {
  const [locale] = useStoredLanguage();
  return useMemo(() => ({ t: (key: string) => lookup(locale, key), locale }), [locale]);
}
