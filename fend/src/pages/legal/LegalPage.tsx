import { useState } from "react";
import { CloseButton } from "../../components/CloseButton";
import { DocumentIcon } from "../../components/icons";
import { Icon } from "../../components/icons/Icon";
import { usePageEvent } from "../../components/usePageEvent";
import { usePageTranslation } from "../../i18n";
import { openExternal } from "../../platform";
import { fullLicenseText, matchingEntries, noticeEntries, type NoticeEntry } from "./notices";
import "./LegalPage.css";

function ExternalLinkGlyph() {
  return (
    <Icon size={14}>
      <path d="M18 13v6a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h6" />
      <path d="M15 3h6v6" />
      <path d="M10 14L21 3" />
    </Icon>
  );
}

function NoticeDetails({ entry, t }: { entry: NoticeEntry; t: (key: string) => string }) {
  return (
    <article className="legal-details">
      <header className="legal-details__header">
        <div className="legal-details__name-row">
          <h2 className="legal-details__name">{entry.name}</h2>
          {entry.version && <span className="legal-details__badge">v{entry.version}</span>}
        </div>
        {entry.description && <p className="legal-details__description">{t(`legal.descriptions.${entry.id}`)}</p>}
        <dl className="legal-details__facts">
          <div>
            <dt className="legal-label">{t("legal.licenseType")}</dt>
            <dd className="legal-details__license">{entry.license}</dd>
          </div>
          <div>
            <dt className="legal-label">{t("legal.website")}</dt>
            <dd>
              <a className="legal-details__website" href={entry.website} target="_blank" rel="noopener noreferrer"
                onClick={(event) => {
                  event.preventDefault();
                  void openExternal(entry.website);
                }}>
                {entry.website}
                <ExternalLinkGlyph />
              </a>
            </dd>
          </div>
        </dl>
      </header>
      <section className="legal-text">
        <h3 className="legal-text__title">{t("legal.licenseText")}</h3>
        <pre className="legal-text__body">{fullLicenseText(entry)}</pre>
      </section>
    </article>
  );
}

// The licence notices of the outside components: a list on the side, the chosen one's details and
// full licence text beside it. The page keeps its light colours in the dark theme.
export function LegalPage() {
  const { t } = usePageTranslation();
  const [selected, setSelected] = useState<string | null>(null);
  const [search, setSearch] = useState("");
  usePageEvent("open-legal", () => window.scrollTo({ top: 0, behavior: "smooth" }));

  const shown = matchingEntries(noticeEntries, search);
  const entry = noticeEntries.find((candidate) => candidate.id === selected);

  return (
    <div className="legal-page">
      <CloseButton className="legal-close" label={t("pages.close")} />
      <header className="legal-band">
        <div className="legal-band__inner">
          <h1 className="legal-band__title">{t("legal.title")}</h1>
          <p className="legal-band__subtitle">{t("legal.subtitle")}</p>
        </div>
      </header>
      <main className="legal-main">
        <aside className="legal-side">
          <input className="legal-search" type="search" value={search} placeholder={t("legal.searchPlaceholder")}
            aria-label={t("legal.searchPlaceholder")} onChange={(event) => setSearch(event.target.value)} />
          <ul className="legal-list">
            {shown.map((item) => (
              <li key={item.id}>
                <button type="button" aria-pressed={item.id === selected}
                  className={`legal-entry${item.id === selected ? " legal-entry--selected" : ""}`}
                  onClick={() => setSelected(item.id)}>
                  <span className="legal-entry__head">
                    <span className="legal-entry__name">{item.name}</span>
                    {item.version && <span className="legal-entry__version">v{item.version}</span>}
                  </span>
                  <span className="legal-entry__license">{item.license}</span>
                </button>
              </li>
            ))}
          </ul>
          <p className="legal-side__footer">{t("legal.sidebarFooter")}</p>
        </aside>
        <section className="legal-content">
          {entry ? (
            <NoticeDetails entry={entry} t={t} />
          ) : (
            <div className="legal-empty">
              <DocumentIcon size={80} strokeWidth={1.5} className="legal-empty__glyph" />
              <h2 className="legal-empty__title">{t("legal.emptyState.title")}</h2>
              <p className="legal-empty__description">{t("legal.emptyState.description")}</p>
            </div>
          )}
        </section>
      </main>
    </div>
  );
}
