// Shared set-up of the page tests: a page server of our own (with its own config folder, so the
// store file starts empty), Debian's Chromium driven by playwright-core, test data files, and
// screenshots under <build>/screenshots/.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
export const buildDir = path.resolve(repoRoot, process.env.SORVEL_BUILD_DIR ?? "build");
export const screenshotDir = path.join(buildDir, "screenshots");

const kChromiumArgs = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--disable-quic",
  "--no-first-run",
];

export function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// Starts build/sorvel-page-server (with `args` added to its command line) and resolves with
// {url, origin, token, stop, configDir}.
export async function startPageServer(args = []) {
  const binary = process.env.SORVEL_PAGE_SERVER ?? path.join(buildDir, "sorvel-page-server");
  const configDir = tempDir("sorvel-config-");
  const child = spawn(binary, ["--port", "0", ...args], {
    env: { ...process.env, XDG_CONFIG_HOME: configDir, HOME: configDir },
    stdio: ["ignore", "pipe", "inherit"],
  });
  const lines = readline.createInterface({ input: child.stdout });
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("page server printed no address")), 20000);
    child.once("exit", (code) => reject(new Error(`page server ended with ${code}`)));
    lines.once("line", (line) => {
      clearTimeout(timer);
      resolve(line.trim());
    });
  });
  const parsed = new URL(url);
  return {
    url,
    origin: parsed.origin,
    token: parsed.searchParams.get("token"),
    configDir,
    async stop() {
      child.kill("SIGTERM");
      await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once("exit", resolve)));
    },
  };
}

// Stores `language` as the page's language choice, through the page API, as the settings do.
export async function storeLanguage(page, language) {
  await page.evaluate(async (code) => {
    const api = window.__SORVEL__;
    const rid = await api.invoke("plugin:store|load", { path: "settings.json" });
    await api.invoke("plugin:store|set", { rid, key: "settings", value: { language: code } });
    await api.invoke("plugin:store|save", { rid });
  }, language);
}

// Calls a test-only endpoint of the page server.
export async function testEndpoint(server, endpoint, body) {
  const response = await fetch(`${server.origin}/__test/${endpoint}`, {
    method: "POST",
    headers: { "content-type": "application/json", "x-sorvel-token": server.token },
    body: JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`/__test/${endpoint}: ${response.status} ${await response.text()}`);
}

export async function launchBrowser() {
  const profile = tempDir("sorvel-chromium-");
  return chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    viewport: { width: 1400, height: 660 },
    args: kChromiumArgs,
  });
}

export async function screenshot(page, name) {
  fs.mkdirSync(screenshotDir, { recursive: true });
  await page.screenshot({ path: path.join(screenshotDir, `${name}.png`) });
}

// A csv file of a header line and `rows` lines, line i (from 1) made by `line`, written in chunks.
function writeLines(folder, name, header, rows, line) {
  const file = path.join(folder, name);
  const out = fs.openSync(file, "w");
  let chunk = `${header}\n`;
  for (let row = 1; row <= rows; row++) {
    chunk += `${line(row)}\n`;
    if (chunk.length > 1 << 20) {
      fs.writeSync(out, chunk);
      chunk = "";
    }
  }
  fs.writeSync(out, chunk);
  fs.closeSync(out);
  return file;
}

// A csv of `rows` data rows: id, name, city, amount, flag. Row i (from 1) holds id i.
export function writeCsv(folder, name, rows) {
  const cities = ["Seoul", "Tokyo", "Sofia", "Lima"];
  return writeLines(folder, name, "id,name,city,amount,flag", rows, (row) =>
    `${row},Name ${row},${cities[row % 4]},${(row * 1.25).toFixed(2)},${row % 2 === 0}`,
  );
}

// A csv of `rows` data rows with two short columns: n (the row number from 1) and a tag.
export function writeNarrowCsv(folder, name, rows) {
  return writeLines(folder, name, "n,tag", rows, (row) => `${row},t${row % 7}`);
}

// A csv of columns c1..cN and `rows` data rows; the cell of row r (from 1) and column c is "rRcC".
export function writeWideCsv(folder, name, columns, rows) {
  const file = path.join(folder, name);
  const out = fs.openSync(file, "w");
  const line = (cell) => Array.from({ length: columns }, (_, index) => cell(index + 1)).join(",") + "\n";
  fs.writeSync(out, line((column) => `c${column}`));
  for (let row = 1; row <= rows; row++) fs.writeSync(out, line((column) => `r${row}c${column}`));
  fs.closeSync(out);
  return file;
}

// A page server, the browser and one main page loaded from it, for a file of tests that share them.
// A new tab on the main page, its script errors written to the test's output.
export async function newMainPage(browser, server) {
  const page = await browser.newPage();
  page.on("pageerror", (error) => console.error("page error:", error.message));
  await page.goto(server.url);
  await page.waitForSelector(".app-header");
  return page;
}

