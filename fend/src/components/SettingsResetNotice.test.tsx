import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { SettingsResetNotice } from "./SettingsResetNotice";
import { TranslationProvider } from "../i18n";
import { kStoreResetEvent } from "../platform";
import { installMockPageApi, removeMockPageApi } from "../test/mockPageApi";

afterEach(() => {
  cleanup();
  removeMockPageApi();
});

async function shown(language?: string) {
  const api = installMockPageApi(() => "");
  if (language) api.store.set("settings", { language });
  render(
    <TranslationProvider>
      <SettingsResetNotice />
    </TranslationProvider>,
  );
  await waitFor(() => expect(api.calls.some((call) => call.args.event === kStoreResetEvent)).toBe(true));
  return api;
}

describe("settings reset notice", () => {
  it.each([
    ["en", "The settings file could not be read, so the settings were reset to their defaults."],
    ["ko", "설정 파일을 읽을 수 없어 설정을 기본값으로 되돌렸습니다."],
    ["ja", "設定ファイルを読み込めなかったため、設定を既定値に戻しました。"],
  ])("says in %s that the settings were reset and where the old file is, until closed", async (language, text) => {
    const api = await shown(language);
    await waitFor(() => expect(api.calls.some((call) => call.cmd === "plugin:store|get")).toBe(true));
    act(() => api.emit(kStoreResetEvent, { path: "settings.json", kept: "/home/u/.config/x/settings.json.bad" }));
    const notice = await screen.findByRole("status");
    await waitFor(() => expect(notice.textContent).toContain(text));
    expect(notice.querySelector("code")?.textContent).toBe("/home/u/.config/x/settings.json.bad");
    act(() => screen.getByRole("button").click());
    expect(screen.queryByRole("status")).toBeNull();
  });

  it.each([
    ["another store", { path: "other.json", kept: "/c/other.json.bad" }],
    ["a payload without the kept file", { path: "settings.json" }],
    ["no payload", null],
  ])("stays hidden for %s", async (_what, payload) => {
    const api = await shown();
    act(() => api.emit(kStoreResetEvent, payload));
    expect(screen.queryByRole("status")).toBeNull();
  });
});
