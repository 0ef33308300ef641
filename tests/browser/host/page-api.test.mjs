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
