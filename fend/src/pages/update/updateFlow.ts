import type { DownloadEvent, UpdateRecord } from "../../platform";

// What the view needs of the updater; the platform module gives the real one, tests a fake.
export interface Updater {
  check(): Promise<UpdateRecord | null>;
  downloadAndInstall(update: UpdateRecord, onEvent: (event: DownloadEvent) => void): Promise<void>;
  relaunch(): Promise<void>;
}

// A line of the view as a dictionary key and a detail shown after it, so that a change of
// language re-labels the lines too.
export interface Line {
  key: string;
  detail: string;
}

export interface UpdateState {
  busy: boolean;
  status: Line | null;
  error: Line | null;
  held: UpdateRecord | null;
}

export const kIdle: UpdateState = { busy: false, status: null, error: null, held: null };

export type Apply = (change: Partial<UpdateState>) => void;

// The download's percent: downloaded of total, rounded to the nearest whole number with halves
// rounded up (1 of 3 is 33, 2 of 3 is 67); null while no length is known. More bytes than
// announced give more than 100.
export function downloadPercent(downloaded: number, total: number): number | null {
  if (!(total > 0)) return null;
  return Math.floor((downloaded * 100) / total + 0.5);
}

// The text of a failure: its message, else its plain text form.
function failureText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (error !== null && typeof error === "object" && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return error === undefined || error === null ? "" : String(error);
}

// The host's answer when this build was made without update endpoints or key. Trying again can
// never help, so the view says plainly, in the page's language, that the build does not update
// itself instead of the general failure line.
const kNotConfiguredPrefix = "Updates are not configured in this build";

function errorLine(error: unknown): Line {
  const text = failureText(error);
  if (text.startsWith(kNotConfiguredPrefix)) return { key: "update.notConfigured", detail: "" };
  return { key: "update.error", detail: text };
}

export async function runCheck(updater: Updater, apply: Apply): Promise<void> {
  apply({ busy: true, status: { key: "update.checking", detail: "" }, error: null, held: null });
  try {
    const found = await updater.check();
    if (!found) {
      apply({ status: { key: "update.current", detail: "" } });
    } else {
      apply({ held: found, status: { key: "update.found", detail: found.version } });
    }
  } catch (error) {
    console.error("Update check failed:", error);
    apply({ status: null, error: errorLine(error) });
  } finally {
    apply({ busy: false });
  }
}

// Downloads and installs `held`, then relaunches. A failed download or install keeps the update
// held so that the user may try again; once installed it is no longer held, also when the
// relaunch then fails.
export async function runInstall(updater: Updater, held: UpdateRecord | null, apply: Apply): Promise<void> {
  if (!held) return;
  apply({ busy: true, error: null });
  let downloaded = 0;
  let total = 0;
  const onEvent = (event: DownloadEvent) => {
    switch (event.event) {
      case "Started":
        total = event.data?.contentLength ?? 0;
        downloaded = 0;
        apply({ status: { key: "update.downloading", detail: "" } });
        break;
      case "Progress": {
        downloaded += event.data?.chunkLength ?? 0;
        const percent = downloadPercent(downloaded, total);
        if (percent !== null) apply({ status: { key: "update.downloading", detail: `${percent}%` } });
        break;
      }
      case "Finished":
        apply({ status: { key: "update.installing", detail: "" } });
        break;
    }
  };
  try {
    await updater.downloadAndInstall(held, onEvent);
    apply({ status: { key: "update.installed", detail: "" }, held: null });
    await updater.relaunch();
  } catch (error) {
    console.error("Update install failed:", error);
    apply({ status: null, error: errorLine(error) });
  } finally {
    apply({ busy: false });
  }
}

export function lineText(t: (key: string) => string, line: Line): string {
  return line.detail ? `${t(line.key)} ${line.detail}` : t(line.key);
}
