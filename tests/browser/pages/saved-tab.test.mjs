// The Saved tab, quick apply-and-save and the settings popover, as a user works with them, against
// the page server with the real back end and a data folder of this file's own.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, afterEach, before, beforeEach, describe, test } from "node:test";
import { launchBrowser, screenshot, startPageServer, tempDir, testEndpoint, writeCsv, newMainPage } from "./harness.mjs";

const kWorkbook = "/work/shared/fixtures/workbooks/temperature-table.xlsx";

let server;
let browser;
let page;
let data;
let setsRoot;

// The set files every test starts from. people.csv (harness writeCsv) has the columns id, name,
// city, amount, flag; its city is Seoul in rows 4, 8, ..., 24.
const kFilterSets = {
  "sales.json": {
    header_row: 0,
    sheet_name: null,
    sel_cols: ["id", "city", "amount", "tag"],
    filter_sets: [
      { id: "f1", column: "city", name: "is exactly", value: "Seoul", sort: "None" },
      { id: "f2", column: "id", name: "None", value: "", sort: "DSC" },
    ],
    new_cols: [{ column: "tag", value: "x" }],
  },
  "a.json": { header_row: 0, sheet_name: null, sel_cols: ["id", "name"], filter_sets: [], new_cols: [] },
  "ab.json": { header_row: 0, sheet_name: null, sel_cols: ["id"], filter_sets: [], new_cols: [] },
  "second sheet.json": {
    header_row: 0,
    sheet_name: "Sheet2",
    sel_cols: ["value2", "label2"],
    filter_sets: [{ id: "s1", column: "label2", name: "is exactly", value: "else", sort: "None" }],
    new_cols: [],
  },
  "broken.json": "{ not json",
};
const kGroupSets = {
  "regions.json": {
    group_by: ["city"],
    result_cols: [{ id: "r1", agg: "Sum", column: "amount", name: "total" }],
    conditions: [{ id: "c1", column: "id", op: ">", value: "2", join: "AND" }],
    having: [],
    order_by: [{ id: "o1", column: "city", direction: "ASC" }],
    new_cols: [],
  },
  "a.json": { group_by: ["flag"], result_cols: [{ id: "r2", agg: "Count", column: "id", name: "n" }], new_cols: [] },
};

function writeSets(folder, sets) {
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(folder, { recursive: true });
  for (const [name, content] of Object.entries(sets)) {
    fs.writeFileSync(path.join(folder, name), typeof content === "string" ? content : JSON.stringify(content, null, 2));
  }
}

// Every set as the list shows it in the original order: filter sets, then group sets, each by file
// name.
const kAllEntries = ["f:a", "f:ab", "f:broken", "f:sales", "f:second sheet", "g:Group: a", "g:Group: regions"];

const filtersDir = () => path.join(setsRoot, "filters");
const groupsDir = () => path.join(setsRoot, "groups");

async function statusText() {
  return (await page.textContent(".status-bar")).trim();
}

async function waitForStatus(text, timeout = 20000) {
  await page.waitForFunction((want) => document.querySelector(".status-bar")?.textContent.trim() === want, text, {
    timeout,
  });
}

async function waitForToast(pattern) {
  await page.waitForFunction((source) => new RegExp(source).test(document.querySelector(".notify")?.textContent ?? ""), pattern.source);
  return (await page.textContent(".notify")).trim();
}

async function openThroughDialog(file) {
  await testEndpoint(server, "dialog", { paths: [file] });
  await page.click(".file-chip");
  await waitForStatus(`File loaded: ${path.basename(file)}`);
}

// The entries shown, as "f:name" or "g:name", in list order.
async function shownEntries() {
  return page.$$eval(".saved-entry", (entries) =>
    entries.map((entry) => `${entry.dataset.kind[0]}:${entry.querySelector(".saved-entry__head").textContent.trim()}`),
  );
}

