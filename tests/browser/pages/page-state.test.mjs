// The page shows what the back end holds: after set files it cannot fully use, a sheet that fails to
// load, a quick apply-and-save, a deleted quick choice and a replay onto a file that lacks columns.
// As a user works, against the page server with the real back end.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, afterEach, before, beforeEach, describe, test } from "node:test";
import {
  launchBrowser,
  newMainPage,
  openFileThroughDialog,
  savedEntry,
  screenshot,
  startPageServer,
  tempDir,
  waitForStatusText,
  waitForToastText,
  writeCsv,
  writeSetFiles,
} from "./harness.mjs";

const kWorkbook = "/work/shared/fixtures/workbooks/temperature-table.xlsx";

let server;
let browser;
let page;
let data;
let setsRoot;
let pageErrors;

// people.csv (harness writeCsv, 25 rows) has the columns id, name, city, amount, flag; its city is
// Seoul in rows 4, 8, ..., 24.
const kFilterSets = {
  "nulls.json": {
    header_row: 0,
    sel_cols: [null, "id", "city"],
    filter_sets: [null, { id: "f1", column: "city", name: "is exactly", value: "Seoul", sort: "None" }],
    new_cols: [null],
  },
  "lacking.json": {
    header_row: 0,
    sel_cols: ["id", "tag", "region"],
    filter_sets: [{ id: "f2", column: "id", name: "None", value: "", sort: "DSC" }],
    new_cols: [],
  },
  "seoul.json": {
    header_row: 0,
    sel_cols: ["id", "city"],
    filter_sets: [{ id: "f3", column: "city", name: "is exactly", value: "Seoul", sort: "None" }],
    new_cols: [],
  },
};
const kGroupSets = {
  "group nulls.json": {
    group_by: [null, "city"],
    result_cols: [null],
    conditions: [null],
    having: [null],
    order_by: [null],
    pivot_columns: [null],
    new_cols: [null],
  },
  "regions.json": {
    group_by: ["city"],
    result_cols: [{ id: "r1", agg: "Sum", column: "amount", name: "total" }],
    conditions: [],
    having: [],
    order_by: [{ id: "o1", column: "city", direction: "ASC" }],
    new_cols: [],
  },
};

// The workbook with its second sheet's XML cut off in the middle.
function writeDamagedWorkbook(file) {
  execFileSync("python3", [
    "-c",
    `import sys, zipfile
src, dst = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dst, "w", zipfile.ZIP_DEFLATED) as zout:
    for item in zin.infolist():
        body = zin.read(item.filename)
        if item.filename == "xl/worksheets/sheet2.xml":
            body = body[: len(body) // 2]
        zout.writestr(item, body)`,
    kWorkbook,
    file,
  ]);
}

const filtersDir = () => path.join(setsRoot, "filters");
const groupsDir = () => path.join(setsRoot, "groups");

const waitForStatus = (pattern) => waitForStatusText(page, pattern);
const waitForToast = (pattern) => waitForToastText(page, pattern);
const openThroughDialog = (file) => openFileThroughDialog(page, server, file);
const entry = (kind, name) => savedEntry(page, kind, name);

async function openSavedTab() {
  await page.click('.tab-bar >> role=tab[name="Saved"]');
  await page.waitForSelector(".saved-entry");
}

const columnChips = () => page.$$eval(".column-list .column-chip", (chips) => chips.map((chip) => chip.textContent));
const selectedChips = () => page.$$eval('[data-testid="selected-columns"] .chip', (chips) => chips.map((chip) => chip.textContent));
const headCells = () => page.$$eval(".preview-table thead th", (cells) => cells.slice(1).map((cell) => cell.textContent));
const firstColumnCells = () =>
  page.$$eval(".preview-table tbody tr:not(.preview-spacer) td:nth-child(2)", (cells) => cells.map((cell) => cell.textContent));
const counts = async () => (await page.textContent('[data-testid="preview-counts"]')).trim();
const chosenQuickSet = () =>
  page.$eval('select[aria-label="Saved set"]', (select) => [select.value, select.selectedOptions[0]?.textContent.trim() ?? ""]);

before(async () => {
  data = tempDir("sorvel-state-data-");
  writeCsv(data, "people.csv", 25);
  writeDamagedWorkbook(path.join(data, "damaged.xlsx"));
  delete process.env.XDG_DATA_HOME;
  server = await startPageServer();
  setsRoot = path.join(server.configDir, ".local", "share", "Sorvel");
  browser = await launchBrowser();
});

beforeEach(async () => {
  writeSetFiles(filtersDir(), kFilterSets);
  writeSetFiles(groupsDir(), kGroupSets);
  pageErrors = [];
  page = await newMainPage(browser, server);
  page.on("pageerror", (error) => pageErrors.push(error.message));
});

