import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TranslationContext } from "../i18n/TranslationContext";
import { kToastGoneAtMs, Notify } from "./Notify";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

// The toast as the page draws it: its text already in the language `locale`.
function toastIn(locale: string, text: string) {
  return (
    <TranslationContext.Provider value={{ t: (key) => key, locale, changeLanguage: async () => {} }}>
      <Notify text={text} />
    </TranslationContext.Provider>
  );
}

const shownText = () => screen.queryByRole("alert")?.textContent ?? null;
const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));

describe("the toast", () => {
  it("does not come back when only the language of its text changes", () => {
    const view = render(toastIn("en", "File saved as: a.csv"));
    expect(shownText()).toBe("File saved as: a.csv");
    wait(kToastGoneAtMs);
    expect(shownText()).toBeNull();
    view.rerender(toastIn("ko", "다른 이름으로 저장됨: a.csv"));
    expect(shownText()).toBeNull();
    view.rerender(toastIn("ja", "名前を付けて保存: a.csv"));
    wait(kToastGoneAtMs);
    expect(shownText()).toBeNull();
  });

  it("shown, takes the new language and goes when it would have gone", () => {
    const view = render(toastIn("en", "Grouping applied"));
    wait(1000);
    view.rerender(toastIn("ko", "그룹 적용됨"));
    expect(shownText()).toBe("그룹 적용됨");
    wait(kToastGoneAtMs - 1000);
    expect(shownText()).toBeNull();
  });

  it("shows every new text, and the same text once", () => {
    const view = render(toastIn("en", ""));
    expect(shownText()).toBeNull();
    view.rerender(toastIn("en", "Saving failed"));
    expect(shownText()).toBe("Saving failed");
    wait(kToastGoneAtMs);
    view.rerender(toastIn("en", "Saving failed"));
    expect(shownText()).toBeNull();
    view.rerender(toastIn("en", "Saving failed!"));
    expect(shownText()).toBe("Saving failed!");
  });
});
