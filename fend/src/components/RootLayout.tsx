import { useEffect } from "react";
import { Outlet } from "react-router";
import { MenuEventRouter } from "./MenuEventRouter";
import { SettingsResetNotice } from "./SettingsResetNotice";
import { TranslationProvider } from "../i18n";

// The frame of every page. The document keeps the language attribute "en" whatever language is
// chosen; the body carries the two font variables and grayscale font smoothing.
export function RootLayout() {
  useEffect(() => {
    document.documentElement.lang = "en";
    document.body.classList.add("font-vars", "antialiased");
  }, []);
  return (
    <>
      <MenuEventRouter />
      <TranslationProvider>
        <SettingsResetNotice />
        <Outlet />
      </TranslationProvider>
    </>
  );
}
