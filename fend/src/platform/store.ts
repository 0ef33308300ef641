import { invoke } from "./pageApi";

// A handle on one key-value store file of the host. Values are plain JSON.
export interface KeyValueStore {
  get(key: string): Promise<unknown>;
  set(key: string, value: unknown): Promise<void>;
  save(): Promise<void>;
}

// Opens (or creates, on first save) the store file `path` in the application's config folder.
// Two handles on one file see the same values: the host keeps one store per path.
export async function openStore(path: string): Promise<KeyValueStore> {
  const rid = await invoke<number>("plugin:store|load", { path });
  return {
    async get(key) {
      const reply = await invoke<unknown>("plugin:store|get", { rid, key });
      if (!Array.isArray(reply)) return undefined;
      const [value, exists] = reply as [unknown, boolean];
      return exists ? value : undefined;
    },
    async set(key, value) {
      await invoke("plugin:store|set", { rid, key, value });
    },
    async save() {
      await invoke("plugin:store|save", { rid });
    },
  };
}

// Sent by the host when a store file could not be read (not a JSON object): the file was moved
// aside to `kept`, never lost, and the store started empty; the next save writes a fresh file.
export const kStoreResetEvent = "sorvel://store-reset";

export interface StoreResetPayload {
  path: string;
  kept: string;
}

export function storeResetPayload(value: unknown): StoreResetPayload | null {
  if (value === null || typeof value !== "object") return null;
  const { path, kept } = value as Record<string, unknown>;
  return typeof path === "string" && typeof kept === "string" ? { path, kept } : null;
}
