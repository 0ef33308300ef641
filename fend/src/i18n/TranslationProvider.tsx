import { useCallback, useMemo, type ReactNode } from "react";
import { lookup } from "./lookup";
import { TranslationContext } from "./TranslationContext";
import { useStoredLanguage } from "./useStoredLanguage";
import { writeStoredLanguage } from "../settings/uiSettings";

// Holds the current language for everything below it; it survives page changes.
export function TranslationProvider({ children }: { children: ReactNode }) {
  const [locale, setLocale] = useStoredLanguage();

  // The new language shows at once; a failure to record it leaves it in force for this run.
  const changeLanguage = useCallback(
    async (code: string) => {
      setLocale(code);
      try {
        await writeStoredLanguage(code);
      } catch {
        // The store is unavailable; the choice lasts until the page is reloaded.
      }
    },
    [setLocale],
  );

  const value = useMemo(
    () => ({ t: (key: string) => lookup(locale, key), locale, changeLanguage }),
    [locale, changeLanguage],
  );
  return <TranslationContext.Provider value={value}>{children}</TranslationContext.Provider>;
}