async function openSavedTab() {
  await page.click('.tab-bar >> role=tab[name="Saved"]');
  await page.waitForSelector(".saved-entry");
}

function entry(kind, name) {
  return page.locator(`.saved-entry[data-kind="${kind}"]`, {
    has: page.locator(".saved-entry__name", { hasText: new RegExp(`^(Group: )?${name}$`) }),
  });
}

async function selectedChips() {
  return page.$$eval('[data-testid="selected-columns"] .chip', (chips) => chips.map((chip) => chip.textContent));
}

async function headCells() {
  return page.$$eval(".preview-table thead th", (cells) => cells.slice(1).map((cell) => cell.textContent));
}

async function firstColumnCells() {
  return page.$$eval(".preview-table tbody tr:not(.preview-spacer) td:nth-child(2)", (cells) =>
    cells.map((cell) => cell.textContent),
  );
}

// Every request the page sends from now on.
function recordRequests() {
  const sent = [];
  page.on("request", (request) => {
    const body = request.postData() ?? "";
    if (body.includes("call_backend")) {
      try {
        sent.push(JSON.parse(JSON.parse(body).args.fdata));
      } catch {
        // not a back-end request
      }
    }
  });
  return sent;
}

before(async () => {
  data = tempDir("sorvel-saved-data-");
  writeCsv(data, "people.csv", 25);
  fs.copyFileSync(kWorkbook, path.join(data, "temps.xlsx"));
  // The back end keeps its sets under $XDG_DATA_HOME (else $HOME/.local/share); the page server
  // runs with HOME in its own folder, so without XDG_DATA_HOME the sets are this file's alone.
  delete process.env.XDG_DATA_HOME;
  server = await startPageServer();
  setsRoot = path.join(server.configDir, ".local", "share", "Sorvel");
  browser = await launchBrowser();
});

beforeEach(async () => {
  writeSets(filtersDir(), kFilterSets);
  writeSets(groupsDir(), kGroupSets);
  page = await newMainPage(browser, server);
});

