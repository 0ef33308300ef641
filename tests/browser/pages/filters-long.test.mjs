// The Filters tab with a saved set of 60,000 filter rows, and a set whose one value is 60 MB long,
// both replayed with Edit Filters as the user does; then a settings file that cannot be written.
// The list draws only the rows in view, its end is reached and its last row edited and deleted;
// the long value is drawn cut everywhere but sent and saved whole. Times are reported; the only
// timed assertions are generous bounds.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import {
  launchBrowser,
  newMainPage,
  openFileThroughDialog,
  screenshot,
  startPageServer,
  tempDir,
  waitForStatusText,
  writeCsv,
} from "./harness.mjs";
import { longestFrame, watchFrames } from "./frames.mjs";

const kRows = 60_000;
const kLongValue = 60_000_000;
const kColumns = ["id", "name", "city", "amount", "flag"];

let server;
let browser;
let data;
let filtersDir;
let long;

before(async () => {
  data = tempDir("sorvel-filters-long-");
  writeCsv(data, "people.csv", 25);
  // The back end keeps its sets under $XDG_DATA_HOME (else $HOME/.local/share); the page server
  // runs with HOME in its own folder, so without XDG_DATA_HOME the sets are this file's alone.
  delete process.env.XDG_DATA_HOME;
  server = await startPageServer();
  filtersDir = path.join(server.configDir, ".local", "share", "Sorvel", "filters");
  fs.mkdirSync(filtersDir, { recursive: true });
  // "not exactly" a value no row holds: every row keeps its place, so the back end's work is small.
  const rows = Array.from({ length: kRows }, (_, index) => ({ id: `r${index}`, column: "name", name: "not exactly", value: `v${index}`, sort: "None" }));
  fs.writeFileSync(path.join(filtersDir, "many.json"), JSON.stringify({ header_row: 0, sel_cols: kColumns, filter_sets: rows, new_cols: [] }));
  // Only the whole value names Tokyo at its end: cut, it would keep no row. Its last 9 million
  // characters are pairs of surrogates and a letter, so that a request sent in pieces of a
  // megabyte has pieces ending at each place of a pair.
  const pairs = 3_000_000;
  long = { id: "long", column: "city", name: "is in", value: `${"x".repeat(kLongValue - 6 - 3 * pairs)}${"\u{1F600}a".repeat(pairs)},Tokyo`, sort: "None" };
  fs.writeFileSync(path.join(filtersDir, "long.json"), JSON.stringify({ header_row: 0, sel_cols: kColumns, filter_sets: [long], new_cols: [] }));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

const elementCount = (page) => page.evaluate(() => document.querySelectorAll("*").length);

// The milliseconds until the page answers a frame after `act` (a click or a key) is done.
async function answered(page, act) {
  const started = Date.now();
  await act();
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
  return Date.now() - started;
}

async function openSavedEntry(page, name) {
  await page.click('.tab-bar >> role=tab[name="Saved"]');
  await page.waitForSelector(".saved-entry", { timeout: 120000 });
  const search = page.locator(".saved-search__input");
  await search.click();
  await search.pressSequentially(name);
  await page.waitForFunction(() => document.querySelectorAll(".saved-entry").length === 1);
  return page.locator('.saved-entry[data-kind="filter"]');
}

// The texts of the drawn filter rows, in list order.
const drawnRows = (page) =>
  page.$$eval('[data-testid="filter-rows"] .filter-row', (rows) =>
    rows
      .sort((a, b) => Number(a.dataset.index) - Number(b.dataset.index))
      .map((row) => `${row.querySelector(".filter-row__column").textContent} ${row.querySelector(".filter-row__text").textContent}`),
  );

// The row count of the preview's head.
const previewRows = (page) => page.$eval('[data-testid="preview-counts"]', (element) => element.textContent.replace(/^.*Rows: /, ""));

describe("long filter lists", () => {
  test("Edit Filters of 60,000 rows draws the rows in view; the last row is reached, edited and deleted", async (t) => {
    const page = await newMainPage(browser, server);
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await openFileThroughDialog(page, server, path.join(data, "people.csv"));
    const entry = await openSavedEntry(page, "many");

    await watchFrames(page);
    const clicked = Date.now();
    await entry.getByRole("button", { name: "Edit Filters" }).click();
    await page.waitForSelector(".filter-row", { timeout: 120000 });
    const drawn = Date.now() - clicked;
    await waitForStatusText(page, /^Filters applied$/, 120000);
    const applied = Date.now() - clicked;
    const frame = await longestFrame(page);
    t.diagnostic(`Edit Filters of ${kRows} rows: list drawn in ${drawn} ms, applied in ${applied} ms, longest frame ${frame} ms, ${await elementCount(page)} elements`);
    // Most of that time is the request of 60,000 rows and the back end's work on it.
    assert.ok(drawn < 60000, `drawn in ${drawn} ms`);
    assert.ok((await elementCount(page)) < 20000, "only the rows in view are drawn");
    assert.deepEqual((await drawnRows(page)).slice(0, 2), ["name not exactly : [v0]", "name not exactly : [v1]"]);
    await screenshot(page, "filters-long-list");

    // Another tab and back answer at once.
    for (const tab of ["Group", "Filters"]) {
      const ms = await answered(page, () => page.click(`.tab-bar >> role=tab[name="${tab}"]`));
      t.diagnostic(`to the ${tab} tab in ${ms} ms`);
      assert.ok(ms < 5000, `${tab} in ${ms} ms`);
    }
    assert.ok((await elementCount(page)) < 20000);

    // The end of the list: its last row is drawn at the bottom of the list box.
    const list = page.locator(".filter-section__list");
    await list.evaluate((element) => {
      element.scrollTop = element.scrollHeight;
    });
    await page.waitForFunction((last) => document.querySelector(`.filter-row[data-index="${last}"]`) !== null, kRows - 1);
    const lastRow = page.locator(`.filter-row[data-index="${kRows - 1}"]`);
    assert.equal(await lastRow.locator(".filter-row__text").textContent(), `not exactly : [v${kRows - 1}]`);
    const [rowBox, listBox] = await Promise.all([lastRow.boundingBox(), list.boundingBox()]);
    assert.ok(rowBox.y + rowBox.height <= listBox.y + listBox.height + 1 && rowBox.y >= listBox.y, JSON.stringify({ rowBox, listBox }));
    await screenshot(page, "filters-long-list-end");

    // Delete the last row from the keyboard: its Edit button, Tab to Delete, Enter.
    await lastRow.getByRole("button", { name: "Edit" }).focus();
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("aria-label")), "Delete");
    await page.keyboard.press("Enter");
    await page.waitForFunction((last) => document.querySelector(`.filter-row[data-index="${last}"]`) === null, kRows - 1);
    await list.evaluate((element) => {
      element.scrollTop = element.scrollHeight;
    });
    const newLast = page.locator(`.filter-row[data-index="${kRows - 2}"]`);
    await newLast.waitFor();
    assert.equal(await newLast.getAttribute("aria-setsize"), String(kRows - 1));

    // Edit the row that is now the last: its value comes into the input; change it and add it back.
    await newLast.getByRole("button", { name: "Edit" }).click();
    const value = page.locator('input[aria-label="Filter value"]');
    assert.equal(await value.inputValue(), `v${kRows - 2}`);
    await value.click();
    await value.press("End");
    await value.pressSequentially("z");
    await page.click(".filter-controls__add");
    await list.evaluate((element) => {
      element.scrollTop = element.scrollHeight;
    });
    await page.waitForFunction(
      ([last, text]) => document.querySelector(`.filter-row[data-index="${last}"] .filter-row__text`)?.textContent === text,
      [kRows - 2, `not exactly : [v${kRows - 2}z]`],
    );
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a 60 MB value is drawn cut in the details, the list and the input, and sent and saved whole", async (t) => {
    const page = await newMainPage(browser, server);
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await openFileThroughDialog(page, server, path.join(data, "people.csv"));
    const entry = await openSavedEntry(page, "long");

    const opened = await answered(page, async () => {
      await entry.locator(".saved-entry__head").click();
      await entry.locator(".saved-details").waitFor();
    });
    t.diagnostic(`details of a ${kLongValue}-character value opened in ${opened} ms`);
    assert.ok(opened < 5000, `opened in ${opened} ms`);
    const detailLength = await entry.locator(".saved-details").evaluate((element) => element.textContent.length);
    assert.ok(detailLength < 11000, `the details hold ${detailLength} characters`);
    assert.match(await entry.locator(".saved-details").textContent(), /x…/);

    // Sending the value (and the back end's work on it) takes its time; the page draws it cut.
    const clicked = Date.now();
    // The page is busy sending the value for a while after the click: no wait after it.
    await entry.getByRole("button", { name: "Edit Filters" }).click({ noWaitAfter: true });
    await waitForStatusText(page, /^Filters applied$/, 300000);
    t.diagnostic(`Edit Filters of a ${kLongValue}-character value applied in ${Date.now() - clicked} ms`);
    // The Tokyo rows of 25: 1, 5, 9, 13, 17, 21 and 25.
    assert.equal(await previewRows(page), "7");
    const rowText = await page.locator(".filter-row__text").textContent();
    assert.ok(rowText.length < 11000 && rowText.endsWith("x…]"), `a row of ${rowText.length} characters`);

    // Into the input: shown cut, kept whole; added back and applied, it is sent whole.
    await page.locator(".filter-row").getByRole("button", { name: "Edit" }).click();
    const value = page.locator('input[aria-label="Filter value"]');
    const shown = await value.inputValue();
    assert.equal(shown.length, 10_001);
    assert.ok(shown.endsWith("x…"));
    const keyMs = await answered(page, () => page.keyboard.press("Shift+Tab"));
    t.diagnostic(`a key press with the long value in the input answered in ${keyMs} ms`);
    await page.click(".filter-controls__add");
    // The selection's Apply gives back every row; the filters' Apply keeps the Tokyo rows again.
    await page.click(".button-row .btn-apply");
    await waitForStatusText(page, /^Applied 5 columns$/);
    assert.equal(await previewRows(page), "25");
    await page.click(".filter-section__apply", { noWaitAfter: true });
    await waitForStatusText(page, /^Filters applied$/, 300000);
    assert.equal(await previewRows(page), "7");

    // Saved as a set, the file holds the whole value.
    await page.getByRole("button", { name: "Save filters" }).click({ timeout: 120000 });
    const name = page.locator('input[aria-label="Filter set name"]');
    await name.click();
    await name.pressSequentially("long copy");
    await page.locator(".filter-save-row .btn-save").click({ noWaitAfter: true, timeout: 120000 });
    await waitForStatusText(page, /^Saved as long copy\.json$/, 60000);
    const saved = JSON.parse(fs.readFileSync(path.join(filtersDir, "long copy.json"), "utf8"));
    // Compared whole but not printed: a difference would show two 60 MB texts.
    assert.ok(saved.filter_sets[0].value === long.value, "the saved value is the one sent");
    await screenshot(page, "filters-long-value");
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe("settings that cannot be saved", () => {
  test("a choice that cannot be written is told in the settings menu", async () => {
    const page = await newMainPage(browser, server);
    await page.waitForSelector(".gear-button");
    // A file where the config folder should be: the store file cannot be written, even by root.
    const folder = path.join(server.configDir, "com.nivo.sorvel");
    fs.rmSync(folder, { recursive: true, force: true });
    fs.writeFileSync(folder, "");
    try {
      await page.click(".gear-button");
      await page.click('.settings-popover__row:has-text("Dark theme") input');
      const alert = page.locator(".settings-popover [role=alert]");
      await alert.waitFor();
      assert.match(await alert.textContent(), /^The settings could not be saved: your choices last only until the app is closed\..*com\.nivo\.sorvel/);
      assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), "dark");
      await screenshot(page, "settings-not-saved");
    } finally {
      fs.rmSync(folder, { force: true });
    }
    // Once the folder can be written again, the next choice is saved and the message goes.
    await page.click('.settings-popover__row:has-text("Dark theme") input');
    await page.locator(".settings-popover [role=alert]").waitFor({ state: "detached" });
    assert.ok(fs.existsSync(path.join(folder, "settings.json")));
    await page.close();
  });
});
