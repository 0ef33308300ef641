import { Route, Routes } from "react-router";
import { RootLayout } from "./components/RootLayout";
import { NotFoundPage } from "./components/NotFoundPage";
import { MainPage } from "./pages/main/MainPage";

// "/about" and "/documentation" have no page of their own: like every unknown route they show the
// not-found page, and a later menu event still leads elsewhere.
export function AppRoutes() {
  return (
    <Routes>
      <Route element={<RootLayout />}>
        <Route index element={<MainPage />} />
        <Route path="*" element={<NotFoundPage />} />
      </Route>
    </Routes>
  );
}
