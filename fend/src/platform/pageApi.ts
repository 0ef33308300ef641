// The page API object that the host injects into every page. This folder is the only code that
// touches it; pages call the small wrappers beside this file.

export interface PageApi {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  transformCallback(fn: (payload: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
  os?: { platform?: string };
}

declare global {
  interface Window {
    __SORVEL__?: PageApi;
  }
}

export const kNoPageApi = "The page API is not available";

export function pageApi(): PageApi | undefined {
  return typeof window === "undefined" ? undefined : window.__SORVEL__;
}

export function hasPageApi(): boolean {
  return pageApi() !== undefined;
}

// Runs one host command. Fails with the host's error text, or with kNoPageApi in a plain browser.
export async function invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  const api = pageApi();
  if (!api) throw new Error(kNoPageApi);
  return (await api.invoke(cmd, args)) as T;
}