afterEach(async () => {
  await page?.close();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

describe("saved tab", () => {
  test("lists both kinds, searches by file name and cycles the seven orders", async () => {
    await openSavedTab();
    // The start order is newest first; these files were written within a second or two, so only
    // the set of names is certain here (the orders themselves are unit-tested).
    assert.deepEqual((await shownEntries()).sort(), kAllEntries);
    assert.equal(await page.textContent(".saved-search__order"), "Newest");
    await screenshot(page, "saved-list");

    const search = page.locator('input[aria-label="Search saved sets"]');
    await search.click();
    await search.pressSequentially("SAL");
    assert.deepEqual(await shownEntries(), ["f:sales"]);
    await search.press("Control+A");
    await search.pressSequentially(".json");
    assert.equal((await shownEntries()).length, 7);
    await search.press("Control+A");
    await search.pressSequentially("a");
    assert.deepEqual((await shownEntries()).sort(), ["f:a", "f:ab", "f:sales", "g:Group: a"]);
    await search.press("Control+A");
    await search.press("Backspace");

    const orders = [];
    for (let press = 0; press < 7; press++) {
      await page.click(".saved-search__sort");
      orders.push([await page.textContent(".saved-search__order"), await page.getAttribute(".saved-search__sort", "title")]);
      if (orders.at(-1)[0] === "Original") {
        assert.deepEqual(await shownEntries(), kAllEntries);
      }
      if (orders.at(-1)[0] === "Z-A") {
        assert.deepEqual(await shownEntries(), [
          "f:second sheet",
          "f:sales",
          "g:Group: regions",
          "f:broken",
          "f:ab",
          "f:a",
          "g:Group: a",
        ]);
      }
      if (orders.at(-1)[0] === "Group") {
        assert.deepEqual((await shownEntries()).slice(0, 2), ["g:Group: a", "g:Group: regions"]);
      }
    }
    assert.deepEqual(orders, [
      ["Filter", "Sort: Filter files first"],
      ["Group", "Sort: Group files first"],
      ["Original", "Sort: Original order"],
      ["A-Z", "Sort: Name A → Z"],
      ["Z-A", "Sort: Name Z → A"],
      ["Oldest", "Sort: Created oldest first"],
      ["Newest", "Sort: Created newest first"],
    ]);
  });

  test("shows what a filter set, a group set and an unreadable set hold", async () => {
    await openSavedTab();
    await entry("filter", "sales").locator(".saved-entry__head").click();
    const details = entry("filter", "sales").locator(".saved-details");
    const text = (await details.innerText()).replace(/\s+/g, " ");
    assert.match(text, /HEADER : 0/);
    assert.match(text, /NEW COLUMNS/);
    assert.match(text, /\[ tag \] \[ x \]/);
    assert.match(text, /COLUMNS/);
    assert.deepEqual(await details.locator(".chip").allTextContents(), ["id", "city", "amount", "tag"]);
    assert.match(text, /\[ city \] is exactly :Seoul \[ id \] None : ?\| Sort: DSC/);
    assert.equal(await entry("filter", "sales").locator(".saved-entry__head").evaluate((head) => getComputedStyle(head).fontWeight), "700");
    await screenshot(page, "saved-filter-set-open");

    await entry("filter", "sales").locator(".saved-entry__head").click();
    assert.equal(await details.count(), 0);

    await entry("group", "regions").locator(".saved-entry__head").click();
    const group = (await entry("group", "regions").locator(".saved-details").innerText()).replace(/\s+/g, " ");
    assert.match(group, /GROUP BY 1\. city/);
    assert.match(group, /CONDITIONS id > 2/);
    assert.match(group, /RESULT Sum amount as total/);
    assert.match(group, /HAVING No having rules/);
    assert.match(group, /ORDER BY city ASC/);
    assert.doesNotMatch(group, /PIVOT/);
    await entry("group", "regions").locator(".saved-details__foot").scrollIntoViewIfNeeded();
    await screenshot(page, "saved-group-set-open");

    await entry("filter", "second sheet").locator(".saved-entry__head").click();
    assert.match(await entry("filter", "second sheet").locator(".saved-details").innerText(), /SHEET : Sheet2/);

    await entry("filter", "broken").locator(".saved-entry__head").click();
    const broken = (await entry("filter", "broken").locator(".saved-details").innerText()).replace(/\s+/g, " ");
    assert.match(broken, /^HEADER : COLUMNS Filters/);
    await screenshot(page, "saved-unreadable-set-open");
  });

  test("renames with Enter; Escape and leaving the input send nothing; the same name does nothing", async () => {
    const sent = recordRequests();
    await openSavedTab();
    await entry("filter", "sales").getByRole("button", { name: "Rename Filter" }).click();
    const input = page.locator('input[aria-label="New set name"]');
    assert.equal(await input.inputValue(), "sales");
    assert.equal(await input.evaluate((element) => element === document.activeElement), true);
    // The clicks that started the rename did not open the entry.
    assert.equal(await page.locator(".saved-details").count(), 0);
    await input.press("Control+A");
    await input.pressSequentially("Q3 totals");
    await screenshot(page, "saved-rename-input");
    await input.press("Enter");
    assert.match(await waitForToast(/renamed successfully/), /^renamed successfully( !)?$/);
    await page.waitForSelector('.saved-entry__name:text-is("Q3 totals")');
    assert.ok(fs.existsSync(path.join(filtersDir(), "Q3 totals.json")));
    assert.ok(!fs.existsSync(path.join(filtersDir(), "sales.json")));
    assert.equal(await page.$eval('select[aria-label="Saved set"]', (select) => select.value), path.join(filtersDir(), "Q3 totals.json"));

    // Escape, then a click elsewhere: the input is gone and no rename is sent.
    await entry("group", "regions").getByRole("button", { name: "Rename Group" }).click();
    await input.press("Control+A");
    await input.pressSequentially("other");
    await input.press("Escape");
    await page.click(".saved-tab__heading");
    assert.equal(await input.count(), 0);

    // The same name, and a name of spaces, cancel without a request.
    await entry("filter", "ab").getByRole("button", { name: "Rename Filter" }).click();
    await input.press("Enter");
    await entry("filter", "ab").getByRole("button", { name: "Rename Filter" }).click();
    await input.press("Control+A");
    await input.pressSequentially("   ");
    await page.click(".saved-tab__heading");
    assert.equal(await input.count(), 0);
    assert.ok(fs.existsSync(path.join(groupsDir(), "regions.json")));
    assert.ok(fs.existsSync(path.join(filtersDir(), "ab.json")));
    const renames = sent.filter((request) => "rename_filter_file" in request || "rename_group_file" in request);
    assert.deepEqual(renames, [{ rename_filter_file: path.join(filtersDir(), "sales.json"), new_file_name: "Q3 totals" }]);

    // A name taken by another set is refused with the back end's message; the input stays.
    await entry("filter", "ab").getByRole("button", { name: "Rename Filter" }).click();
    await input.press("Control+A");
    await input.pressSequentially("a");
    await input.press("Enter");
    assert.match(await waitForToast(/A filter with that name already exists/), /^A filter with that name already exists( !)?$/);
    assert.equal(await input.count(), 1);
    await input.press("Escape");
  });

  test("deletes the set a beside ab, and only a.json goes", async () => {
    await openSavedTab();
    await entry("filter", "a").locator(".saved-entry__head").click();
    await entry("filter", "a").getByRole("button", { name: "Delete" }).click();
    assert.match(await waitForToast(/Deleted successfully/), /^Deleted successfully!?$/);
    await page.waitForFunction(() => ![...document.querySelectorAll(".saved-entry__name")].some((n) => n.textContent === "a"));
    assert.deepEqual(fs.readdirSync(filtersDir()).sort(), ["ab.json", "broken.json", "sales.json", "second sheet.json"]);
    assert.deepEqual(fs.readdirSync(groupsDir()).sort(), ["a.json", "regions.json"]);
    assert.ok((await shownEntries()).includes("g:Group: a"));
  });

  test("quick apply-and-save writes the filtered file beside the data", async () => {
    await page.click('.tab-bar >> role=tab[name="Saved"]');
    await page.click('[aria-label="Quick save"]');
    assert.match(await waitForToast(/Please select a file to continue/), /^Please select a file to continue!?$/);

    await openThroughDialog(path.join(data, "people.csv"));
    await page.selectOption('select[aria-label="Saved set"]', path.join(filtersDir(), "sales.json"));
    await page.selectOption('select[aria-label="Quick output type"]', "xlsx");
    await page.click('[aria-label="Quick save"]');
    await waitForStatus("File saved as: people_flt.xlsx");
    assert.ok(fs.existsSync(path.join(data, "people_flt.xlsx")));
    await screenshot(page, "saved-quick-saved");

    // A typed name; the set is a group set this time.
    await page.selectOption('select[aria-label="Saved set"]', path.join(groupsDir(), "regions.json"));
    await page.locator('input[aria-label="Quick output name"]').pressSequentially("by city");
    await page.selectOption('select[aria-label="Quick output type"]', "csv");
    await page.click('[aria-label="Quick save"]');
    await waitForStatus("File saved as: by city.csv");
    const written = fs.readFileSync(path.join(data, "by city.csv"), "utf8");
    assert.match(written, /^city,total,Total\r?\nLima,97\.5,97\.5/);
    fs.rmSync(path.join(data, "people_flt.xlsx"));
    fs.rmSync(path.join(data, "by city.csv"));
  });

  // A set saved before new columns were limited to operators that make one: its "delete
  // duplicates" record would leave 4 of the 25 rows.
  test("a saved new column whose operator makes no column is skipped by the quick save", async () => {
    fs.writeFileSync(
      path.join(filtersDir(), "old.json"),
      JSON.stringify({
        header_row: 0,
        sheet_name: null,
        sel_cols: ["id", "city", "tag"],
        filter_sets: [],
        new_cols: [
          { column: "dup", value: "None", filter_terms: { from_col: "city", filter_name: "delete duplicates" } },
          { column: "tag", value: "x" },
        ],
      }),
    );
    await openThroughDialog(path.join(data, "people.csv"));
    await openSavedTab();
    await page.selectOption('select[aria-label="Saved set"]', path.join(filtersDir(), "old.json"));
    await page.click('[aria-label="Quick save"]');
    await waitForStatus("File saved as: people_flt.csv");
    const lines = fs.readFileSync(path.join(data, "people_flt.csv"), "utf8").trim().split(/\r?\n/);
    fs.rmSync(path.join(data, "people_flt.csv"));
    assert.equal(lines[0], "id,city,tag");
    assert.equal(lines.length, 26);
    assert.equal(lines[25], "25,Tokyo,x");

    // Edit Filters replays the records one by one and stops at the one the back end refuses.
    await entry("filter", "old").getByRole("button", { name: "Edit Filters" }).click();
    assert.match(await waitForToast(/Operator does not make a column/), /^Operator does not make a column: delete duplicates( !)?$/);
  });

  test("Edit Filters replays a set saved on Sheet2 onto the loaded workbook", async () => {
    await openThroughDialog(path.join(data, "temps.xlsx"));
    await openSavedTab();
    await entry("filter", "second sheet").getByRole("button", { name: "Edit Filters" }).click();
    await page.waitForFunction(() => document.querySelector('.tab--active')?.textContent.includes("Filters"));
    await page.waitForFunction(() => document.querySelector(".preview-table tbody td:nth-child(3)")?.textContent === "else");
    assert.equal(await page.$eval('select[aria-label="Excel sheet"], .sheet-select', (select) => select.value), "Sheet2");
    assert.deepEqual(await selectedChips(), ["value2", "label2"]);
    assert.deepEqual(await headCells(), ["value2", "label2"]);
    assert.deepEqual(await firstColumnCells(), ["64"]);
  });

  test("Edit Filters replays the new column, the selection and the filters", async () => {
    await openThroughDialog(path.join(data, "people.csv"));
    await openSavedTab();
    await entry("filter", "sales").getByRole("button", { name: "Edit Filters" }).click();
    await page.waitForFunction(() => document.querySelectorAll(".preview-table tbody tr").length === 6);
    assert.deepEqual(await selectedChips(), ["id", "city", "amount", "tag"]);
    assert.deepEqual(await headCells(), ["id", "city", "amount", "tag"]);
    // The Seoul rows, sorted by the second filter row's descending sort on id.
    assert.deepEqual(await firstColumnCells(), ["24", "20", "16", "12", "8", "4"]);
  });

  test("Edit Group replays the group set a, not ab or another a", async () => {
    await openThroughDialog(path.join(data, "people.csv"));
    await openSavedTab();
    await entry("group", "a").getByRole("button", { name: "Edit Group" }).click();
    await waitForStatus("Loaded group: a");
    assert.match((await page.textContent(".notify")).trim(), /^Group applied( !)?$/);
    assert.deepEqual(await headCells(), ["flag", "n", "Total"]);
    assert.ok(await page.$('.tab--active >> text="Group"'));
  });
});

describe("settings popover", () => {
  async function tick(label) {
    await page.click(".gear-button");
    await page.click(`.settings-popover__row:has-text("${label}") input`);
    // A press outside the box closes it.
    await page.mouse.click(700, 400);
    await page.waitForSelector(".settings-popover", { state: "detached" });
  }

  async function storedUi(ready) {
    const file = path.join(server.configDir, "com.nivo.sorvel", "settings.json");
    const deadline = Date.now() + 20000;
    for (;;) {
      const values = fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, "utf8")) : null;
      if (ready(values) || Date.now() > deadline) return values;
      await new Promise((resolve) => setTimeout(resolve, 25));
    }
  }

  const theme = () => page.evaluate(() => document.documentElement.dataset.theme);

  test("theme auto follows the hour it is switched at, and only then", async () => {
    await page.clock.install({ time: new Date(2026, 11, 17, 21, 0, 0) });
    await page.reload();
    await page.waitForSelector(".app-header");
    assert.equal(await theme(), "light");
    await tick("Theme auto");
    assert.equal(await theme(), "dark");
    await screenshot(page, "settings-theme-auto-night");
    // The hour passing changes nothing by itself; ticking "Dark theme" re-reads it.
    await page.clock.setSystemTime(new Date(2026, 11, 18, 7, 0, 0));
    assert.equal(await theme(), "dark");
    await tick("Dark theme");
    assert.equal(await theme(), "light");
    await tick("Dark theme");
    await tick("Theme auto");
    assert.equal(await theme(), "light");
    await storedUi((values) => values?.ui?.auto_mode === false && values?.ui?.dark_mode === false);
  });

  test("Filter Page opens the Saved tab when ticked and at the next start", async () => {
    await page.click('.tab-bar >> role=tab[name="Group"]');
    await tick("Filter Page");
    await page.waitForSelector(".saved-tab");
    await storedUi((values) => values?.ui?.filter_page === true);
    await page.reload();
    await page.waitForSelector(".saved-entry");
    assert.ok(await page.$('.tab--active >> text="Saved"'));
    await tick("Filter Page");
    assert.ok(await page.$(".saved-tab"));
    await storedUi((values) => values?.ui?.filter_page === false);
  });

  // The quick-mode strip is 1200 x 152: the popover must show there whole, so that quick mode can
  // be left where it was entered.
  test("in the quick-mode strip the popover shows whole and Quick Mode is unticked there", async () => {
    await tick("Quick Mode");
    await page.waitForSelector(".saved-tab");
    await storedUi((values) => values?.ui?.quick_mode === true);
    await page.setViewportSize({ width: 1200, height: 152 });
    try {
      await page.click(".gear-button");
      await page.waitForSelector(".settings-popover");
      await page.waitForFunction(() => document.getAnimations().every((animation) => animation.playState !== "running"));
      const boxes = await page.$$eval(".settings-popover, .settings-popover__row", (elements) =>
        elements.map((element) => {
          const box = element.getBoundingClientRect();
          return [element.textContent, box.left, box.top, box.right, box.bottom];
        }),
      );
      assert.equal(boxes.length, 6);
      for (const [text, left, top, right, bottom] of boxes) {
        assert.ok(left >= 0 && top >= 0 && right <= 1200 && bottom <= 152, `${text}: ${[left, top, right, bottom]}`);
      }
      await screenshot(page, "settings-quick-strip-light");
      await page.evaluate(() => (document.documentElement.dataset.theme = "dark"));
      await screenshot(page, "settings-quick-strip-dark");
      await page.evaluate(() => (document.documentElement.dataset.theme = "light"));

      // The pointer lands on the box where it shows (a click off the strip would miss it).
      const quickBox = page.locator('.settings-popover__row:has-text("Quick Mode") input');
      const box = await quickBox.boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      assert.equal(await quickBox.isChecked(), false);
      await storedUi((values) => values?.ui?.quick_mode === false);
      await page.click(".gear-button");
      await page.waitForSelector(".settings-popover", { state: "detached" });
    } finally {
      await page.setViewportSize({ width: 1400, height: 660 });
    }
  });
});
