import { lazy, Suspense } from "react";
import { Route, Routes } from "react-router";
import { RootLayout } from "./components/RootLayout";
import { NotFoundPage } from "./components/NotFoundPage";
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
        <Route index element={<MainPage />} />
        <Route path="manual" element={<ManualPage />} />
        <Route path="update" element={<UpdateView />} />
        <Route
          path="legal"
          element={
            <Suspense fallback={null}>
              <LegalPage />
            </Suspense>
          }
        />
        <Route path="*" element={<NotFoundPage />} />
      </Route>
    </Routes>
  );
}
