import { useEffect, type MouseEvent } from "react";
import { CloseButton } from "../../components/CloseButton";
import { usePageEvent } from "../../components/usePageEvent";
import { usePageTranslation } from "../../i18n";
import { FiltersGuide } from "./FiltersGuide";
import { ManualItem, ManualSection, withLabels, type Translate } from "./manualParts";
import { NewColumnGuide } from "./NewColumnGuide";
import { SupportButton } from "./SupportButton";
import "./ManualPage.css";

// The table of contents: number, dictionary key, anchor, and whether it is a sub-entry.
const kContents: ReadonlyArray<readonly [number: string, key: string, anchor: string, sub: boolean]> = [
  ["1. ", "gettingStarted", "getting-started", false],
  ["1.1 ", "installation", "installation", true],
  ["2. ", "interface", "interface", false],
  ["2.1 ", "menuBar", "menu-bar", true],
  ["2.2 ", "mainWindow", "main-window", true],
  ["3. ", "features", "features", false],
  ["3.1 ", "filtersGuide", "filters-guide", true],
  ["3.2 ", "ncGuide", "nc-guide", true],
  ["4. ", "troubleshooting", "troubleshooting", false],
  ["5. ", "faq", "faq", false],
  ["6. ", "privacy", "privacy", false],
];

// Brings the anchor's section to the top of the window (its scroll margin leaves 12px above it)
// without changing the page's address.
function jumpTo(event: MouseEvent<HTMLAnchorElement>, anchor: string) {
  const target = document.getElementById(anchor);
  if (!target) return;
  event.preventDefault();
  target.scrollIntoView({ block: "start" });
}

// The user manual, one long page in the language stored when it was opened.
export function ManualPage() {
  const { t } = usePageTranslation();
  const tm: Translate = (key) => withLabels(t(key), t);
  const m = (key: string) => tm(`manual.${key}`);
  usePageEvent("open-manual", () => window.scrollTo(0, 0));
  useEffect(() => {
    window.scrollTo(0, 0);
  }, []);

  return (
    <div className="manual-page">
      <header className="manual-band">
        <CloseButton label={t("pages.close")} />
        <div className="manual-band__inner">
          <h1 className="manual-band__title">{m("title")}</h1>
          <p className="manual-band__subtitle">{m("subtitle")}</p>
        </div>
      </header>
      <main className="manual-column">
        <nav className="manual-card manual-toc" aria-label={m("tableOfContents")}>
          <h2 className="manual-label-title">{m("tableOfContents")}</h2>
          <ul>
            {kContents.map(([number, key, anchor, sub]) => (
              <li key={anchor} className={sub ? "manual-toc__sub" : undefined}>
                <a className="manual-toc__link" href={`#${anchor}`} onClick={(event) => jumpTo(event, anchor)}>
                  {number}
                  {m(`nav.${key}`)}
                </a>
              </li>
            ))}
          </ul>
        </nav>

        <ManualSection id="getting-started" heading={`1. ${m("gettingStarted.title")}`}>
          <div id="installation" className="manual-sub">
            <h3 className="manual-sub__title">1.1 {m("gettingStarted.installation.title")}</h3>
            <p className="manual-text">{m("gettingStarted.installation.description")}</p>
            <ol className="manual-list manual-list--numbered">
              {["step1", "step2", "step3"].map((step) => (
                <li key={step}>{m(`gettingStarted.installation.${step}`)}</li>
              ))}
            </ol>
          </div>
        </ManualSection>

        <ManualSection id="interface" heading={`2. ${m("interface.title")}`}>
          <div id="menu-bar" className="manual-sub">
            <h3 className="manual-sub__title">2.1 {m("interface.menuBar.title")}</h3>
            <p className="manual-text">{m("interface.menuBar.description")}</p>
            <ul className="manual-list">
              <li>
                <strong>Window:</strong> {m("interface.menuBar.sorvel")}
              </li>
              <li>
                <strong>Help:</strong> {m("interface.menuBar.help")}
              </li>
            </ul>
          </div>
          <div id="main-window" className="manual-sub">
            <h3 className="manual-sub__title">2.2 {m("interface.mainWindow.title")}</h3>
            <p className="manual-text">{m("interface.mainWindow.description")}</p>
            <div className="manual-grid">
              {["selectFile", "selectedColumns", "preview", "filters"].map((part) => (
                <ManualItem key={part} title={m(`interface.mainWindow.${part}.title`)}
                  text={m(`interface.mainWindow.${part}.description`)} />
              ))}
            </div>
          </div>
        </ManualSection>

        <ManualSection id="features" heading={`3. ${m("features.title")}`}>
          <p className="manual-text">{m("features.description")}</p>
          <div className="manual-grid">
            {["selectColumns", "saveFilters", "addNewColumns", "saveFile"].map((feature) => (
              <ManualItem key={feature} title={m(`features.${feature}.title`)} text={m(`features.${feature}.description`)} />
            ))}
          </div>
        </ManualSection>

        <FiltersGuide t={tm} />
        <NewColumnGuide t={tm} />

        <ManualSection id="troubleshooting" heading={`4. ${m("troubleshooting.title")}`}>
          <div className="manual-grid">
            {["wontStart", "performance"].map((item) => (
              <ManualItem key={item} title={m(`troubleshooting.${item}.title`)} text={m(`troubleshooting.${item}.description`)} />
            ))}
          </div>
        </ManualSection>

        <ManualSection id="faq" heading={`5. ${m("faq.title")}`}>
          <div className="manual-grid">
            {["q1", "q3", "q4"].map((item) => (
              <ManualItem key={item} title={m(`faq.${item}.question`)} text={m(`faq.${item}.answer`)} />
            ))}
          </div>
        </ManualSection>

        <ManualSection id="privacy" heading={`6. ${m("privacy.title")}`}>
          <ManualItem title={m("privacy.noThirdParty.title")} text={m("privacy.noThirdParty.description")} />
        </ManualSection>

        <footer className="manual-card manual-footer">
          <p className="manual-text">{m("footer.needHelp")}</p>
          <SupportButton label={m("footer.contactSupport")} notConfigured={t("pages.supportNotConfigured")} />
        </footer>
      </main>
    </div>
  );
}
