import { useContext, useEffect, useState } from "react";
import { TranslationContext } from "../i18n/TranslationContext";

export const kToastFadeAtMs = 2700;
export const kToastGoneAtMs = 3000;

// The toast: shown whenever its text changes to a non-empty value, fading from 2.7 s and gone at
// 3 s. A new text restarts the timers; the same text again does not show. A text that changes only
// because the language changed is the same toast in other words: a toast on screen shows it, and
// one that is gone stays gone.
export function Notify({ text }: { text: string }) {
  const locale = useContext(TranslationContext)?.locale;
  const [phase, setPhase] = useState<"hidden" | "shown" | "fading">(text === "" ? "hidden" : "shown");
  // A new text shows at once, in the same render; `shown` counts the toasts shown.
  const [seen, setSeen] = useState({ text, locale, shown: 0 });
  if (text !== seen.text || locale !== seen.locale) {
    const news = text !== "" && locale === seen.locale;
    setSeen({ text, locale, shown: seen.shown + (news ? 1 : 0) });
    if (news) setPhase("shown");
  }
  // The timers of each toast shown; a change of language keeps them running.
  useEffect(() => {
    const fade = setTimeout(() => setPhase((now) => (now === "hidden" ? now : "fading")), kToastFadeAtMs);
    const gone = setTimeout(() => setPhase("hidden"), kToastGoneAtMs);
    return () => {
      clearTimeout(fade);
      clearTimeout(gone);
    };
  }, [seen.shown]);
  if (phase === "hidden" || text === "") return null;
  return (
    <div className={`notify notify--${phase}`} role="alert">
      {text}
    </div>
  );
}
