import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryRouter } from "react-router";
import { TranslationProvider } from "../../i18n";
import { resetUiSettingsStore, useUiSettingsStore } from "../../stores/UiSettingsStore";
import { installMockPageApi, removeMockPageApi } from "../../test/mockPageApi";
import { MainPage } from "./MainPage";
import en from "../../i18n/dictionaries/en.json";
import ja from "../../i18n/dictionaries/ja.json";

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
  cleanup();
  removeMockPageApi();
  resetUiSettingsStore();
  delete document.documentElement.dataset.theme;
});

const kReason = "Cannot write the settings file: read-only file system";

// The main page on a host whose store file cannot be written until `writable.on` is set.
function renderOnReadOnlyStore(stored: Record<string, unknown> = {}) {
  const writable = { on: false };
  const api = installMockPageApi(() => "", {
    "plugin:store|save": () => {
      if (!writable.on) throw new Error(kReason);
      api.saves += 1;
      return null;
    },
  });
  for (const [key, value] of Object.entries(stored)) api.store.set(key, value);
  render(
    <MemoryRouter>
      <TranslationProvider>
        <MainPage />
      </TranslationProvider>
    </MemoryRouter>,
  );
  return { api, writable };
}

const openSettings = async () => {
  await waitFor(() => expect(useUiSettingsStore.getState().uiLoad).toBe("loaded"));
  fireEvent.click(document.querySelector(".gear-button")!);
};

describe("a settings file that cannot be written", () => {
  it("says so in the settings menu, with the host's reason, until a write lands", async () => {
    const { api, writable } = renderOnReadOnlyStore();
    await openSettings();
    expect(screen.queryByRole("alert")).toBeNull();
    fireEvent.click(screen.getByRole("checkbox", { name: en.settings.darkTheme }));
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toBe(en.settings.notSaved + kReason);
    // The choice holds for this run.
    expect(document.documentElement.dataset.theme).toBe("dark");
    expect(api.store.get("ui")).toMatchObject({ dark_mode: true });

    writable.on = true;
    fireEvent.click(screen.getByRole("checkbox", { name: en.settings.darkTheme }));
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
    expect(api.saves).toBe(1);
  });

  it("reports a language choice that was not written, in the chosen language", async () => {
    renderOnReadOnlyStore({ ui: { language: "en" } });
    await openSettings();
    fireEvent.change(screen.getByRole("combobox", { name: en.language }), { target: { value: "ja" } });
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toBe(ja.settings.notSaved + kReason);
  });
});
