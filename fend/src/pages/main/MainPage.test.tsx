import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { MemoryRouter } from "react-router";
import { TranslationProvider } from "../../i18n";
import { useSelectedColumnsStore } from "../../stores/SelectedColumnsStore";
import { resetUiSettingsStore } from "../../stores/UiSettingsStore";
import { installMockPageApi, removeMockPageApi } from "../../test/mockPageApi";
import { MainPage } from "./MainPage";

afterEach(() => {
  cleanup();
  removeMockPageApi();
  useSelectedColumnsStore.setState({ selectedCols: [] });
  resetUiSettingsStore();
  delete document.documentElement.dataset.theme;
});

function renderPage() {
  return render(
    <MemoryRouter>
      <TranslationProvider>
        <MainPage />
      </TranslationProvider>
    </MemoryRouter>,
  );
}

const loaded = (rows: Array<Record<string, unknown>>) => ({
  status: "ok",
  columns: ["name", "ok", "note"],
  stats: [rows.length, 3],
  data_preview: { columns: ["name", "ok", "note"], rows },
});

describe("MainPage", () => {
  it("loads a dropped file and shows its cells as text", async () => {
    const api = installMockPageApi(() => loaded([{ name: "a", ok: true, note: null }, { name: "b", ok: false, note: 2.5 }]));
    renderPage();
    await waitFor(() => expect(api.calls.some((call) => call.args.event === "sorvel://drag-drop")).toBe(true));
    act(() => api.emit("sorvel://drag-drop", { paths: ["/d/in.csv"], position: { x: 1, y: 1 } }));
    await screen.findByText("File loaded: in.csv", { exact: false });
    const cells = [...document.querySelectorAll(".preview-table tbody tr")].map((row) =>
      [...row.querySelectorAll("td")].map((cell) => cell.textContent),
    );
    expect(cells).toEqual([
      ["1", "a", "true", ""],
      ["2", "b", "false", "2.5"],
    ]);
    fireEvent.click(screen.getByRole("button", { name: "ok" }));
    expect(useSelectedColumnsStore.getState().selectedCols).toEqual(["ok"]);
  });

  it("shows no table for a result with columns but no rows", async () => {
    const api = installMockPageApi(() => loaded([]));
    renderPage();
    await waitFor(() => expect(api.calls.some((call) => call.cmd === "plugin:event|listen")).toBe(true));
    act(() => api.emit("sorvel://drag-drop", { paths: ["/d/in.csv"] }));
    await screen.findByText("File loaded: in.csv", { exact: false });
    expect(document.querySelector(".preview-table")).toBeNull();
  });

  it("applies the stored theme and opens the Saved tab for Filter Page", async () => {
    const api = installMockPageApi(() => "");
    api.store.set("ui", { dark_mode: true, filter_page: true });
    renderPage();
    await waitFor(() => expect(document.documentElement.dataset.theme).toBe("dark"));
    expect(screen.getByRole("tab", { selected: true }).textContent).toBe("Saved");
  });

  it("filters the column list by the search text", async () => {
    const api = installMockPageApi(() => loaded([{ name: "a", ok: true, note: null }]));
    renderPage();
    await waitFor(() => expect(api.calls.some((call) => call.cmd === "plugin:event|listen")).toBe(true));
    act(() => api.emit("sorvel://drag-drop", { paths: ["/d/in.csv"] }));
    await screen.findByText("File loaded: in.csv", { exact: false });
    const search = screen.getByRole("textbox", { name: "Search columns" });
    fireEvent.change(search, { target: { value: "  NO " } });
    expect([...document.querySelectorAll(".column-chip")].map((chip) => chip.textContent)).toEqual(["note"]);
    fireEvent.change(search, { target: { value: "zzz" } });
    expect(screen.getByText("No matching columns")).toBeTruthy();
  });
});
