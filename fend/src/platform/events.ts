import { invoke, pageApi, kNoPageApi } from "./pageApi";

export type Unlisten = () => void;

// The event that carries the paths of files dropped on the window.
export const kDragDropEvent = "sorvel://drag-drop";

export interface DragDropPayload {
  paths: string[];
  position?: { x: number; y: number };
}

// The host may hand a listener either the payload itself or an envelope {event, id, payload}.
function eventPayload(message: unknown): unknown {
  if (message !== null && typeof message === "object" && "payload" in message && "event" in message) {
    return (message as { payload: unknown }).payload;
  }
  return message;
}

// Registers `handler` for the application-wide event `event` from any window. Resolves with the
// function that stops listening; fails when the page API is absent or the host refuses.
export async function listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten> {
  const api = pageApi();
  if (!api) throw new Error(kNoPageApi);
  const callbackId = api.transformCallback((message) => handler(eventPayload(message)));
  let eventId: number;
  try {
    eventId = await invoke<number>("plugin:event|listen", { event, handler: callbackId });
  } catch (error) {
    api.unregisterCallback(callbackId);
    throw error;
  }
  let stopped = false;
  return () => {
    if (stopped) return;
    stopped = true;
    api.unregisterCallback(callbackId);
    invoke("plugin:event|unlisten", { event, eventId }).catch((error) =>
      console.error("Failed to stop listening:", error),
    );
  };
}