export async function openMainPage() {
  const server = await startPageServer();
  const browser = await launchBrowser();
  const page = await newMainPage(browser, server);
  return { server, browser, page };
}

// Empties the settings store, so that the next page starts in English with the light theme.
export async function clearSettings(page) {
  await page.evaluate(async () => {
    const api = window.__SORVEL__;
    const rid = await api.invoke("plugin:store|load", { path: "settings.json" });
    await api.invoke("plugin:store|clear", { rid });
    await api.invoke("plugin:store|save", { rid });
  });
}

// The request keys the back end answers with something other than "Unknown action". Tests of a
// feature whose request has not been built yet are skipped, with a note saying so.
export async function backendKeys(page, keys) {
  return page.evaluate(async (names) => {
    const known = {};
    for (const name of names) {
      const reply = JSON.parse(
        await window.__SORVEL__.invoke("call_backend", { fdata: JSON.stringify({ [name]: true }) }),
      );
      known[name] = reply.message !== "Unknown action";
    }
    return known;
  }, keys);
}

// The scroll position of the full preview that puts row `row` (from 0) at the top of its view: the
// body is 28 px a row up to 15,000,000 px, and a longer table spreads the scroll range over its
// rows.
export async function scrollFullPreviewTo(page, row, rowCount) {
  return page.locator('[data-testid="preview-scroller"]').evaluate(
    (element, [target, count]) => {
      const view = element.clientHeight - (element.querySelector("thead")?.offsetHeight ?? 0);
      const table = count * 28;
      const body = Math.min(table, 15000000);
      const top = body >= table ? target * 28 : Math.ceil((target * 28 * (body - view)) / (table - view));
      element.scrollTop = top;
      return element.scrollTop;
    },
    [row, rowCount],
  );
}

// Picks a preview mode ("Peek", "Head", "Tail", "Full") as a user does, on its button.
export async function choosePreviewMode(page, label) {
  await page.click(`[aria-label="Preview row mode"] >> text=${label}`);
}

// The "#" cell of the row at the top (or, with `fromBottom`, the bottom) of the full preview's
// view, or null when no row stands there.
export async function previewRowAt(page, fromBottom = false) {
  return page.locator('[data-testid="preview-scroller"]').evaluate((element, bottom) => {
    const head = element.querySelector("thead th")?.getBoundingClientRect();
    if (!head) return null;
    const box = element.getBoundingClientRect();
    const y = bottom ? Math.min(box.bottom, element.getBoundingClientRect().top + element.clientHeight) - 4 : head.bottom + 4;
    const row = document.elementFromPoint(box.left + 20, y)?.closest("tr");
    // A row whose window is still on its way (drawn as a placeholder) is not shown yet.
    const shown = row && !row.classList.contains("preview-spacer") && !row.classList.contains("preview-row--pending");
    return shown ? (row.querySelector("td")?.textContent ?? null) : null;
  }, fromBottom);
}

// Waits until the full preview shows `number` at the top (or bottom) of its view.
export async function waitForPreviewRow(page, number, { fromBottom = false, timeout = 20000 } = {}) {
  const deadline = Date.now() + timeout;
  let seen = await previewRowAt(page, fromBottom);
  while (seen !== number && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 25));
    seen = await previewRowAt(page, fromBottom);
  }
  return seen;
}

// Waits until the status line's text matches `pattern`; resolves with the text.
export async function waitForStatusText(page, pattern, timeout = 20000) {
  await page.waitForFunction(
    (source) => new RegExp(source).test(document.querySelector(".status-bar")?.textContent.trim() ?? ""),
    pattern.source,
    { timeout },
  );
  return (await page.textContent(".status-bar")).trim();
}

// Waits until the toast's text matches `pattern`; resolves with the text.
export async function waitForToastText(page, pattern) {
  await page.waitForFunction((source) => new RegExp(source).test(document.querySelector(".notify")?.textContent ?? ""), pattern.source);
  return (await page.textContent(".notify")).trim();
}

// Opens `file` as the user does: the file chip's dialog, answered by the page server.
export async function openFileThroughDialog(page, server, file, timeout = 20000) {
  await testEndpoint(server, "dialog", { paths: [file] });
  await page.click(".file-chip");
  await waitForStatusText(page, new RegExp(`^File loaded: ${path.basename(file).replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`), timeout);
}

// Replaces the set files of `folder` by `sets` ({file name: content}; a text is written as it is).
export function writeSetFiles(folder, sets) {
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(folder, { recursive: true });
  for (const [name, content] of Object.entries(sets)) {
    fs.writeFileSync(path.join(folder, name), typeof content === "string" ? content : JSON.stringify(content, null, 2));
  }
}

// The Saved tab's entry of the set `name` of `kind` ("filter" or "group").
export function savedEntry(page, kind, name) {
  return page.locator(`.saved-entry[data-kind="${kind}"]`, {
    has: page.locator(".saved-entry__name", { hasText: new RegExp(`^(Group: )?${name}$`) }),
  });
}
