import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installMockPageApi, removeMockPageApi, type MockPageApi } from "../test/mockPageApi";
import { resetUiSettingsStore, useUiSettingsStore } from "./UiSettingsStore";

let api: MockPageApi;
const settings = () => useUiSettingsStore.getState();

beforeEach(() => resetUiSettingsStore());

afterEach(() => {
  removeMockPageApi();
  vi.restoreAllMocks();
});

describe("UiSettings load and write", () => {
  it("writes a stored object back merged at once, keeping unknown fields", async () => {
    api = installMockPageApi(() => "");
    api.store.set("ui", { dark_mode: true, extra: 5 });
    await settings().loadUiSettings();
    await vi.waitFor(() => expect(api.saves).toBe(1));
    expect(api.store.get("ui")).toEqual({
      dark_mode: true, auto_mode: false, filter_page: false, quick_mode: false, language: "en", current_folder: "", extra: 5,
    });
  });

  it("writes nothing without a stored object until a change", async () => {
    api = installMockPageApi(() => "");
    await settings().loadUiSettings();
    expect(api.saves).toBe(0);
    settings().setUiSettings({ ...settings().uiSettings, dark_mode: true });
    await vi.waitFor(() => expect(api.saves).toBe(1));
    expect(api.store.get("ui")).toMatchObject({ dark_mode: true });
  });

  it("never writes after a failed load", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    api = installMockPageApi(() => "", { "plugin:store|load": () => { throw new Error("no store"); } });
    await settings().loadUiSettings();
    settings().setUiSettings({ ...settings().uiSettings, dark_mode: true });
    expect(settings().uiSettings.dark_mode).toBe(true);
    expect(error).toHaveBeenCalledWith("Failed to load settings:", expect.any(Error));
    expect(api.calls.filter((call) => call.cmd === "plugin:store|set")).toEqual([]);
  });

  it("reads the store once, also for calls made while the first read is out", async () => {
    api = installMockPageApi(() => "");
    api.store.set("ui", { language: "ko" });
    await Promise.all([settings().loadUiSettings(), settings().loadUiSettings()]);
    settings().setUiSettings({ ...settings().uiSettings, language: "ja" });
    await settings().loadUiSettings();
    expect(api.calls.filter((call) => call.cmd === "plugin:store|get")).toHaveLength(1);
    expect(settings().uiSettings.language).toBe("ja");
  });
});
