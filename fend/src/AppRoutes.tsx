import { lazy, Suspense } from "react";
import { Route, Routes } from "react-router";
import { RootLayout } from "./components/RootLayout";
import { NotFoundPage } from "./components/NotFoundPage";
import { ViewBoundary } from "./components/ViewBoundary";
import { MainPage } from "./pages/main/MainPage";
import { ManualPage } from "./pages/manual/ManualPage";
import { UpdateView } from "./pages/update/UpdateView";

// The notices page carries the full licence texts of every component: its own chunk, loaded when
// it is first opened.
const LegalPage = lazy(() => import("./pages/legal/LegalPage").then((module) => ({ default: module.LegalPage })));

// "/about" and "/documentation" have no page of their own: like every unknown route they show the
// not-found page, and a later menu event still leads elsewhere.
export function AppRoutes() {
  return (
    <Routes>
      <Route element={<RootLayout />}>
        <Route index element={<ViewBoundary view="pages.mainScreen"><MainPage /></ViewBoundary>} />
        <Route path="manual" element={<ViewBoundary view="manual.title"><ManualPage /></ViewBoundary>} />
        <Route path="update" element={<ViewBoundary view="update.title"><UpdateView /></ViewBoundary>} />
        <Route
          path="legal"
          element={
            <ViewBoundary view="legal.title">
              <Suspense fallback={null}>
                <LegalPage />
              </Suspense>
            </ViewBoundary>
          }
        />
        <Route path="*" element={<NotFoundPage />} />
      </Route>
    </Routes>
  );
}
