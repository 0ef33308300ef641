import { openStore, type KeyValueStore } from "../platform";

// The user-interface settings, stored whole under the key "ui" of the store file. Fields that a
// stored object holds beyond these are carried along unchanged.
export interface UiSettings {
  dark_mode: boolean;
  auto_mode: boolean;
  filter_page: boolean;
  quick_mode: boolean;
  language: string;
  current_folder: string;
  [extra: string]: unknown;
}

export const defaultUiSettings: Readonly<UiSettings> = Object.freeze({
  dark_mode: false,
  auto_mode: false,
  filter_page: false,
  quick_mode: false,
  language: "en",
  current_folder: "",
});

export const kSettingsFile = "settings.json";
export const kUiKey = "ui";
export const kSettingsKey = "settings";

// Every reader and writer opens the store anew; handles on one file share its values.
export function openSettingsStore(): Promise<KeyValueStore> {
  return openStore(kSettingsFile);
}

// The defaults overlaid field by field with a stored object (stored fields win).
export function mergeUiSettings(stored: unknown): UiSettings {
  if (stored === null || typeof stored !== "object" || Array.isArray(stored)) {
    return { ...defaultUiSettings };
  }
  return { ...defaultUiSettings, ...(stored as Record<string, unknown>) } as UiSettings;
}

// The language stored under "settings", or "" when there is none.
export async function readStoredLanguage(): Promise<string> {
  const store = await openSettingsStore();
  const settings = await store.get(kSettingsKey);
  if (settings && typeof settings === "object" && "language" in settings) {
    const language = (settings as { language: unknown }).language;
    if (typeof language === "string") return language;
  }
  return "";
}

// Told after every write of a settings value: null when the store file was written, else the
// host's reason (a read-only or full config folder), so that the page can say the choice will not
// outlast the run. A later write that succeeds writes every value the store holds.
export type SettingsWriteReport = (failure: string | null) => void;
const writeReports = new Set<SettingsWriteReport>();

export function onSettingsWrite(report: SettingsWriteReport): () => void {
  writeReports.add(report);
  return () => writeReports.delete(report);
}

function failureText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// Sets `key` in `store` and writes the store file; a rejected set or save is reported, then
// rethrown.
export async function writeSettingsValue(store: KeyValueStore, key: string, value: unknown): Promise<void> {
  try {
    await store.set(key, value);
    await store.save();
  } catch (error) {
    for (const report of writeReports) report(failureText(error));
    throw error;
  }
  for (const report of writeReports) report(null);
}

// Records `code` under "settings", starting from the defaults when nothing is stored yet.
export async function writeStoredLanguage(code: string): Promise<void> {
  const store = await openSettingsStore();
  const current = await store.get(kSettingsKey);
  const base =
    current && typeof current === "object" && !Array.isArray(current)
      ? (current as Record<string, unknown>)
      : { ...defaultUiSettings };
  await writeSettingsValue(store, kSettingsKey, { ...base, language: code });
}
