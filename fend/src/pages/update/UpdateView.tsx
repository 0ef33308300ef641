import { useCallback, useMemo, useState } from "react";
import { CloseButton } from "../../components/CloseButton";
import { useTranslation } from "../../i18n";
import { checkForUpdate, downloadAndInstall, relaunch } from "../../platform";
import { LanguageMenu } from "./LanguageMenu";
import { kIdle, lineText, runCheck, runInstall, type UpdateState, type Updater } from "./updateFlow";
import "../../components/PageButton.css";
import "./UpdateView.css";

const kPlatformUpdater: Updater = { check: checkForUpdate, downloadAndInstall, relaunch };

// The page that checks for a newer release, downloads and installs it with a running progress
// line, and restarts the program. Its state starts idle each time it is opened.
export function UpdateView({ updater = kPlatformUpdater }: { updater?: Updater }) {
  const { t } = useTranslation();
  const [state, setState] = useState<UpdateState>(kIdle);
  const apply = useCallback((change: Partial<UpdateState>) => setState((current) => ({ ...current, ...change })), []);
  const actions = useMemo(
    () => ({
      check: () => void runCheck(updater, apply),
      install: (held: UpdateState["held"]) => void runInstall(updater, held, apply),
    }),
    [updater, apply],
  );
  const { busy, status, error, held } = state;

  return (
    <div className="update-page">
      <header className="update-band">
        <LanguageMenu />
        <CloseButton label={t("pages.close")} />
        <div className="update-band__inner">
          <h1 className="update-band__title">{t("update.title")}</h1>
        </div>
      </header>
      <main className="update-column">
        <section className="update-card">
          <div className="update-row">
            <div className="update-row__text">
              <h2 className="update-card__title">{t("update.title")}</h2>
              <p className="update-card__description">{t("update.description")}</p>
            </div>
            <div className="update-row__buttons">
              {held && (
                <button type="button" className="page-button" disabled={busy} onClick={() => actions.install(held)}>
                  {busy ? t("update.downloading") : t("buttons.update")}
                </button>
              )}
              <button type="button" className="page-button" disabled={busy} onClick={actions.check}>
                {busy && !held ? t("update.checking") : t("update.checkButton")}
              </button>
            </div>
          </div>
          {status && <p className="update-line update-line--status" role="status">{lineText(t, status)}</p>}
          {error && <p className="update-line update-line--error" role="alert">{lineText(t, error)}</p>}
        </section>
      </main>
    </div>
  );
}
