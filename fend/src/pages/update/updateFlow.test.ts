import { describe, expect, it, vi } from "vitest";
import type { DownloadEvent, UpdateRecord } from "../../platform";
import { downloadPercent, kIdle, lineText, runCheck, runInstall, type UpdateState, type Updater } from "./updateFlow";

const kFound: UpdateRecord = { rid: 3, version: "1.0.2", currentVersion: "1.0.1" };

// A fake updater: the check's answer, the download's events, then how download and relaunch end.
function fakeUpdater(options: {
  check?: () => Promise<UpdateRecord | null>;
  events?: DownloadEvent[];
  install?: () => Promise<void>;
  relaunch?: () => Promise<void>;
}): Updater & { relaunches: number } {
  const updater = {
    relaunches: 0,
    check: options.check ?? (async () => null),
    async downloadAndInstall(_update: UpdateRecord, onEvent: (event: DownloadEvent) => void) {
      for (const event of options.events ?? []) onEvent(event);
      await (options.install ?? (async () => {}))();
    },
    async relaunch() {
      updater.relaunches += 1;
      await (options.relaunch ?? (async () => {}))();
    },
  };
  return updater;
}

const english: Record<string, string> = {
  "update.checking": "Checking for updates...",
  "update.current": "Sorvel is up to date.",
  "update.found": "Update found:",
  "update.downloading": "Downloading update...",
  "update.installing": "Installing update...",
  "update.installed": "Update installed. Restarting...",
  "update.error": "Failed to check for updates. Please try again later.",
};
const t = (key: string) => english[key] ?? key;

// Runs a flow from `start` and records the state after every change, as lines of text.
async function run(start: UpdateState, flow: (apply: (change: Partial<UpdateState>) => void) => Promise<void>) {
  let state = start;
  const seen: Array<{ busy: boolean; status: string; error: string; held: string }> = [];
  await flow((change) => {
    state = { ...state, ...change };
    seen.push({
      busy: state.busy,
      status: state.status ? lineText(t, state.status) : "",
      error: state.error ? lineText(t, state.error) : "",
      held: state.held?.version ?? "",
    });
  });
  return { state, seen, last: seen[seen.length - 1] };
}

describe("downloadPercent", () => {
  it.each([
    [1, 3, 33],
    [2, 3, 67],
    [1, 2, 50],
    [1, 8, 13], // 12.5: halves round up
    [3, 3, 100],
    [4, 3, 133], // more than announced
    [0, 3, 0],
    [5, 0, null], // no length announced
  ])("%i of %i gives %j", (downloaded, total, percent) => {
    expect(downloadPercent(downloaded, total)).toBe(percent);
  });
});

describe("check", () => {
  it("finds nothing newer: up to date, no update held", async () => {
    const { seen, last } = await run(kIdle, (apply) => runCheck(fakeUpdater({}), apply));
    expect(seen[0]).toEqual({ busy: true, status: "Checking for updates...", error: "", held: "" });
    expect(last).toEqual({ busy: false, status: "Sorvel is up to date.", error: "", held: "" });
  });

  it("finds 1.0.2 and holds it", async () => {
    const { last, state } = await run(kIdle, (apply) => runCheck(fakeUpdater({ check: async () => kFound }), apply));
    expect(last).toEqual({ busy: false, status: "Update found: 1.0.2", error: "", held: "1.0.2" });
    expect(state.held).toBe(kFound);
  });

  it("forgets a held update and a previous error before it asks", async () => {
    const start: UpdateState = { ...kIdle, held: kFound, error: { key: "update.error", detail: "x" } };
    const { seen } = await run(start, (apply) => runCheck(fakeUpdater({}), apply));
    expect(seen[0]).toMatchObject({ busy: true, error: "", held: "" });
  });

  it.each([
    [new Error("no endpoint answered"), "Failed to check for updates. Please try again later. no endpoint answered"],
    ["plain text", "Failed to check for updates. Please try again later. plain text"],
    [new Error(""), "Failed to check for updates. Please try again later."],
    // A build without update endpoints: trying again never helps, so the line is the plain
    // "does not update itself" text (shown here by its key) and not the general failure.
    [
      new Error("Updates are not configured in this build: no update endpoint or public key was set when it was built"),
      "update.notConfigured",
    ],
  ])("fails with %j: the error line, no status, the console told", async (failure, line) => {
    const console = vi.spyOn(globalThis.console, "error").mockImplementation(() => {});
    const updater = fakeUpdater({ check: () => Promise.reject(failure) });
    const { last } = await run(kIdle, (apply) => runCheck(updater, apply));
    expect(last).toEqual({ busy: false, status: "", error: line, held: "" });
    expect(console).toHaveBeenCalledWith("Update check failed:", failure);
  });
});

describe("install", () => {
  const held: UpdateState = { ...kIdle, held: kFound, status: { key: "update.found", detail: "1.0.2" } };

  it("follows the download with percents, installs and relaunches", async () => {
    const updater = fakeUpdater({
      events: [
        { event: "Started", data: { contentLength: 3 } },
        { event: "Progress", data: { chunkLength: 1 } },
        { event: "Progress", data: { chunkLength: 1 } },
        { event: "Progress", data: { chunkLength: 1 } },
        { event: "Finished" },
      ],
    });
    const { seen, last } = await run(held, (apply) => runInstall(updater, kFound, apply));
    expect(seen.map((step) => step.status)).toEqual([
      "Update found: 1.0.2",
      "Downloading update...",
      "Downloading update... 33%",
      "Downloading update... 67%",
      "Downloading update... 100%",
      "Installing update...",
      "Update installed. Restarting...",
      "Update installed. Restarting...",
    ]);
    expect(seen.slice(0, -1).every((step) => step.busy)).toBe(true);
    expect(last).toEqual({ busy: false, status: "Update installed. Restarting...", error: "", held: "" });
    expect(updater.relaunches).toBe(1);
  });

  it("shows no percent while no length is announced", async () => {
    const updater = fakeUpdater({
      events: [{ event: "Started", data: {} }, { event: "Progress", data: { chunkLength: 10 } }],
      install: () => new Promise(() => {}),
    });
    let status = "";
    void runInstall(updater, kFound, (change) => {
      if (change.status) status = lineText(t, change.status);
    });
    await Promise.resolve();
    expect(status).toBe("Downloading update...");
  });

  it("keeps the update held after a failed download, so that Update can be pressed again", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const updater = fakeUpdater({
      events: [{ event: "Started", data: { contentLength: 3 } }],
      install: () => Promise.reject(new Error("The signature of the update does not verify")),
    });
    const { last } = await run(held, (apply) => runInstall(updater, kFound, apply));
    expect(last).toEqual({
      busy: false,
      status: "",
      error: "Failed to check for updates. Please try again later. The signature of the update does not verify",
      held: "1.0.2",
    });
    expect(updater.relaunches).toBe(0);
    expect(console.error).toHaveBeenCalledWith("Update install failed:", expect.any(Error));
  });

  it("holds no update once installed, also when the relaunch fails", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const updater = fakeUpdater({ relaunch: () => Promise.reject(new Error("Cannot restart")) });
    const { last } = await run(held, (apply) => runInstall(updater, kFound, apply));
    expect(last).toEqual({
      busy: false,
      status: "",
      error: "Failed to check for updates. Please try again later. Cannot restart",
      held: "",
    });
  });

  it("does nothing without a held update", async () => {
    const { seen } = await run(kIdle, (apply) => runInstall(fakeUpdater({}), null, apply));
    expect(seen).toEqual([]);
  });
});
