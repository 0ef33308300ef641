import { useEffect, useRef } from "react";
import { hasPageApi, listen, type Unlisten } from "../platform";

// Listens for the application-wide `event` while the calling page is shown. Leaving the page
// stops the listener, also when it is left before the registration has completed: the stop then
// follows the registration.
export function usePageEvent(event: string, handler: (payload: unknown) => void) {
  const handlerRef = useRef(handler);
  useEffect(() => {
    handlerRef.current = handler;
  });
  useEffect(() => {
    if (!hasPageApi()) return;
    let left = false;
    let stop: Unlisten | undefined;
    listen(event, (payload) => handlerRef.current(payload))
      .then((unlisten) => {
        if (left) unlisten();
        else stop = unlisten;
      })
      .catch((error) => console.error(`Failed to listen for ${event}:`, error));
    return () => {
      left = true;
      stop?.();
    };
  }, [event]);
}
