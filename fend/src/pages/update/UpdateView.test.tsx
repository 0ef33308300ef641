import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { MemoryRouter } from "react-router";
import { TranslationProvider } from "../../i18n";
import { lookup } from "../../i18n/lookup";
import type { UpdateRecord } from "../../platform";
import { installMockPageApi, removeMockPageApi } from "../../test/mockPageApi";
import type { Updater } from "./updateFlow";
import { UpdateView } from "./UpdateView";

afterEach(() => {
  cleanup();
  removeMockPageApi();
  vi.restoreAllMocks();
});

// An updater whose check and install wait until the test lets them end.
function heldUpdater() {
  const ends: { check?: (found: UpdateRecord | null) => void; install?: () => void } = {};
  const updater: Updater = {
    check: () => new Promise((resolve) => (ends.check = resolve)),
    downloadAndInstall: () => new Promise((resolve) => (ends.install = resolve)),
    relaunch: async () => {},
  };
  return { updater, ends };
}

function renderView(updater: Updater) {
  render(
    <MemoryRouter>
      <TranslationProvider>
        <UpdateView updater={updater} />
      </TranslationProvider>
    </MemoryRouter>,
  );
}

const buttonTexts = () =>
  screen.getAllByRole("button", { name: /update|Check/i }).map((button) => [button.textContent, (button as HTMLButtonElement).disabled]);

describe("UpdateView", () => {
  it("labels and disables its buttons while a check and an install run", async () => {
    const { updater, ends } = heldUpdater();
    renderView(updater);
    fireEvent.click(screen.getByRole("button", { name: "Check for Updates" }));
    expect(buttonTexts()).toEqual([["Checking for updates...", true]]);

    await act(async () => ends.check!({ rid: 1, version: "1.0.2" }));
    expect(screen.getByRole("status").textContent).toBe("Update found: 1.0.2");
    expect(buttonTexts()).toEqual([["Update", false], ["Check for Updates", false]]);

    fireEvent.click(screen.getByRole("button", { name: "Update" }));
    expect(buttonTexts()).toEqual([["Downloading update...", true], ["Check for Updates", true]]);
    await act(async () => ends.install!());
    expect(screen.getByRole("status").textContent).toBe("Update installed. Restarting...");
    expect(buttonTexts()).toEqual([["Check for Updates", false]]);
  });

  it("re-labels the whole view when a language is chosen, closes the menu and stores the choice", async () => {
    const api = installMockPageApi(() => "");
    renderView({ check: async () => null, downloadAndInstall: async () => {}, relaunch: async () => {} });
    fireEvent.click(screen.getByRole("button", { name: "Check for Updates" }));
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe("Sorvel is up to date."));

    fireEvent.click(screen.getByRole("button", { name: "Language" }));
    expect(screen.getByRole("menu")).toBeTruthy();
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole("menu")).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Language" }));
    fireEvent.mouseDown(screen.getByRole("menuitemradio", { name: "日本語" }));
    expect(screen.getByRole("menu")).toBeTruthy(); // a press inside keeps it open
    fireEvent.click(screen.getByRole("menuitemradio", { name: "日本語" }));
    expect(screen.queryByRole("menu")).toBeNull();
    expect(screen.getByRole("status").textContent).toBe("Sorvel は最新です。");
    expect(screen.getByRole("button", { name: "更新を確認" })).toBeTruthy();
    await waitFor(() => expect((api.store.get("settings") as { language: string }).language).toBe("ja"));
  });

  it.each(["en", "ko", "ja"])(
    "in %s says plainly that a build without update endpoints does not update itself",
    async (language) => {
      const api = installMockPageApi(() => "");
      api.store.set("settings", { language });
      vi.spyOn(console, "error").mockImplementation(() => {});
      const notConfigured = new Error(
        "Updates are not configured in this build: no update endpoint or public key was set when it was built",
      );
      renderView({ check: () => Promise.reject(notConfigured), downloadAndInstall: async () => {}, relaunch: async () => {} });
      const checkButton = lookup(language, "update.checkButton");
      await waitFor(() => expect(screen.getByRole("button", { name: checkButton })).toBeTruthy());
      fireEvent.click(screen.getByRole("button", { name: checkButton }));
      await waitFor(() => expect(screen.getByRole("alert").textContent).toBe(lookup(language, "update.notConfigured")));
      expect(screen.queryByRole("status")).toBeNull();
    },
  );
});
