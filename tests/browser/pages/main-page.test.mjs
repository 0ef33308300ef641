// The main page as a user works with it, against the page server and the real back end.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, afterEach, before, beforeEach, describe, test } from "node:test";
import {
  backendKeys,
  launchBrowser,
  screenshot,
  startPageServer,
  tempDir,
  testEndpoint,
  writeCsv,
} from "./harness.mjs";

const kShownRows = ".preview-table tbody tr:not(.preview-spacer)";

let server;
let browser;
let page;
let data;
let handles;

// Skips a test whose back-end request does not exist yet.
function needs(t, ...keys) {
  const missing = keys.filter((key) => !handles[key]);
  if (missing.length === 0) return false;
  t.skip(`the back end does not answer ${missing.join(", ")} yet`);
  return true;
}

async function statusText() {
  return (await page.textContent(".status-bar")).trim();
}

async function waitForStatus(text, timeout = 20000) {
  await page.waitForFunction((want) => document.querySelector(".status-bar")?.textContent.trim() === want, text, {
    timeout,
  });
}

async function columnChips() {
  return page.$$eval(".column-chip", (chips) => chips.map((chip) => chip.textContent));
}

async function selectedChips() {
  return page.$$eval('[data-testid="selected-columns"] .chip', (chips) => chips.map((chip) => chip.textContent));
}

async function headCells() {
  return page.$$eval(".preview-table thead th", (cells) => cells.map((cell) => cell.textContent));
}

async function rowNumbers() {
  return page.$$eval(`${kShownRows} td.preview-table__num`, (cells) => cells.map((cell) => cell.textContent));
}

// Opens `file` through the dialog and waits until the page has drawn the reply (the status line
// alone may already read the same from an earlier load of that file).
async function openThroughDialog(file) {
  await testEndpoint(server, "dialog", { paths: [file] });
  const replied = page.waitForResponse((response) => (response.request().postData() ?? "").includes("master_file"));
  await page.click(".file-chip");
  await replied;
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await waitForStatus(`File loaded: ${path.basename(file)}`);
}

// The settings file of the page server once `ready` holds for it (or, after 20 s, as it is).
async function storedSettings(ready) {
  const file = path.join(server.configDir, "com.nivo.sorvel", "settings.json");
  const read = () => (fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, "utf8")) : null);
  const deadline = Date.now() + 20000;
  let values = read();
  while (!ready(values) && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 25));
    values = read();
  }
  return values;
}

async function chooseMode(label) {
  await page.click(`[aria-label="Preview row mode"] >> text=${label}`);
}

before(async () => {
  data = tempDir("sorvel-data-");
  writeCsv(data, "people.csv", 25);
  writeCsv(data, "dropped.csv", 8);
  writeCsv(data, "big.csv", 10000);
  writeCsv(data, "saved.csv", 30);
  server = await startPageServer();
  browser = await launchBrowser();
});

// Every test starts on a newly loaded main page: it shares the page server (its back end and its
// settings store) with the others, and opens whatever file it needs itself.
beforeEach(async () => {
  page = await browser.newPage();
  page.on("pageerror", (error) => console.error("page error:", error.message));
  await page.goto(server.url);
  await page.waitForSelector(".app-header");
  handles ??= await backendKeys(page, ["header_row", "selected_columns", "get_preview_slice", "save_current_file"]);
});

