// The Filters tab as a user works it: building a filter list, applying, editing and saving it,
// against the page server and the real back end.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, afterEach, before, beforeEach, describe, test } from "node:test";
import { launchBrowser, screenshot, startPageServer, tempDir, testEndpoint, newMainPage } from "./harness.mjs";

const kItems = [
  "code,name,city,amount",
  "A1,Anna Lee,Seoul,10",
  "B2,Bo Kim,Tokyo,25",
  "C3,Cy Park,Seoul,7",
  "D4,Di Sato,Lima,40",
  "E5,Ed Cho,Sofia,12",
  "F6,Fa Lee,Seoul,18",
];

let server;
let browser;
let page;
let data;

async function waitForStatus(text) {
  await page.waitForFunction((want) => document.querySelector(".status-bar")?.textContent.trim() === want, text, {
    timeout: 20000,
  });
}

async function waitForToast(text) {
  await page.waitForFunction((want) => document.querySelector(".notify")?.textContent === want, text, {
    timeout: 20000,
  });
}

// The cells of the preview's shown rows, without the row numbers.
async function previewRows() {
  return page.$$eval(".preview-table tbody tr:not(.preview-spacer)", (rows) =>
    rows.map((row) => [...row.querySelectorAll("td:not(.preview-table__num)")].map((cell) => cell.textContent)),
  );
}

async function filterRows() {
  return page.$$eval('[data-testid="filter-rows"] .filter-row', (rows) =>
    rows.map((row) => [
      row.querySelector(".filter-row__column").textContent,
      row.querySelector(".filter-row__text").textContent,
    ]),
  );
}

// Both themes of the current state.
async function screenshots(name) {
  await page.waitForFunction(() => document.getAnimations().every((animation) => animation.playState !== "running"));
  await screenshot(page, `${name}-light`);
  await page.evaluate(() => (document.documentElement.dataset.theme = "dark"));
  await screenshot(page, `${name}-dark`);
  await page.evaluate(() => (document.documentElement.dataset.theme = "light"));
}

async function openFile(file) {
  await testEndpoint(server, "dialog", { paths: [file] });
  await page.click(".file-chip");
  await waitForStatus(`File loaded: ${path.basename(file)}`);
}

async function selectColumns(names, applied = `Applied ${names.length} columns`) {
  for (const name of names) await page.click(`.column-chip >> text="${name}"`);
  await page.click(".button-row .btn-apply");
  await waitForStatus(applied);
}

// The accessible names of the controls in the page's language.
const kControlNames = {
  en: { column: "Filter column", sort: "Sort", operator: "Filter operator", value: "Filter value" },
  ko: { column: "필터 열", sort: "정렬", operator: "필터 연산자", value: "필터 값" },
};
let names = kControlNames.en;

// Chooses a column, sort and operator as a user does and types the value key by key.
async function addItem({ column, sort, operator, value }) {
  if (column) await page.selectOption(`select[aria-label="${names.column}"]`, column);
  if (sort) await page.selectOption(`select[aria-label="${names.sort}"]`, sort);
  if (operator) await page.selectOption(`select[aria-label="${names.operator}"]`, operator);
  if (value !== undefined) {
    // A refused row leaves its value in the input: the user clears it first.
    await page.click(`input[aria-label="${names.value}"]`);
    await page.keyboard.press("Control+a");
    await page.keyboard.press("Backspace");
    await page.keyboard.type(value);
  }
  await page.click(".filter-controls__add");
}

async function operatorGroups() {
  return page.$$eval('select[aria-label="Filter operator"] optgroup', (groups) =>
    groups.map((group) => [group.label, [...group.children].map((option) => option.value)]),
  );
}

function dataFolder() {
  const root = path.isAbsolute(process.env.XDG_DATA_HOME ?? "")
    ? process.env.XDG_DATA_HOME
    : path.join(server.configDir, ".local", "share");
  return path.join(root, "Sorvel", "filters");
}

before(async () => {
  data = tempDir("sorvel-filters-");
  fs.writeFileSync(path.join(data, "items.csv"), kItems.join("\n") + "\n");
  server = await startPageServer();
  browser = await launchBrowser();
});

beforeEach(async () => {
  page = await newMainPage(browser, server);
  await openFile(path.join(data, "items.csv"));
});

