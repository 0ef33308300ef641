// The new-column panel as a user works it: constant, joined and conditional columns, the checks
// before sending, and the preview showing each added column; against the real back end.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, afterEach, before, beforeEach, describe, test } from "node:test";
import { launchBrowser, screenshot, startPageServer, tempDir, testEndpoint, newMainPage } from "./harness.mjs";

const kPeople = ["id,First,Last,city,amount", "1,John,Doe,Seoul,10", "2,Mia,Ito,Tokyo,25", "3,Ana,Diaz,Lima,7"];

let server;
let browser;
let page;
let data;

// The status line's text exactly as set (the bar puts one space before it).
async function waitForStatus(text) {
  await page.waitForFunction((want) => document.querySelector(".status-bar")?.title === want, text, {
    timeout: 20000,
  });
}

async function waitForToast(text) {
  await page.waitForFunction((want) => document.querySelector(".notify")?.textContent === want, text, {
    timeout: 20000,
  });
}

async function screenshots(name) {
  await page.waitForFunction(() => document.getAnimations().every((animation) => animation.playState !== "running"));
  await screenshot(page, `${name}-light`);
  await page.evaluate(() => (document.documentElement.dataset.theme = "dark"));
  await screenshot(page, `${name}-dark`);
  await page.evaluate(() => (document.documentElement.dataset.theme = "light"));
}

async function headCells() {
  return page.$$eval(".preview-table thead th:not(.preview-table__num)", (cells) => cells.map((cell) => cell.textContent));
}

// One column of the preview, top to bottom.
async function previewColumn(name) {
  return page.$$eval(
    ".preview-table",
    ([table], wanted) => {
      const index = [...table.querySelectorAll("thead th")].findIndex((cell) => cell.textContent === wanted);
      return [...table.querySelectorAll("tbody tr:not(.preview-spacer)")].map((row) => row.children[index].textContent);
    },
    name,
  );
}

async function selectedChips() {
  return page.$$eval('[data-testid="selected-columns"] .chip', (chips) => chips.map((chip) => chip.textContent));
}

async function typeInto(label, text) {
  const input = page.locator(`input[aria-label="${label}"]`);
  await input.click();
  await input.press("Control+a");
  await input.press("Delete");
  await input.pressSequentially(text);
}

async function openPanel() {
  await page.click('.button-row >> text="New Column"');
  await page.waitForSelector('[data-testid="new-column-panel"]');
}

async function addColumn() {
  await page.click('.button-row >> text="Add Column"');
}

before(async () => {
  data = tempDir("sorvel-newcol-");
  fs.writeFileSync(path.join(data, "people.csv"), kPeople.join("\n") + "\n");
  server = await startPageServer();
  browser = await launchBrowser();
});

beforeEach(async () => {
  page = await newMainPage(browser, server);
  await testEndpoint(server, "dialog", { paths: [path.join(data, "people.csv")] });
  await page.click(".file-chip");
  await waitForStatus("File loaded: people.csv");
  for (const name of ["id", "First"]) await page.click(`.column-chip >> text="${name}"`);
  await page.click(".button-row .btn-apply");
  await waitForStatus("Applied 2 columns");
});

