import { createContext, useContext } from "react";
import type { Translate } from "./lookup";

export interface TranslationContextValue {
  t: Translate;
  locale: string;
  changeLanguage: (code: string) => Promise<void>;
}

export const TranslationContext = createContext<TranslationContextValue | null>(null);

export const kOutsideProvider = "useTranslation must be used within TranslationProvider";

export function useTranslation(): TranslationContextValue {
  const context = useContext(TranslationContext);
  if (!context) throw new Error(kOutsideProvider);
  return context;
}