afterEach(async () => {
  await page?.close();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

describe("filters tab", () => {
  test("builds a list of several operators, applies it and shows the rows", async () => {
    await selectColumns(["code", "name", "city", "amount"]);
    await screenshots("filters-columns-selected");
    // The choice shows the first selected column, and that is the column the next row applies to.
    assert.equal(await page.inputValue('select[aria-label="Filter column"]'), "code");
    await page.waitForSelector('[data-testid="column-info"]');

    await page.selectOption('select[aria-label="Filter column"]', "city");
    await page.waitForFunction(() => document.querySelector('[data-testid="column-info"]')?.textContent.includes("Unique: 4"));
    const groups = await operatorGroups();
    assert.deepEqual(groups[0], [
      "Clean",
      ["delete duplicates", "delete all if duplicates", "delete empty cells", "delete non-empty cells"],
    ]);
    assert.ok(groups.some(([label, names]) => label === "List" && names.join() === "is in,not in"));

    await page.selectOption('select[aria-label="Filter operator"]', "is in");
    assert.equal(await page.getAttribute('input[aria-label="Filter value"]', "placeholder"), "Value, Value, ...");
    await page.selectOption('select[aria-label="Filter operator"]', "delete empty cells");
    assert.equal(await page.getAttribute('input[aria-label="Filter value"]', "placeholder"), "");

    await addItem({ operator: "is in", value: "Seoul, Lima" });
    await addItem({ column: "amount", sort: "DSC" });
    await addItem({ column: "name", operator: "replace", value: "Lee : L." });
    await addItem({ column: "code", operator: "char extract", value: "Last : 1" });
    await addItem({ column: "city", operator: "delete duplicates" });
    assert.deepEqual(await filterRows(), [
      ["city", "is in : [Seoul, Lima]"],
      ["amount", "None : [] | Sort: DSC"],
      ["name", "replace : [Lee : L.]"],
      ["code", "char extract : [last:1]"],
      ["city", "delete duplicates, keep first : []"],
    ]);
    await screenshots("filters-list-built");

    await page.click(".filter-section__apply");
    await waitForStatus("Filters applied");
    assert.deepEqual(await previewRows(), [
      ["4", "Di Sato", "Lima", "40"],
      ["6", "Fa L.", "Seoul", "18"],
    ]);
    await screenshots("filters-applied");

    // A selection without "name" drops its row from the list.
    await page.click('[data-testid="selected-columns"] .chip >> text="name"');
    await page.click(".button-row .btn-apply");
    await waitForStatus("Applied 3 columns");
    assert.deepEqual(
      (await filterRows()).map(([column]) => column),
      ["city", "amount", "code", "city"],
    );
  });

  test("before any selection Apply, a row goes to the column the choice shows", async () => {
    for (const name of ["code", "city"]) await page.click(`.column-chip >> text="${name}"`);
    assert.equal(await page.inputValue('select[aria-label="Filter column"]'), "code");
    await page.waitForFunction(() =>
      [...document.querySelectorAll('select[aria-label="Filter operator"] option')].some((o) => o.value === "starts with"),
    );
    await addItem({ operator: "starts with", value: "D" });
    assert.deepEqual(await filterRows(), [["code", "starts with : [D]"]]);
    await page.click(".filter-section__apply");
    await waitForStatus("Filters applied");
    assert.equal((await previewRows()).length, 1);
  });

  test("edits and deletes rows, and refuses duplicates and bad char extracts", async () => {
    await selectColumns(["code", "name", "city"]);
    await addItem({ column: "city", operator: "only contains", value: "o" });
    await addItem({ column: "name", operator: "starts with", value: "A" });

    // Edit puts the row back into the inputs and takes it out of the list.
    await page.click('.filter-row:has-text("only contains") [aria-label="Edit"]');
    assert.deepEqual(await filterRows(), [["name", "starts with : [A]"]]);
    assert.equal(await page.inputValue('select[aria-label="Filter column"]'), "city");
    assert.equal(await page.inputValue('select[aria-label="Filter operator"]'), "only contains");
    assert.equal(await page.inputValue('input[aria-label="Filter value"]'), "o");
    await page.click('input[aria-label="Filter value"]');
    await page.keyboard.type("ul");
    await page.click(".filter-controls__add");
    assert.deepEqual(await filterRows(), [
      ["name", "starts with : [A]"],
      ["city", "only contains : [oul]"],
    ]);

    // The same row again is refused, twice with a different mark.
    await addItem({ column: "name", operator: "starts with", value: "A" });
    await waitForToast("Filter already exists for this column");
    await addItem({ operator: "starts with", value: "A" });
    await waitForToast("Filter already exists for this column!");
    assert.equal((await filterRows()).length, 2);

    await addItem({ column: "code", operator: "char extract", value: "middle:2" });
    await waitForToast("Character extract format invalid. Use first : 5 | last : 3");
    await waitForStatus("Character extract format invalid. Use first : 5 | last : 3");
    await addItem({ operator: "char extract", value: "" });
    await waitForStatus("Enter a value");
    await screenshots("filters-refused");
    assert.equal((await filterRows()).length, 2);

    await page.click('.filter-row:has-text("starts with") [aria-label="Delete"]');
    assert.deepEqual(await filterRows(), [["city", "only contains : [oul]"]]);
    await page.click(".filter-section__apply");
    await waitForStatus("Filters applied");
    assert.deepEqual(await previewRows(), [["A1", "Anna Lee", "Seoul"], ["C3", "Cy Park", "Seoul"], ["F6", "Fa Lee", "Seoul"]]);

    // Reset empties the list and shows the unfiltered selection again.
    await page.click('.filter-section [aria-label="Reset"]');
    await waitForStatus("Applied 3 columns");
    assert.deepEqual(await filterRows(), []);
    assert.equal((await previewRows()).length, 6);
    await page.click(".filter-section__apply");
    await waitForStatus("No filters to apply");
  });

  test("saves a filter set with and without a name", async () => {
    await selectColumns(["code", "city"]);
    await addItem({ column: "city", operator: "is exactly", value: "seoul" });
    await page.click('.filter-section__buttons >> text="Save filters"');
    await page.waitForSelector('[data-testid="filter-summary"]');
    await screenshots("filters-save-mode");

    await page.click('input[aria-label="Filter set name"]');
    await page.keyboard.type("seoul only");
    await page.click('.filter-save-row >> text="Save filters"');
    await waitForStatus("Saved as seoul only.json");
    await waitForToast("Filters are saved :  seoul only.json");
    // A save ends save mode.
    await page.waitForSelector('select[aria-label="Filter column"]');
    const saved = JSON.parse(fs.readFileSync(path.join(dataFolder(), "seoul only.json"), "utf8"));
    assert.deepEqual(
      saved.filter_sets.map(({ column, name, value, sort }) => [column, name, value, sort]),
      [["city", "is exactly", "seoul", "None"]],
    );
    assert.equal(typeof saved.filter_sets[0].id, "string");
    assert.deepEqual(saved.new_cols, []);
    assert.deepEqual(saved.sel_cols, ["code", "city"]);

    await page.click('.filter-section__buttons >> text="Save filters"');
    await page.click('.filter-save-row >> text="Save filters"');
    await waitForStatus("Saved as my_filter.json");
    assert.ok(fs.existsSync(path.join(dataFolder(), "my_filter.json")));
  });

  test("refuses to save without selected columns or new columns", async () => {
    await page.click('.filter-section__buttons >> text="Save filters"');
    await page.click('.filter-save-row >> text="Save filters"');
    await waitForToast("Select columns or Add new column ");
  });

  test("speaks Korean and takes a char extract typed with a Korean keyword", async () => {
    try {
      await page.click(".gear-button");
      await page.selectOption(".language-select", "ko");
      await page.click(".gear-button");
      names = kControlNames.ko;
      await selectColumns(["code", "city"], "2개 열을 적용했습니다");
      assert.equal((await page.textContent(".filter-controls__add")).trim(), "추가 +");
      await addItem({ column: "city", operator: "is in", value: "Seoul" });
      await addItem({ column: "code", operator: "char extract", value: "처음 : 1" });
      assert.deepEqual(await filterRows(), [
        ["city", "목록에 있음 : [Seoul]"],
        ["code", "문자 추출 : [first:1]"],
      ]);
      // The tooltips of the row and conversion buttons, and the value placeholder.
      const tooltips = (selector) => page.$$eval(selector, (buttons) => buttons.map((b) => b.dataset.tooltip));
      assert.deepEqual(await tooltips(".filter-row:first-child .icon-button"), ["편집", "삭제"]);
      await page.waitForSelector(".convert-button");
      assert.deepEqual(await tooltips(".convert-button"), ["숫자로 변환", "텍스트로 변환"]);
      await page.selectOption(`select[aria-label="${names.operator}"]`, "only contains");
      assert.equal(await page.getAttribute(`input[aria-label="${names.value}"]`, "placeholder"), "값 (대소문자 무시)");
      await screenshots("filters-korean-list");
      await addItem({ column: "city", operator: "is in", value: "Seoul" });
      await waitForToast("이 열에 같은 필터가 이미 있습니다");
      await page.click('.filter-section__buttons >> text="필터 저장"');
      await page.waitForSelector('[data-testid="filter-summary"]');
      await screenshots("filters-korean-save-mode");

      // The new-column panel with a source column: its inputs and the operator's empty choice.
      await page.click('.button-row >> text="새 열"');
      await page.selectOption('select[aria-label="값 가져오기"]', "city");
      await page.waitForSelector('select[aria-label="새 열 연산자"]');
      assert.equal(await page.textContent('select[aria-label="새 열 연산자"] option[value="None"]'), " 없음 ");
      assert.equal(await page.getAttribute('input[aria-label="참일 때 값"]', "placeholder"), "값");
      await page.locator('input[aria-label="새 열 이름"]').pressSequentially("flag");
      await page.click('.button-row >> text="열 추가"');
      // The toast carries the repeat mark of the page's previous toasts.
      await page.waitForFunction(() => document.querySelector(".notify")?.textContent.startsWith("필터의 참/거짓 값을 입력하세요"));
      await screenshots("filters-korean-new-column");
      await page.click(".gear-button");
      await page.selectOption(".language-select", "ja");
      await page.click(".gear-button");
      await screenshots("filters-japanese-new-column");
      await page.click('.button-row >> text="列を選択"');
      await page.click('.filter-section__buttons >> text="フィルター"');
      await screenshots("filters-japanese-list");
    } finally {
      names = kControlNames.en;
      // The next tests start in English again.
      await page.click(".gear-button");
      await page.selectOption(".language-select", "en");
      await page.waitForFunction(() => document.querySelector(".tab--active")?.textContent === "Filters");
    }
  });
});
