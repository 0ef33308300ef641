import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { RootLayout } from "./RootLayout";
import { kOutsideProvider, TranslationProvider, useTranslation } from "../i18n";
import { installMockPageApi, removeMockPageApi } from "../test/mockPageApi";

afterEach(() => {
  cleanup();
  removeMockPageApi();
});

function Probe() {
  const { t, locale, changeLanguage } = useTranslation();
  return (
    <button type="button" onClick={() => void changeLanguage("ja")}>
      {locale}:{t("buttons.apply")}
    </button>
  );
}

function Where() {
  return <span data-testid="where">{useLocation().pathname}</span>;
}

describe("translation", () => {
  it.each([
    [{ language: "ko" }, "ko:적용"],
    [{ language: "fr" }, "fr:buttons.apply"],
    [{ language: "" }, "en:Apply"],
    [undefined, "en:Apply"],
  ])("a stored %j shows %j", async (settings, text) => {
    const api = installMockPageApi(() => "");
    if (settings) api.store.set("settings", settings);
    render(<TranslationProvider><Probe /></TranslationProvider>);
    await waitFor(() => expect(screen.getByRole("button").textContent).toBe(text));
  });

  it("switches at once and records the language over the defaults", async () => {
    const api = installMockPageApi(() => "");
    render(<TranslationProvider><Probe /></TranslationProvider>);
    await act(async () => screen.getByRole("button").click());
    expect(screen.getByRole("button").textContent).toBe("ja:適用");
    await waitFor(() => expect(api.saves).toBe(1));
    expect(api.store.get("settings")).toEqual({
      dark_mode: false, auto_mode: false, filter_page: false, quick_mode: false, language: "ja", current_folder: "",
    });
  });

  it("keeps English without a page API", async () => {
    render(<TranslationProvider><Probe /></TranslationProvider>);
    await act(async () => screen.getByRole("button").click());
    expect(screen.getByRole("button").textContent).toBe("ja:適用");
  });

  it("refuses a use outside the provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<Probe />)).toThrow(kOutsideProvider);
  });
});

describe("menu events", () => {
  it("lead to their routes, in the order the listeners were registered", async () => {
    const api = installMockPageApi(() => "");
    render(
      <MemoryRouter initialEntries={["/"]}>
        <Routes>
          <Route element={<RootLayout />}>
            <Route path="*" element={<Where />} />
          </Route>
        </Routes>
      </MemoryRouter>,
    );
    const menuListens = () =>
      api.calls.filter((call) => call.cmd === "plugin:event|listen" && String(call.args.event).startsWith("open-"));
    await waitFor(() => expect(menuListens()).toHaveLength(5));
    expect(menuListens().map((c) => c.args.event)).toEqual([
      "open-manual", "open-documentation", "open-legal", "open-about", "open-update",
    ]);
    for (const [event, route] of [
      ["open-about", "/about"], ["open-manual", "/manual"], ["open-legal", "/legal"], ["open-update", "/update"],
    ]) {
      act(() => api.emit(event, null));
      expect(screen.getByTestId("where").textContent).toBe(route);
    }
  });
});
