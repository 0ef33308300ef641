import { useState } from "react";
import { useTranslation } from "../i18n";
import { kStoreResetEvent, storeResetPayload } from "../platform";
import { kSettingsFile } from "../settings/uiSettings";
import { usePageEvent } from "./usePageEvent";
import "./SettingsResetNotice.css";

// Tells the user once that the settings file could not be read: the settings started over from
// the defaults, and the old file was kept where the host says. Closed by its button.
export function SettingsResetNotice() {
  const { t } = useTranslation();
  const [kept, setKept] = useState<string | null>(null);
  usePageEvent(kStoreResetEvent, (payload) => {
    const reset = storeResetPayload(payload);
    if (reset?.path === kSettingsFile) setKept(reset.kept);
  });
  if (kept === null) return null;
  return (
    <div className="settings-reset" role="status">
      <div className="settings-reset__text">
        <p>{t("settings.resetNotice")}</p>
        <p className="settings-reset__kept">
          {t("settings.resetKept")} <code>{kept}</code>
        </p>
      </div>
      <button type="button" className="settings-reset__close" onClick={() => setKept(null)}>
        {t("pages.close")}
      </button>
    </div>
  );
}
