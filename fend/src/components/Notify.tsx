import { useCallback, useContext, useEffect, useLayoutEffect, useRef, useState } from "react";
import { TranslationContext } from "../i18n/TranslationContext";

export const kToastFadeAtMs = 2700;
export const kToastGoneAtMs = 3000;

type Phase = "hidden" | "shown" | "fading";

// The toast: shown whenever its text changes to a non-empty value, fading from 2.7 s and gone at
// 3 s. A new text restarts the timers; the same text again does not show. A text that changes only
// because the language changed is the same toast in other words: a toast on screen shows it, and
// one that is gone stays gone.
export function Notify({ text }: { text: string }) {
  const locale = useContext(TranslationContext)?.locale;
  const [phase, setPhase] = useState<Phase>(text === "" ? "hidden" : "shown");
  const last = useRef({ text, locale });
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);

  const stopTimers = useCallback(() => {
    for (const timer of timers.current) clearTimeout(timer);
    timers.current = [];
  }, []);
  const startTimers = useCallback(() => {
    stopTimers();
    timers.current = [
      setTimeout(() => setPhase((now) => (now === "hidden" ? now : "fading")), kToastFadeAtMs),
      setTimeout(() => setPhase("hidden"), kToastGoneAtMs),
    ];
  }, [stopTimers]);

  // Before the screen is painted, so that a new toast shows in the same frame as its cause.
  useLayoutEffect(() => {
    const before = last.current;
    last.current = { text, locale };
    if (text === before.text || locale !== before.locale || text === "") return;
    setPhase("shown");
    startTimers();
  }, [text, locale, startTimers]);

  useEffect(() => {
    if (last.current.text !== "") startTimers();
    return stopTimers;
  }, [startTimers, stopTimers]);

  if (phase === "hidden" || text === "") return null;
  return (
    <div className={`notify notify--${phase}`} role="alert">
      {text}
    </div>
  );
}