afterEach(async () => {
  await page?.close();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

describe("new-column panel", () => {
  test("adds a constant column and refuses bad names and values", async () => {
    await openPanel();
    await screenshots("new-column-panel");

    await typeInto("New column name", "   ");
    await addColumn();
    await waitForToast("Enter new column name");
    await typeInto("New column name", "city");
    await addColumn();
    await waitForStatus("Select another name");
    await typeInto("New column name", "Region");
    await typeInto("New column value", "None");
    await addColumn();
    await waitForStatus("Enter the value for new column");

    await typeInto("New column value", "0");
    await addColumn();
    await waitForStatus("Applied 3 columns");
    assert.deepEqual(await headCells(), ["id", "First", "Region"]);
    assert.deepEqual(await previewColumn("Region"), ["0", "0", "0"]);
    assert.deepEqual(await selectedChips(), ["id", "First", "Region"]);
    // The panel closed; the selection panel shows again.
    assert.equal(await page.$('[data-testid="new-column-panel"]'), null);
    await screenshots("new-column-constant-added");
  });

  test("joins existing columns with a separator", async () => {
    await openPanel();
    await typeInto("New column name", "Full");
    await page.selectOption('select[aria-label="Populate from"]', "from_columns");
    await page.click('[data-testid="available-columns"] .chip >> text="First"');
    await page.click('[data-testid="available-columns"] .chip >> text="Last"');
    assert.deepEqual(
      await page.$$eval('[data-testid="from-columns"] .chip', (chips) => chips.map((chip) => chip.textContent)),
      ["First", "Last"],
    );
    await typeInto("Separator", " ");
    await screenshots("new-column-joined");
    await addColumn();
    await waitForStatus("Applied 3 columns");
    assert.deepEqual(await previewColumn("Full"), ["John Doe", "Mia Ito", "Ana Diaz"]);
  });

  test("adds conditional columns from is in, math and char extract", async () => {
    const cases = [
      { name: "Near", source: "city", operator: "is in", value: "Seoul, Lima", yes: "near", no: "far", cells: ["near", "far", "near"] },
      { name: "Double", source: "amount", operator: "math", value: "*2", cells: ["20", "50", "14"] },
      { name: "Initial", source: "Last", operator: "char extract", value: "First : 1", cells: ["D", "I", "D"] },
    ];
    let shown = 2;
    for (const item of cases) {
      await openPanel();
      await typeInto("New column name", item.name);
      await page.selectOption('select[aria-label="Populate from"]', item.source);
      await page.waitForFunction(
        () => document.querySelectorAll('select[aria-label="New column operator"] optgroup').length > 0,
      );
      await page.selectOption('select[aria-label="New column operator"]', item.operator);
      await typeInto("New column operator value", item.value);
      // The panel keeps its inputs between adds: the labels of the last column are cleared.
      await typeInto("If true", item.yes ?? "");
      await typeInto("If false", item.no ?? "");
      if (item.name === "Near") await screenshots("new-column-conditional");
      await addColumn();
      shown += 1;
      await waitForStatus(`Applied ${shown} columns`);
      assert.deepEqual(await previewColumn(item.name), item.cells, item.name);
    }
    assert.deepEqual(await headCells(), ["id", "First", "Near", "Double", "Initial"]);

    // The set's summary lists the three columns, with what each was made from.
    await page.click('.filter-section__buttons >> text="Save filters"');
    const lines = await page.$$eval('[data-testid="summary-new-columns"] .summary-line', (rows) =>
      rows.map((row) => row.textContent),
    );
    assert.deepEqual(lines, [
      "Near: If [ city ] is in : [ Seoul, Lima ] then [ near ] else [ far] ",
      "Double: If [ amount ] math : [ *2 ]",
      "Initial: If [ Last ] char extract : [ first:1 ]",
    ]);
    await screenshots("new-column-save-summary");
  });

  test("offers only operators that make a column, and asks for true and false values", async () => {
    const offered = () =>
      page.$$eval('select[aria-label="New column operator"] option', (options) => options.map((option) => option.value));
    await openPanel();
    await typeInto("New column name", "Once");
    // A text column and a number column: no operator that drops rows or rewrites its column.
    for (const [source, operators] of [
      ["city", ["is exactly", "not exactly", "only contains", "starts with", "not starts with", "ends with", "not ends with", "char extract", "is in", "not in"]],
      ["amount", ["is in", "not in", "= equals", "> greater than", "< less than", ">= greater or equals", "<= less than or equals", "!= not equals", "math"]],
    ]) {
      await page.selectOption('select[aria-label="Populate from"]', source);
      await page.waitForFunction(
        (want) => document.querySelectorAll('select[aria-label="New column operator"] option').length === want,
        operators.length + 1,
      );
      assert.deepEqual((await offered()).sort(), ["None", ...operators].sort(), source);
    }
    await page.selectOption('select[aria-label="Populate from"]', "city");
    await page.waitForFunction(() => document.querySelectorAll('select[aria-label="New column operator"] option').length === 11);
    await page.selectOption('select[aria-label="New column operator"]', "is in");
    await typeInto("New column operator value", "Seoul");
    await addColumn();
    await waitForStatus("Enter true/false values for the filter");

    await typeInto("If true", "yes");
    await typeInto("If false", "no");
    await screenshots("new-column-operators");
    await addColumn();
    await waitForStatus("Applied 3 columns");
    // Every row is still there.
    assert.deepEqual(await previewColumn("Once"), ["yes", "no", "no"]);
    assert.deepEqual(await previewColumn("id"), ["1", "2", "3"]);
  });
});
