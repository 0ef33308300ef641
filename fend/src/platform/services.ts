import { invoke, pageApi } from "./pageApi";

// The application command through which every back-end request travels; resolves with the reply
// text exactly as the back end wrote it.
export function callBackend(fdata: string): Promise<unknown> {
  return invoke<unknown>("call_backend", { fdata });
}

// The native open dialog for one file. Resolves with the chosen path, or null when cancelled.
export async function openFileDialog(defaultPath?: string): Promise<string | null> {
  const options: Record<string, unknown> = { multiple: false, directory: false };
  if (defaultPath) options.defaultPath = defaultPath;
  const chosen = await invoke<unknown>("plugin:dialog|open", { options });
  if (Array.isArray(chosen)) return typeof chosen[0] === "string" ? chosen[0] : null;
  return typeof chosen === "string" ? chosen : null;
}

// Opens a folder or a web address with the system.
export async function shellOpen(path: string): Promise<void> {
  await invoke("plugin:shell|open", { path });
}

// The platform name the host reports without a command ("linux", "windows", "macos"); empty in a
// plain browser.
export function platformName(): string {
  return pageApi()?.os?.platform ?? "";
}

export async function setWindowSize(width: number, height: number): Promise<void> {
  await invoke("plugin:window|set_size", {
    label: "main",
    value: { width, height },
  });
}

export async function centerWindow(): Promise<void> {
  await invoke("plugin:window|center", { label: "main" });
}

// Opens a web address in the system's browser; where the shell cannot (no page API, not
// permitted), in a new window of the page instead. Nothing is shown either way.
export async function openExternal(address: string): Promise<void> {
  try {
    await shellOpen(address);
  } catch {
    window.open(address, "_blank", "noopener,noreferrer");
  }
}
