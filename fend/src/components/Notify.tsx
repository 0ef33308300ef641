import { useEffect, useState } from "react";

export const kToastFadeAtMs = 2700;
export const kToastGoneAtMs = 3000;

// The toast: shown whenever its text changes to a non-empty value, fading from 2.7 s and gone at
// 3 s. A new text restarts the timers; the same text again does not show.
export function Notify({ text }: { text: string }) {
  const [phase, setPhase] = useState<"hidden" | "shown" | "fading">(text === "" ? "hidden" : "shown");
  // A new text shows at once, in the same render.
  const [shownText, setShownText] = useState(text);
  if (text !== shownText) {
    setShownText(text);
    if (text !== "") setPhase("shown");
  }
  useEffect(() => {
    if (text === "") return;
    const fade = setTimeout(() => setPhase("fading"), kToastFadeAtMs);
    const gone = setTimeout(() => setPhase("hidden"), kToastGoneAtMs);
    return () => {
      clearTimeout(fade);
      clearTimeout(gone);
    };
  }, [text]);
  if (phase === "hidden") return null;
  return (
    <div className={`notify notify--${phase}`} role="alert">
      {text}
    </div>
  );
}
