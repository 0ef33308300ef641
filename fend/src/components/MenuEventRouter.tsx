import { useEffect, useRef } from "react";
import { useNavigate } from "react-router";
import { hasPageApi, listen } from "../platform";

// Menu events and the routes they lead to, registered in this order.
export const kMenuRoutes: ReadonlyArray<readonly [event: string, route: string]> = [
  ["open-manual", "/manual"],
  ["open-documentation", "/documentation"],
  ["open-legal", "/legal"],
  ["open-about", "/about"],
  ["open-update", "/update"],
];

// Turns the application menu's events into page changes. The listeners live as long as the
// document and are never removed; nothing is drawn.
export function MenuEventRouter() {
  const navigate = useNavigate();
  const navigateRef = useRef(navigate);
  useEffect(() => {
    navigateRef.current = navigate;
  });
  const registered = useRef(false);

  useEffect(() => {
    if (registered.current || !hasPageApi()) return;
    registered.current = true;
    void (async () => {
      for (const [event, route] of kMenuRoutes) {
        try {
          await listen(event, () => {
            if (window.location.pathname !== route) navigateRef.current(route);
          });
        } catch (error) {
          console.error(`Failed to listen for ${event}:`, error);
        }
      }
    })();
  }, []);
  return null;
}
