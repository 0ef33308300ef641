import { useEffect, useRef, useState } from "react";
import { Icon } from "../../components/icons/Icon";
import { supportedLanguages, useTranslation } from "../../i18n";

// A script character beside a letter A.
function TranslateGlyph() {
  return (
    <Icon size={24}>
      <path d="M4 5h9" />
      <path d="M8.5 3v2" />
      <path d="M11 5c-.8 4-3.4 7.3-7 9" />
      <path d="M6 8.5c1.1 2.2 2.9 3.9 5 5" />
      <path d="M13 21l4-9 4 9" />
      <path d="M14.5 18h5" />
    </Icon>
  );
}

// The language button and its drop-down. Choosing a language changes it for every text below the
// provider and stores it; a press outside the button and the drop-down closes the drop-down.
export function LanguageMenu() {
  const { t, locale, changeLanguage } = useTranslation();
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (root.current && !root.current.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [open]);

  return (
    <div className="language-menu" ref={root}>
      <button type="button" className="language-menu__button" title={t("language")} aria-label={t("language")}
        aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen((shown) => !shown)}>
        <TranslateGlyph />
      </button>
      {open && (
        <div className="language-menu__list" role="menu">
          {supportedLanguages.map((language) => (
            <button key={language.code} type="button" role="menuitemradio" aria-checked={language.code === locale}
              className={`language-menu__item${language.code === locale ? " language-menu__item--current" : ""}`}
              onClick={() => {
                setOpen(false);
                void changeLanguage(language.code);
              }}>
              {language.nativeName}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