afterEach(async () => {
  await page?.close();
  assert.deepEqual(pageErrors, []);
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

describe("set files the page cannot fully use", () => {
  test("a filter set and a group set with null items open in the details and replay with Edit", async () => {
    await openThroughDialog(path.join(data, "people.csv"));
    await openSavedTab();
    await entry("filter", "nulls").locator(".saved-entry__head").click();
    const details = entry("filter", "nulls").locator(".saved-details");
    assert.deepEqual(await details.locator(".chip").allTextContents(), ["id", "city"]);
    assert.match((await details.innerText()).replace(/\s+/g, " "), /\[ city \] is exactly :Seoul/);
    await entry("group", "group nulls").locator(".saved-entry__head").click();
    const group = (await entry("group", "group nulls").locator(".saved-details").innerText()).replace(/\s+/g, " ");
    assert.match(group, /GROUP BY 1\. city CONDITIONS/);
    await screenshot(page, "state-null-items-open");

    await entry("filter", "nulls").getByRole("button", { name: "Edit Filters" }).click();
    await waitForStatus(/^Filters applied$/);
    assert.deepEqual(await selectedChips(), ["id", "city"]);
    assert.deepEqual(await headCells(), ["id", "city"]);
    assert.deepEqual(await firstColumnCells(), ["4", "8", "12", "16", "20", "24"]);

    // The group set's empty condition names no column: the back end refuses it, and the page says so.
    await openSavedTab();
    await entry("group", "group nulls").getByRole("button", { name: "Edit Group" }).click();
    assert.match(await waitForToast(/Condition column not found/), /^Condition column not found:( +!)?$/);
    assert.ok(await page.$('.tab--active >> text="Group"'));
    assert.ok(await page.isVisible(".app-header"));
    await screenshot(page, "state-null-items-replayed");
  });
});

describe("what the back end holds", () => {
  test("a sheet that cannot be loaded leaves the good sheet chosen, its columns listed and in the saving preview", async () => {
    await openThroughDialog(path.join(data, "damaged.xlsx"));
    const sheet = page.locator('select[aria-label="Excel sheet"]');
    const good = await sheet.inputValue();
    const columns = await columnChips();
    assert.ok(columns.length > 0);
    await sheet.selectOption({ index: 1 });
    await waitForToast(/Cannot open damaged\.xlsx/);
    assert.equal(await sheet.inputValue(), good);
    assert.deepEqual(await columnChips(), columns);
    await page.getByRole("button", { name: "Save filters" }).click();
    const summary = (await page.locator('[data-testid="filter-summary"]').innerText()).replace(/\s+/g, " ");
    assert.match(summary, new RegExp(`Sheet ${good}`));
    await screenshot(page, "state-damaged-sheet");
  });

  test("after a quick apply-and-save the page shows the saved result, which the save row writes again", async () => {
    await openThroughDialog(path.join(data, "people.csv"));
    await openSavedTab();
    await page.selectOption('select[aria-label="Saved set"]', path.join(groupsDir(), "regions.json"));
    await page.click('[aria-label="Quick save"]');
    await waitForStatus(/^File saved as: people_flt\.csv$/);
    await page.waitForFunction(() => document.querySelector(".preview-table thead th:nth-child(2)")?.textContent === "city");
    assert.deepEqual(await headCells(), ["city", "total", "Total"]);
    // The column list names the working table, which the next filter or query runs on.
    assert.deepEqual(await columnChips(), ["id", "name", "city", "amount", "flag"]);
    assert.equal(await counts(), "Columns: 3 | Rows: 5");
    assert.deepEqual(await firstColumnCells(), ["Lima", "Seoul", "Sofia", "Tokyo", "Total"]);
    await screenshot(page, "state-after-quick-save");

    await page.click(".save-row .btn-save");
    await waitForStatus(/^File saved as: people_flt_1\.csv$/);
    assert.equal(
      fs.readFileSync(path.join(data, "people_flt_1.csv"), "utf8"),
      fs.readFileSync(path.join(data, "people_flt.csv"), "utf8"),
    );
    fs.rmSync(path.join(data, "people_flt.csv"));
    fs.rmSync(path.join(data, "people_flt_1.csv"));
  });

  test("the quick choice survives tab switches and, deleted, becomes the first set of its kind", async () => {
    await openThroughDialog(path.join(data, "people.csv"));
    await openSavedTab();
    const seoul = path.join(filtersDir(), "seoul.json");
    await page.selectOption('select[aria-label="Saved set"]', seoul);
    await page.click('.tab-bar >> role=tab[name="Group"]');
    await openSavedTab();
    assert.deepEqual(await chosenQuickSet(), [seoul, "seoul"]);

    await entry("filter", "seoul").locator(".saved-entry__head").click();
    await entry("filter", "seoul").getByRole("button", { name: "Delete" }).click();
    await page.waitForFunction(() => ![...document.querySelectorAll(".saved-entry__name")].some((n) => n.textContent === "seoul"));
    assert.deepEqual(await chosenQuickSet(), [path.join(filtersDir(), "lacking.json"), "lacking"]);
    await page.click('[aria-label="Quick save"]');
    // The set shown is the one used: its selection names columns people.csv lacks.
    assert.match(await waitForToast(/Columns does not match/), /^Columns does not match!?!?$/);
  });

  test("Edit Filters onto a file that lacks columns stops there, names them and keeps the file's columns", async () => {
    await openThroughDialog(path.join(data, "people.csv"));
    await openSavedTab();
    await entry("filter", "lacking").getByRole("button", { name: "Edit Filters" }).click();
    const status = await waitForStatus(/Missing columns/);
    assert.equal(status, "Columns does not match! Missing columns: tag, region");
    assert.deepEqual(await columnChips(), ["id", "name", "city", "amount", "flag"]);
    assert.deepEqual(await selectedChips(), []);
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal((await page.textContent(".status-bar")).trim(), status);
    await screenshot(page, "state-replay-missing-columns");
  });
});
