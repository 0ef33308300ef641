import { invoke, pageApi, kNoPageApi } from "./pageApi";

// A newer release as the host's updater offers it. `rid` names it in later commands.
export interface UpdateRecord {
  rid: number;
  version: string;
  currentVersion?: string;
  date?: string;
  body?: string;
}

// The download's progress, in this order: one Started, any number of Progress, one Finished.
export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

// Asks the configured endpoints for a newer release: null when there is none.
export async function checkForUpdate(): Promise<UpdateRecord | null> {
  const found = await invoke<UpdateRecord | null>("plugin:updater|check", {});
  return found ?? null;
}

// Downloads the release, reporting progress to `onEvent`, then installs it once its signature
// verifies. Resolves when the install step is done; fails with the updater's error text (a package
// that does not verify included). The progress callback lives exactly as long as the command.
export async function downloadAndInstall(update: UpdateRecord, onEvent: (event: DownloadEvent) => void): Promise<void> {
  const api = pageApi();
  if (!api) throw new Error(kNoPageApi);
  const channel = api.transformCallback((message) => onEvent(message as DownloadEvent));
  try {
    await invoke("plugin:updater|download_and_install", { rid: update.rid, onEvent: channel });
  } finally {
    api.unregisterCallback(channel);
  }
}

// Starts the program anew (after an install, the new program file).
export async function relaunch(): Promise<void> {
  await invoke("plugin:process|restart", {});
}
