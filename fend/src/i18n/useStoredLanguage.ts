import { useEffect, useState } from "react";
import { readStoredLanguage } from "../settings/uiSettings";

// A language that starts as "en" and becomes the language stored under "settings" once the read
// completes (a missing or empty value keeps "en"; a failed read is silent). The code is not checked
// against the supported languages: an unknown one shows every key as itself.
export function useStoredLanguage(): [string, (code: string) => void] {
  const [locale, setLocale] = useState("en");
  useEffect(() => {
    let live = true;
    readStoredLanguage()
      .then((language) => {
        if (live && language) setLocale(language);
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, []);
  return [locale, setLocale];
}
