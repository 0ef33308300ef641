import { useEffect } from "react";
import "./NotFoundPage.css";

export function NotFoundPage() {
  useEffect(() => {
    const previous = document.title;
    document.title = "404: This page could not be found.";
    return () => {
      document.title = previous;
    };
  }, []);
  return (
    <div className="not-found">
      <h1 className="not-found__code">404</h1>
      <div className="not-found__line">
        <h2>This page could not be found.</h2>
      </div>
    </div>
  );
}
