import type { PageApi } from "../platform";

export type Handler = (args: Record<string, unknown>) => unknown;

// A stand-in for the host's page API: commands answered by handlers, a key-value store in memory,
// and events emitted to the registered callbacks.
export interface MockPageApi extends PageApi {
  calls: Array<{ cmd: string; args: Record<string, unknown> }>;
  backendRequests: () => Array<Record<string, unknown>>;
  store: Map<string, unknown>;
  saves: number;
  emit: (event: string, payload: unknown) => void;
}

export function installMockPageApi(
  backend: (request: Record<string, unknown>) => unknown,
  handlers: Record<string, Handler> = {},
): MockPageApi {
  const callbacks = new Map<number, (payload: unknown) => void>();
  const listeners: Array<{ event: string; handler: number }> = [];
  let nextId = 1;
  const api: MockPageApi = {
    calls: [],
    store: new Map(),
    saves: 0,
    backendRequests: () =>
      api.calls.filter((call) => call.cmd === "call_backend").map((call) => JSON.parse(String(call.args.fdata))),
    async invoke(cmd, args = {}) {
      api.calls.push({ cmd, args });
      if (handlers[cmd]) return handlers[cmd](args);
      switch (cmd) {
        case "call_backend": {
          const reply = backend(JSON.parse(String(args.fdata)));
          return typeof reply === "string" ? reply : JSON.stringify(reply);
        }
        case "plugin:store|load":
          return 7;
        case "plugin:store|get":
          return [api.store.get(String(args.key)) ?? null, api.store.has(String(args.key))];
        case "plugin:store|set":
          api.store.set(String(args.key), structuredClone(args.value));
          return null;
        case "plugin:store|save":
          api.saves += 1;
          return null;
        case "plugin:event|listen":
          listeners.push({ event: String(args.event), handler: Number(args.handler) });
          return listeners.length;
        case "plugin:event|unlisten":
          return null;
        default:
          throw new Error(`command ${cmd} not found`);
      }
    },
    transformCallback(fn) {
      const id = nextId++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
    os: { platform: "linux" },
    emit(event, payload) {
      for (const listener of listeners) {
        if (listener.event === event) callbacks.get(listener.handler)?.({ event, id: 1, payload });
      }
    },
  };
  window.__SORVEL__ = api;
  return api;
}

export function removeMockPageApi() {
  delete window.__SORVEL__;
}