afterEach(async () => {
  await page?.close();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

describe("main page", () => {
  test("starts empty and opens a csv through the dialog", async () => {
    assert.equal((await page.textContent(".file-chip")).trim(), "Select File");
    assert.match(await page.textContent('[data-testid="column-list"]'), /Drop a CSV \/ Excel file here/);

    await openThroughDialog(path.join(data, "people.csv"));
    assert.deepEqual(await columnChips(), ["id", "name", "city", "amount", "flag"]);
    assert.equal((await page.textContent(".file-chip")).trim(), "people.csv");
    assert.equal(await page.getAttribute(".file-chip", "title"), path.join(data, "people.csv"));
    assert.match(await page.textContent('[data-testid="preview-counts"]'), /Columns: 5 \| Rows: 25/);
    // 25 rows: the first ten, three separator rows, the last ten.
    const numbers = await rowNumbers();
    assert.deepEqual(numbers.slice(8, 15), ["9", "10", "...", "...", "...", "16", "17"]);
    assert.equal(numbers.at(-1), "25");
    await screenshot(page, "main-opened-by-dialog");
  });

  test("loads the first of several dropped files", async () => {
    await testEndpoint(server, "drop", { paths: [path.join(data, "dropped.csv"), path.join(data, "people.csv")] });
    await waitForStatus("File loaded: dropped.csv");
    assert.match(await page.textContent('[data-testid="preview-counts"]'), /Rows: 8/);
    assert.deepEqual(await rowNumbers(), ["1", "2", "3", "4", "5", "6", "7", "8"]);
    await screenshot(page, "main-opened-by-drop");
  });

  test("sets a header row after the pause", async (t) => {
    if (needs(t, "header_row")) return;
    await openThroughDialog(path.join(data, "people.csv"));
    await page.fill('input[aria-label="Header row"]', "2");
    await waitForStatus("Header row set to : 2");
    // Data row 2 became the header: its cells name the columns now.
    assert.deepEqual(await columnChips(), ["2", "Name 2", "Sofia", "2.5", "true"]);
    assert.match(await page.textContent(".notify"), /Header row set to : 2/);
    await screenshot(page, "main-header-row");
    await page.fill('input[aria-label="Header row"]', "0");
    await waitForStatus("Header row set to : 0");
    assert.deepEqual(await columnChips(), ["id", "name", "city", "amount", "flag"]);
  });

  test("selects columns, reorders them by dragging and applies them", async (t) => {
    if (needs(t, "selected_columns")) return;
    await openThroughDialog(path.join(data, "people.csv"));
    for (const name of ["id", "city", "amount"]) await page.click(`.column-chip >> text="${name}"`);
    assert.deepEqual(await selectedChips(), ["id", "city", "amount"]);

    // A click without movement removes a chip instead of dragging it.
    await page.click('[data-testid="selected-columns"] .chip >> text="city"');
    assert.deepEqual(await selectedChips(), ["id", "amount"]);
    await page.click('.column-chip >> text="city"');
    assert.deepEqual(await selectedChips(), ["id", "amount", "city"]);

    // Drag "amount" onto "id": it moves to the front.
    const from = await page.locator('[data-testid="selected-columns"] .chip', { hasText: "amount" }).boundingBox();
    const to = await page.locator('[data-testid="selected-columns"] .chip', { hasText: "id" }).boundingBox();
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page.mouse.down();
    for (let step = 1; step <= 12; step++) {
      const x = from.x + from.width / 2 + ((to.x + 4 - (from.x + from.width / 2)) * step) / 12;
      await page.mouse.move(x, to.y + to.height / 2);
    }
    await page.mouse.up();
    await page.waitForFunction(
      () => document.querySelector('[data-testid="selected-columns"] .chip')?.textContent === "amount",
    );
    assert.deepEqual(await selectedChips(), ["amount", "id", "city"]);

    // For 50 ms after a drop the drag-and-drop library swallows every click (the one that ends a
    // drag must not act); a user whose click did nothing clicks again.
    for (let attempt = 1; ; attempt++) {
      await page.click(".btn-apply");
      const applied = await waitForStatus("Applied 3 columns", attempt < 5 ? 2000 : 20000).then(
        () => true,
        (error) => (attempt < 5 ? false : Promise.reject(error)),
      );
      if (applied) break;
    }
    assert.deepEqual(await headCells(), ["#", "amount", "id", "city"]);
    assert.match(await page.textContent('[data-testid="preview-counts"]'), /Columns: 3 \| Rows: 25/);
    await screenshot(page, "main-selection-applied");
  });

  test("switches preview modes", async (t) => {
    if (needs(t, "get_preview_slice")) return;
    await openThroughDialog(path.join(data, "people.csv"));
    await chooseMode("Head");
    await page.waitForFunction((selector) => document.querySelectorAll(selector).length === 25, kShownRows);
    assert.deepEqual((await rowNumbers()).slice(0, 3), ["1", "2", "3"]);
    await chooseMode("Tail");
    await page.waitForFunction((selector) => document.querySelectorAll(selector).length === 25, kShownRows);
    assert.equal((await rowNumbers()).at(-1), "25");
    await chooseMode("Peak");
    assert.equal((await rowNumbers()).length, 23);
    await screenshot(page, "main-peek");
  });

  test("scrolls the full mode of a 10,000-row file window by window", async (t) => {
    if (needs(t, "get_preview_slice")) return;
    await openThroughDialog(path.join(data, "big.csv"));
    await chooseMode("Full");
    await page.waitForFunction((selector) => document.querySelectorAll(selector).length === 50, kShownRows);
    const scroller = page.locator('[data-testid="preview-scroller"]');
    // The spacer rows make the scroll range cover every row at 28 px.
    const height = await scroller.evaluate((element) => element.scrollHeight);
    assert.ok(height >= 10000 * 28, `scroll height ${height}`);

    await scroller.evaluate((element) => {
      element.scrollTop = 28 * 5000;
    });
    await page.waitForFunction(
      (selector) => document.querySelector(`${selector} td.preview-table__num`)?.textContent === "4951",
      kShownRows,
      { timeout: 20000 },
    );
    const numbers = await rowNumbers();
    assert.equal(numbers.length, 101);
    assert.equal(numbers.at(-1), "5051");
    // The row under the sticky head is the one the scroll offset names.
    const topRow = await scroller.evaluate((element) => {
      const head = element.querySelector("thead th").getBoundingClientRect();
      const box = element.getBoundingClientRect();
      const cell = document.elementFromPoint(box.left + 20, head.bottom + 4);
      return cell?.closest("tr")?.querySelector("td")?.textContent;
    });
    assert.equal(topRow, "5001");
    await screenshot(page, "main-full-middle");

    await scroller.evaluate((element) => {
      element.scrollTop = element.scrollHeight;
    });
    await page.waitForFunction(
      (selector) => [...document.querySelectorAll(`${selector} td.preview-table__num`)].at(-1)?.textContent === "10000",
      kShownRows,
      { timeout: 20000 },
    );
    assert.equal((await rowNumbers()).length, 50);
    await screenshot(page, "main-full-bottom");
  });

  test("saves twice; the second file is numbered", async (t) => {
    if (needs(t, "save_current_file")) return;
    await openThroughDialog(path.join(data, "saved.csv"));
    await page.fill('input[aria-label="Output file name"]', "");
    await page.click(".btn-save");
    await waitForStatus("File saved as: saved_flt.csv");
    await page.click(".btn-save");
    await page.waitForFunction(() => {
      const text = document.querySelector(".status-bar")?.textContent.trim() ?? "";
      return text.startsWith("File saved as: ") && text !== "File saved as: saved_flt.csv";
    });
    const second = (await statusText()).slice("File saved as: ".length);
    assert.match(second, /^saved_flt.*\.csv$/);
    assert.ok(fs.existsSync(path.join(data, "saved_flt.csv")));
    assert.ok(fs.existsSync(path.join(data, second)));
    assert.equal(fs.readFileSync(path.join(data, second), "utf8").split("\n")[0].replace(/\r$/, ""), "id,name,city,amount,flag");
    await screenshot(page, "main-saved-twice");
  });

  test("resets the page", async () => {
    await openThroughDialog(path.join(data, "people.csv"));
    await page.click(".header-reset");
    await page.waitForFunction(() => document.querySelector(".file-chip")?.textContent.trim() === "Select File");
    assert.match(await page.textContent('[data-testid="column-list"]'), /Drop a CSV \/ Excel file here/);
    assert.equal(await page.$(".preview-table"), null);
    assert.equal(await statusText(), "");
    await screenshot(page, "main-reset");
  });

  test("keeps language and theme after a reload", async () => {
    try {
      await page.click(".gear-button");
      await page.check('input[aria-label="Dark theme"]');
      await page.selectOption(".language-select", "ja");
      await page.waitForFunction(() => document.querySelector(".tab--active")?.textContent === "フィルター");
      assert.equal(await page.getAttribute("html", "data-theme"), "dark");
      await screenshot(page, "main-japanese-dark");

      await page.reload();
      await page.waitForFunction(() => document.querySelector(".tab--active")?.textContent === "フィルター");
      await page.waitForFunction(() => document.documentElement.dataset.theme === "dark");
      // The page shows the choices as soon as the host's store holds them; the file follows with
      // the store's next save (the write chains of the old page may have been cut by the reload,
      // and the reloaded page writes its merged settings back). Wait for that save.
      const stored = await storedSettings((values) => values?.settings?.language === "ja" && values?.ui?.language === "ja");
      assert.equal(stored.settings.language, "ja");
      assert.equal(stored.ui.language, "ja");
      assert.equal(stored.ui.dark_mode, true);
      await screenshot(page, "main-after-reload");
    } finally {
      // The next tests start in English with the light theme again.
      await page.evaluate(async () => {
        const api = window.__SORVEL__;
        const rid = await api.invoke("plugin:store|load", { path: "settings.json" });
        await api.invoke("plugin:store|clear", { rid });
        await api.invoke("plugin:store|save", { rid });
      });
    }
  });
});
