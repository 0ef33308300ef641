import { useEffect, useRef } from "react";
import { useShallow } from "zustand/react/shallow";
import { AppInput } from "../../components/AppInput";
import { Icon } from "../../components/icons/Icon";
import { supportedLanguages, useTranslation } from "../../i18n";
import type { UiSettings } from "../../settings/uiSettings";
import { useUiSettingsStore } from "../../stores/UiSettingsStore";
import { usePage } from "./shared/PageContext";
import "./SettingsPopover.css";

type Flag = "auto_mode" | "dark_mode" | "filter_page" | "quick_mode";

const kRows: ReadonlyArray<readonly [Flag, string]> = [
  ["auto_mode", "settings.themeAuto"],
  ["dark_mode", "settings.darkTheme"],
  ["filter_page", "settings.filterPage"],
  ["quick_mode", "settings.quickMode"],
];

// The settings menu under the gear: theme, Filter Page, quick mode and language. Every change
// replaces the page's settings object, which the page writes to the store; while the store file
// cannot be written the menu says so, with the host's reason.
export function SettingsPopover() {
  const { t, locale, changeLanguage } = useTranslation();
  const setPopoverOpen = usePage((s) => s.setPopoverOpen);
  const { ui, setUiSettings, saveFailure } = useUiSettingsStore(
    useShallow((s) => ({ ui: s.uiSettings, setUiSettings: s.setUiSettings, saveFailure: s.saveFailure })),
  );
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const close = (event: MouseEvent) => {
      const target = event.target as Node;
      if (box.current?.contains(target)) return;
      if ((target as Element).closest?.(".gear-button")) return;
      setPopoverOpen(false);
    };
    document.addEventListener("mousedown", close);
    return () => document.removeEventListener("mousedown", close);
  }, [setPopoverOpen]);

  const setFlag = (flag: Flag, on: boolean) => setUiSettings({ ...ui, [flag]: on } as UiSettings);

  return (
    <div className="settings-popover" ref={box} role="menu">
      {kRows.map(([flag, key]) => (
        <label className="settings-popover__row" key={flag}>
          <span>{t(key)}</span>
          <AppInput
            type="checkbox"
            className="checkbox"
            checked={Boolean(ui[flag])}
            ariaLabel={t(key)}
            onChange={(event) => setFlag(flag, event.target.checked)}
          />
        </label>
      ))}
      <div className="settings-popover__row">
        <Icon size={18} className="settings-popover__language">
          <path d="M4 5h8M8 3v2M10 5c0 4-3 7-6 8M6 9c1 2 3 3.5 5 4" />
          <path d="M12 21l4-9 4 9M13.5 18h5" />
        </Icon>
        <select
          className="select language-select"
          aria-label={t("language")}
          value={locale}
          onChange={(event) => {
            const code = event.target.value;
            void changeLanguage(code);
            setUiSettings({ ...ui, language: code });
          }}
        >
          {supportedLanguages.map((language) => (
            <option key={language.code} value={language.code}>
              {language.nativeName}
            </option>
          ))}
        </select>
      </div>
      {saveFailure !== null && (
        <div className="settings-popover__failure" role="alert">
          <p>{t("settings.notSaved")}</p>
          <p className="settings-popover__reason">{saveFailure}</p>
        </div>
      )}
    </div>
  );
}
