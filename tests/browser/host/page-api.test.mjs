// The page API of the page server as a page meets it: the round trip to the back end, the
// permission table, events from the menu and from file drops, the file dialog, the store, and
// the token and content policy that guard the server.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { launchBrowser, screenshot, startPageServer, testEndpoint } from "../pages/harness.mjs";

let server;
let browser;
let page;
let firstResponse;

before(async () => {
  server = await startPageServer();
  browser = await launchBrowser();
  page = await browser.newPage();
  firstResponse = await page.goto(server.url);
  await page.waitForFunction(() => window.__SORVEL__ !== undefined);
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// Runs invoke in the page: {ok, value} or {ok: false, error}.
function invoke(cmd, args) {
  return page.evaluate(
    async ([name, payload]) => {
      try {
        return { ok: true, value: await window.__SORVEL__.invoke(name, payload) };
      } catch (error) {
        return { ok: false, error: error.message };
      }
    },
    [cmd, args],
  );
}

// Registers a listener in the page; the events it receives collect in window.__received[event].
async function listen(event) {
  return page.evaluate(async (name) => {
    window.__received ??= {};
    window.__received[name] = [];
    const handler = window.__SORVEL__.transformCallback((message) => window.__received[name].push(message));
    return window.__SORVEL__.invoke("plugin:event|listen", { event: name, target: { kind: "Any" }, handler });
  }, event);
}

async function received(event, count) {
  await page.waitForFunction(([name, n]) => window.__received[name].length >= n, [event, count]);
  return page.evaluate((name) => window.__received[name], event);
}

describe("page API", () => {
  test("call_backend reaches the back end and answers its reply text", async () => {
    const answer = await invoke("call_backend", { fdata: JSON.stringify({ reset_master: true }) });
    assert.equal(answer.ok, true);
    assert.equal(typeof answer.value, "string");
    assert.equal(JSON.parse(answer.value).status, "ok");
    const bad = await invoke("call_backend", { fdata: "not json" });
    assert.equal(JSON.parse(bad.value).status, "500");
    await screenshot(page, "host-page-api");
  });

  test("commands outside the table, unknown names and bad arguments are refused", async () => {
    assert.deepEqual(await invoke("plugin:window|close", { label: "main" }), {
      ok: false,
      error: 'plugin:window|close not allowed: the window "main" has no permission for it',
    });
    assert.deepEqual(await invoke("plugin:os|platform", {}), {
      ok: false,
      error: 'plugin:os|platform not allowed: the window "main" has no permission for it',
    });
    assert.deepEqual(await invoke("Call_Backend", { fdata: "{}" }), {
      ok: false,
      error: "command Call_Backend not found",
    });
    const missing = await invoke("call_backend", {});
    assert.match(missing.error, /^invalid args `fdata` for command `call_backend`/);
    assert.equal(await page.evaluate(() => window.__SORVEL__.os.platform), "linux");
  });

  test("menu events reach the listening page with a null payload", async () => {
    const listener = await listen("open-manual");
    await testEndpoint(server, "menu", { id: "manual" });
    const [message] = await received("open-manual", 1);
    assert.deepEqual(message, { event: "open-manual", id: listener, payload: null });
  });

  test("dropped files arrive as the drag-and-drop event with their paths", async () => {
    await listen("sorvel://drag-drop");
    await testEndpoint(server, "drop", { paths: ["/data/a.csv", "/data/b.csv"], position: { x: 3, y: 4 } });
    const [message] = await received("sorvel://drag-drop", 1);
    assert.deepEqual(message.payload, { paths: ["/data/a.csv", "/data/b.csv"], position: { x: 3, y: 4 } });
  });

  test("the file dialog answers the queued path, then null", async () => {
    await testEndpoint(server, "dialog", { paths: ["/data/in.csv"] });
    assert.deepEqual(await invoke("plugin:dialog|open", { options: { multiple: false, directory: false } }), {
      ok: true,
      value: "/data/in.csv",
    });
    assert.deepEqual(await invoke("plugin:dialog|open", {}), { ok: true, value: null });
  });

  test("the store keeps settings.json in the config folder", async () => {
    const rid = (await invoke("plugin:store|load", { path: "settings.json" })).value;
    await invoke("plugin:store|set", { rid, key: "settings", value: { language: "ko" } });
    assert.deepEqual((await invoke("plugin:store|get", { rid, key: "settings" })).value, [{ language: "ko" }, true]);
    assert.equal((await invoke("plugin:store|save", { rid })).ok, true);
    const file = path.join(server.configDir, "com.nivo.sorvel", "settings.json");
    assert.deepEqual(JSON.parse(fs.readFileSync(file, "utf8")), { settings: { language: "ko" } });
  });

  test("window commands are recorded by the page server", async () => {
    assert.equal((await invoke("plugin:window|set_size", { label: "main", value: { width: 1200, height: 152 } })).ok, true);
    const log = await (await fetch(`${server.origin}/__test/log`, { headers: { "x-sorvel-token": server.token } })).json();
    assert.deepEqual(log.at(-1), { cmd: "plugin:window|set_size", args: { width: 1200, height: 152 } });
  });

  test("pages carry the content policy and every request needs the token", async () => {
    assert.match(firstResponse.headers()["content-security-policy"], /script-src 'self'/);
    assert.equal((await fetch(`${server.origin}/`)).status, 403);
    assert.equal((await fetch(`${server.origin}/?token=wrong`)).status, 403);
    assert.equal((await fetch(`${server.origin}/manual`, { headers: { "x-sorvel-token": server.token } })).status, 200);
  });
});

// Pages of a page server of their own, so that no other page listens for what they are sent.
describe("a freshly loaded page", () => {
  let own;
  let fresh;

  after(async () => {
    await fresh?.close();
    await own?.stop();
  });

  async function openFresh(before) {
    await fresh?.close();
    await own?.stop();
    own = await startPageServer();
    before?.(own);
    fresh = await browser.newPage();
  }

  // The page registers its menu listeners a moment after it loads; what the menu sends meanwhile
  // is held for them, so the manual opens on the first click.
  for (const moment of ["commit", "load"]) {
    test(`gets a menu event sent the moment it is at "${moment}"`, async () => {
      await openFresh();
      await fresh.goto(own.url, { waitUntil: moment });
      await testEndpoint(own, "menu", { id: "manual" });
      await fresh.waitForFunction(() => location.pathname === "/manual", null, { timeout: 10000 });
    });
  }

  test("says once that unreadable settings were reset, keeps the old file and writes a fresh one", async () => {
    let settingsDir;
    await openFresh((server) => {
      settingsDir = path.join(server.configDir, "com.nivo.sorvel");
      fs.mkdirSync(settingsDir, { recursive: true });
      fs.writeFileSync(path.join(settingsDir, "settings.json"), "[1, 2]");
    });
    await fresh.goto(own.url);
    const notice = fresh.locator(".settings-reset");
    await notice.waitFor();
    assert.match(await notice.innerText(), /settings were reset to their defaults/);
    assert.match(await notice.innerText(), /settings\.json\.bad/);
    await screenshot(fresh, "host-settings-reset-notice");
    assert.equal(fs.readFileSync(path.join(settingsDir, "settings.json.bad"), "utf8"), "[1, 2]");
    assert.equal(fs.existsSync(path.join(settingsDir, "settings.json")), false);

    // A choice is saved again, into a fresh file.
    await fresh.evaluate(async () => {
      const rid = await window.__SORVEL__.invoke("plugin:store|load", { path: "settings.json" });
      await window.__SORVEL__.invoke("plugin:store|set", { rid, key: "settings", value: { language: "ja" } });
      await window.__SORVEL__.invoke("plugin:store|save", { rid });
    });
    assert.deepEqual(JSON.parse(fs.readFileSync(path.join(settingsDir, "settings.json"), "utf8")), {
      settings: { language: "ja" },
    });
    await fresh.locator(".settings-reset__close").click();
    await fresh.reload();
    await fresh.waitForFunction(() => window.__SORVEL__ !== undefined);
    await fresh.waitForTimeout(500);
    assert.equal(await fresh.locator(".settings-reset").count(), 0);
  });

  test("refuses an invoke nested too deeply, and goes on serving", async () => {
    await openFresh();
    await fresh.goto(own.url);
    const deep = `{"cmd":"plugin:event|emit","args":{"event":"x","payload":${"[".repeat(100000)}${"]".repeat(100000)}}}`;
    const response = await fetch(`${own.origin}/__sorvel/invoke`, {
      method: "POST",
      headers: { "content-type": "application/json", "x-sorvel-token": own.token, "x-sorvel-page": "probe" },
      body: deep,
    });
    assert.equal(response.status, 400);
    assert.deepEqual(await response.json(), {
      ok: false,
      value: "Bad invoke: it nests lists and objects more than 256 deep",
    });
    const answer = await fresh.evaluate(() => window.__SORVEL__.invoke("call_backend", { fdata: "{}" }));
    assert.equal(JSON.parse(answer).message, "Unknown action");
  });
});
