// The Group tab as a user builds, applies, reorders and saves a grouped query, against the page
// server and the real back end.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, afterEach, before, beforeEach, describe, test } from "node:test";
import { launchBrowser, screenshot, startPageServer, tempDir, testEndpoint, newMainPage } from "./harness.mjs";

let server;
let browser;
let page;
let data;

// Seven sales; the numbers are chosen so that every step of a query changes the result.
const kSales = [
  "Region,Product,Year,Price,Qty",
  "North,Apple,2020,10,1",
  "North,Pear,2021,20,2",
  "South,Apple,2020,30,3",
  "South,Pear,2020,5,4",
  "East,Apple,2021,7,5",
  "West,Pear,2021,100,6",
  "North,Apple,2021,15,7",
].join("\n");

async function waitForStatus(text, timeout = 20000) {
  await page.waitForFunction((want) => document.querySelector(".status-bar")?.textContent.trim() === want, text, {
    timeout,
  });
}

async function openFile(name) {
  await testEndpoint(server, "dialog", { paths: [path.join(data, name)] });
  await page.click(".file-chip");
  await waitForStatus(`File loaded: ${name}`);
}

async function openGroupTab() {
  await page.click('.tab >> text="Group"');
  await page.waitForSelector('[data-block="groupBy"]');
}

const choose = (label, value) => page.selectOption(`select[aria-label="${label}"]`, value);
const typeInto = (label, text) => page.locator(`input[aria-label="${label}"]`).pressSequentially(text);
// Replaces what an input holds, as a user selects it all and types over it.
async function retype(label, text) {
  await page.click(`input[aria-label="${label}"]`);
  await page.keyboard.press("Control+A");
  await page.keyboard.type(text);
}
const add = (block) => page.click(`[data-block="${block}"] .group-add`);

async function listTexts(name) {
  return page.$$eval(`[data-list="${name}"] .group_item`, (rows) =>
    rows.map((row) => row.querySelector(".group-item__text").textContent.trim()),
  );
}

async function blocksShown() {
  return page.$$eval(".group-block", (blocks) =>
    blocks.map((block) => `${block.querySelector(".group-block__number").textContent} ${block.dataset.block}`),
  );
}

// The preview as rows of cell texts, the column names first.
async function previewTable() {
  return page.$$eval(".preview-table", ([table]) => [
    [...table.querySelectorAll("thead th:not(.preview-table__num)")].map((cell) => cell.textContent),
    ...[...table.querySelectorAll("tbody tr")].map((row) =>
      [...row.querySelectorAll("td:not(.preview-table__num)")].map((cell) => cell.textContent),
    ),
  ]);
}

// The request object a page action sends to the back end, and the reply it gets.
function nextCall(key) {
  return page
    .waitForResponse((response) => {
      const body = response.request().postData() ?? "";
      return response.url().includes("/__sorvel/invoke") && body.includes(key);
    })
    .then(async (response) => ({
      request: JSON.parse(JSON.parse(response.request().postData()).args.fdata),
      reply: JSON.parse((await response.json()).value),
    }));
}

// Clicks a button of the action bar. For 50 ms after a drop the drag-and-drop library swallows
// every click, so a click right after a drag may have to be repeated, as a user would.
async function clickAction(name, key) {
  for (let attempt = 1; ; attempt++) {
    const call = nextCall(key);
    await page.click(`.group-actions >> role=button[name="${name}"s]`);
    const answer = await Promise.race([call, new Promise((resolve) => setTimeout(resolve, attempt < 5 ? 2000 : 20000))]);
    if (answer) return answer;
    if (attempt >= 5) throw new Error(`${name} sent no ${key} request`);
  }
}

async function setTheme(theme) {
  await page.evaluate((value) => {
    document.documentElement.dataset.theme = value;
  }, theme);
}

async function screenshots(name) {
  for (const theme of ["light", "dark"]) {
    await setTheme(theme);
    await screenshot(page, `${name}-${theme}`);
  }
  await setTheme("light");
}

// Drags the row at position `from` of a list onto the row at position `to` with the mouse.
async function dragRow(list, from, to) {
  const rows = page.locator(`[data-list="${list}"] .group_item`);
  const start = await rows.nth(from).boundingBox();
  const target = await rows.nth(to).boundingBox();
  const x = start.x + 60;
  await page.mouse.move(x, start.y + start.height / 2);
  await page.mouse.down();
  const endY = target.y + target.height / 2 + (to < from ? -4 : 4);
  for (let step = 1; step <= 12; step++) {
    await page.mouse.move(x, start.y + start.height / 2 + ((endY - start.y - start.height / 2) * step) / 12);
  }
  await page.mouse.up();
}

before(async () => {
  data = tempDir("sorvel-group-");
  fs.writeFileSync(path.join(data, "sales.csv"), kSales);
  fs.writeFileSync(path.join(data, "no-price.csv"), "Region,Product,Year,Qty\nNorth,Apple,2020,1\n");
  server = await startPageServer();
  browser = await launchBrowser();
});

beforeEach(async () => {
  page = await newMainPage(browser, server);
});

afterEach(async () => {
  await page?.close();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

describe("group tab", () => {
  test("groups with OR conditions, results, having and order, and shows the totals", async () => {
    await openFile("sales.csv");
    await openGroupTab();
    assert.deepEqual(await blocksShown(), ["1 conditions", "2 groupBy"]);
    assert.equal(await page.textContent('[data-block="groupBy"] .group-empty'), "No columns added for grouping");
    assert.equal(await page.locator(".group-actions").count(), 0);

    // WHERE Product = Apple OR Qty > 5. A blank value adds nothing; IS EMPTY needs none.
    await choose("Condition column", "Product");
    await add("conditions");
    assert.deepEqual(await listTexts("conditions"), []);
    await choose("Condition operator", "IS EMPTY");
    assert.equal(await page.isDisabled('input[aria-label="Condition value"]'), true);
    assert.equal(await page.getAttribute('input[aria-label="Condition value"]', "placeholder"), "No value needed");
    await choose("Condition operator", "=");
    await typeInto("Condition value", "Apple");
    await add("conditions");
    await choose("Condition join", "OR");
    await choose("Condition column", "Qty");
    await choose("Condition operator", ">");
    await typeInto("Condition value", "5");
    await add("conditions");
    assert.deepEqual(await listTexts("conditions"), ["Product = Apple", "Qty > 5"]);
    assert.deepEqual(await page.$$eval('[data-list="conditions"] .group-item__join', (boxes) => boxes.map((b) => b.textContent)), ["OR"]);
    assert.equal(await page.inputValue('input[aria-label="Condition value"]'), "");

    // GROUP BY Region, then three results over Price; an equal result is not added twice.
    await choose("Group by column", "Region");
    await add("groupBy");
    assert.deepEqual(await blocksShown(), ["1 conditions", "2 groupBy", "3 pivot", "4 result"]);
    assert.deepEqual(
      await page.$$eval('select[aria-label="Result column"] option', (options) => options.map((o) => o.value)),
      ["None", "Product", "Year", "Price", "Qty"],
    );
    await choose("Aggregation", "Sum");
    await choose("Result column", "Price");
    assert.equal(await page.inputValue('input[aria-label="Result name"]'), "Price Sum");
    await add("result");
    await add("result");
    for (const agg of ["Count", "Average"]) {
      await choose("Aggregation", agg);
      await add("result");
    }
    assert.deepEqual(await listTexts("resultCols"), [
      'Sum Price as "Price Sum"',
      'Count Price as "Price Count"',
      'Average Price as "Price Average"',
    ]);
    assert.deepEqual(await blocksShown(), ["1 conditions", "2 groupBy", "3 pivot", "4 result", "5 having", "6 orderBy"]);

    // HAVING on a result name; ORDER BY that result descending, shown as DSC.
    assert.deepEqual(
      await page.$$eval('select[aria-label="Having column"] option', (options) => options.map((o) => o.textContent)),
      ["Column", "Region", "Price Sum", "Price Count", "Price Average"],
    );
    await choose("Having column", "Price Sum");
    await typeInto("Having value", "8");
    await add("having");
    assert.deepEqual(await listTexts("having"), ["HAVING Price Sum > 8"]);
    await choose("Order column", "Price Sum");
    assert.equal(await page.$eval('select[aria-label="Order direction"] option[value="DESC"]', (o) => o.textContent), "DSC");
    await choose("Order direction", "DESC");
    await add("orderBy");
    assert.deepEqual(await listTexts("orderBy"), ["Order by Price Sum - DESC"]);
    await screenshots("group-builder");

    const { request } = await clickAction("Apply", "apply_sql_builder");
    assert.deepEqual(Object.keys(request), ["apply_sql_builder", "group_by", "result_cols", "conditions", "having", "order_by"]);
    assert.deepEqual(request.having.map(Object.keys), [["id", "column", "op", "value"]]);
    assert.deepEqual(
      request.conditions.map(({ column, op, value, join }) => [column, op, value, join]),
      [["Product", "=", "Apple", "AND"], ["Qty", ">", "5", "OR"]],
    );
    await waitForStatus("Grouping applied");
    assert.match(await page.textContent(".notify"), /Grouping applied/);
    // Apple rows and the West sale (Qty 6); East (7) fails HAVING; ordered by the sum, descending.
    assert.deepEqual(await previewTable(), [
      ["Region", "Price Sum", "Price Count", "Price Average", "Total"],
      ["West", "100", "1", "100", "201"],
      ["South", "30", "1", "30", "61"],
      ["North", "25", "2", "12.5", "39.5"],
      ["Total", "155", "4", "142.5", "301.5"],
    ]);

    // Removing the result the order names removes the order row; a tab switch keeps the rest.
    await page.click('[data-list="resultCols"] .group_item:first-child .group-item__remove');
    assert.deepEqual(await page.locator('[data-list="orderBy"]').count(), 0);
    await page.click('.tab >> text="Filters"');
    await openGroupTab();
    assert.deepEqual(await listTexts("resultCols"), ['Count Price as "Price Count"', 'Average Price as "Price Average"']);
    assert.deepEqual(await listTexts("having"), ["HAVING Price Sum > 8"]);
  });

  test("adds a pivot column and applies it", async () => {
    await openFile("sales.csv");
    await openGroupTab();
    await choose("Group by column", "Region");
    await add("groupBy");
    assert.deepEqual(
      await page.$$eval('select[aria-label="Pivot column"] option', (options) => options.map((o) => o.value)),
      ["None", "Product", "Year", "Price", "Qty"],
    );
    await choose("Pivot column", "Year");
    await add("pivot");
    assert.deepEqual(await listTexts("pivotColumns"), ["Year"]);
    assert.equal(await page.inputValue('select[aria-label="Pivot column"]'), "None");
    await choose("Aggregation", "Sum");
    await choose("Result column", "Price");
    await add("result");
    const { request } = await clickAction("Apply", "apply_sql_builder");
    assert.deepEqual(request.pivot_columns, ["Year"]);
    await waitForStatus("Grouping applied");
    assert.deepEqual(await previewTable(), [
      ["Region", "2020", "2021", "Total"],
      ["North", "10", "35", "45"],
      ["South", "35", "0", "35"],
      ["East", "0", "7", "7"],
      ["West", "0", "100", "100"],
      ["Total", "45", "142", "187"],
    ]);
    await screenshots("group-pivot-result");
  });

  test("reorders the group-by columns by dragging", async () => {
    await openFile("sales.csv");
    await openGroupTab();
    for (const column of ["Region", "Product", "Year"]) {
      await choose("Group by column", column);
      await add("groupBy");
    }
    assert.deepEqual(await listTexts("groupBy"), ["Region", "Product", "Year"]);
    // A click on a row is no drag.
    await page.click('[data-list="groupBy"] .group_item:nth-child(2) .group-item__text');
    assert.deepEqual(await listTexts("groupBy"), ["Region", "Product", "Year"]);

    await dragRow("groupBy", 2, 0);
    await page.waitForFunction(
      () => document.querySelector('[data-list="groupBy"] .group-item__text')?.textContent === "Year",
    );
    assert.deepEqual(await listTexts("groupBy"), ["Year", "Region", "Product"]);
    assert.deepEqual(
      await page.$$eval('[data-list="groupBy"] .group-item__position', (cells) => cells.map((c) => c.textContent)),
      ["1", "2", "3"],
    );
    const { request } = await clickAction("Apply", "apply_sql_builder");
    assert.deepEqual(request.group_by, ["Year", "Region", "Product"]);
    await waitForStatus("Grouping applied");
    const [head, first] = await previewTable();
    assert.deepEqual(head, ["Year", "Region", "Product", "Total"]);
    assert.deepEqual(first, ["2020", "North", "Apple", "0"]);

    // Five rows are taller than the list may grow: it scrolls.
    for (const column of ["Price", "Qty"]) {
      await choose("Group by column", column);
      await add("groupBy");
    }
    const list = await page.$eval('[data-list="groupBy"]', (element) => [element.clientHeight, element.scrollHeight]);
    assert.ok(list[0] <= 130 && list[1] > list[0], `list heights ${list}`);
  });

  test("saves the set with and without a name", async () => {
    await openFile("sales.csv");
    await openGroupTab();
    await choose("Condition column", "Qty");
    await choose("Condition operator", "<");
    await typeInto("Condition value", "6");
    await add("conditions");
    await choose("Group by column", "Product");
    await add("groupBy");
    await choose("Aggregation", "Maximum");
    await choose("Result column", "Qty");
    await retype("Result name", "Top");
    await add("result");

    await page.click('.group-actions >> role=button[name="Save"s]');
    await page.waitForSelector(".group-save");
    assert.equal(await page.locator(".group-block").count(), 0);
    assert.equal(await page.getAttribute('input[aria-label="Groupset name"]', "placeholder"), "Optional | Default: my_group");
    const summary = await page.$$eval(".group-summary tr", (rows) =>
      rows.map((row) => [row.querySelector("th").textContent, row.querySelector("td").innerText.trim()]),
    );
    assert.deepEqual(summary, [
      ["Group by", "1. Product"],
      ["Pivot", "No pivot columns"],
      ["Conditions", "Qty < 6"],
      ["Result", 'Maximum Qty as "Top"'],
      ["Having", "No having rules"],
      ["Order by", "No order by rules"],
      ["NEW COLUMNS", "No new columns"],
    ]);
    await screenshots("group-save-view");

    await typeInto("Groupset name", "weekly");
    let { reply } = await clickAction("Save", "save_group_set");
    assert.equal(path.basename(reply.file_path), "weekly.json");
    await waitForStatus("Group settings saved as weekly.json");
    const saved = JSON.parse(fs.readFileSync(reply.file_path, "utf8"));
    assert.deepEqual(Object.keys(saved), ["group_by", "result_cols", "conditions", "having", "order_by", "new_cols"]);
    assert.deepEqual(saved.group_by, ["Product"]);
    assert.deepEqual(
      saved.result_cols.map(({ agg, column, name }) => [agg, column, name]),
      [["Maximum", "Qty", "Top"]],
    );
    // A successful save leaves the save view; the builder is as it was.
    assert.deepEqual(await listTexts("groupBy"), ["Product"]);

    // Without a name: my_group, numbered when a set of that name is already there.
    const names = [];
    for (let round = 0; round < 2; round++) {
      await page.click('.group-actions >> role=button[name="Save"s]');
      await page.waitForSelector(".group-save");
      ({ reply } = await nextCallAfterClick("Save group set", "save_group_set"));
      names.push(path.basename(reply.file_path));
      await waitForStatus(`Group settings saved as ${names[round]}`);
    }
    assert.match(names[0], /^my_group(_\d+)?\.json$/);
    assert.notEqual(names[0], names[1]);
    assert.ok(fs.existsSync(path.join(path.dirname(reply.file_path), names[0])));
  });

  test("speaks Korean and Japanese: blocks, names, placeholders, rows, save view and messages", async () => {
    const setLanguage = async (code) => {
      await page.click(".gear-button");
      await page.selectOption(".language-select", code);
      await page.click(".gear-button");
    };
    const summary = () =>
      page.$$eval(".group-summary tr", (rows) =>
        rows.map((row) => [row.querySelector("th").textContent, row.querySelector("td").innerText.trim()]),
      );
    try {
      await openFile("sales.csv");
      await setLanguage("ko");
      await page.click('.tab >> text="그룹"');
      await page.waitForSelector('[data-block="groupBy"]');
      assert.equal(await page.textContent('[data-block="groupBy"] .group-empty'), "그룹화할 열이 추가되지 않았습니다");

      // The controls answer to their Korean names; the operators stay as written.
      await choose("조건 열", "Qty");
      for (const [op, placeholder] of [
        ["LIKE", "포함할 텍스트"],
        ["IN", "쉼표로 구분: 252, 253, 254"],
        ["IS EMPTY", "값이 필요 없음"],
        [">", "값"],
      ]) {
        await choose("조건 연산자", op);
        assert.equal(await page.getAttribute('input[aria-label="조건 값"]', "placeholder"), placeholder);
      }
      await typeInto("조건 값", "1");
      await add("conditions");
      await choose("그룹 기준 열", "Region");
      await add("groupBy");
      await choose("집계", "Sum");
      await choose("결과 열", "Price");
      await add("result");
      assert.deepEqual(
        await page.$$eval(".group-block .section-label", (labels) => labels.map((label) => label.textContent)),
        ["조건", "그룹 기준", "피벗 열", "결과", "그룹 조건", "정렬 기준"],
      );
      // The aggregation reads in Korean; the name it is sent under does not.
      assert.deepEqual(await listTexts("resultCols"), ['합계 Price 별칭 "Price Sum"']);
      assert.equal(await page.getAttribute('[data-list="groupBy"] .group-item__remove', "title"), "삭제");
      await screenshots("group-korean-builder");

      const { request } = await clickAction("적용", "apply_sql_builder");
      assert.deepEqual(request.result_cols.map(({ agg, name }) => [agg, name]), [["Sum", "Price Sum"]]);
      await waitForStatus("그룹화가 적용되었습니다");

      await page.click('.group-actions >> role=button[name="저장"s]');
      await page.waitForSelector(".group-save");
      assert.equal(await page.textContent(".group-save__label"), "그룹 세트 이름:");
      assert.equal(await page.getAttribute('input[aria-label="그룹 세트 이름"]', "placeholder"), "선택 | 기본값: my_group");
      assert.deepEqual(await summary(), [
        ["그룹 기준", "1. Region"],
        ["피벗", "피벗 열 없음"],
        ["조건", "Qty > 1"],
        ["결과", '합계 Price 별칭 "Price Sum"'],
        ["그룹 조건", "그룹 조건 없음"],
        ["정렬 기준", "정렬 기준 없음"],
        ["새 열", "새 열 없음"],
      ]);
      await screenshots("group-korean-save-view");

      await setLanguage("ja");
      assert.equal(await page.textContent(".group-save__label"), "グループセット名:");
      assert.deepEqual((await summary()).map(([, text]) => text).slice(1, 2), ["ピボット列はありません"]);
      await screenshots("group-japanese-save-view");
      await typeInto("グループセット名", "weekly_ja");
      await nextCallAfterClick("グループセットを保存", "save_group_set");
      await waitForStatus("グループ設定を保存しました: weekly_ja.json");
      await screenshots("group-japanese-builder");
    } finally {
      // The next tests start in English again.
      await setLanguage("en");
    }
  });

  test("shows a back-end failure as sent; the builder survives a load", async () => {
    await openFile("sales.csv");
    await openGroupTab();
    await choose("Group by column", "Region");
    await add("groupBy");
    await choose("Aggregation", "Average");
    await choose("Result column", "Price");
    await add("result");
    // The new file has no Price column; the lists stay as they were.
    await openFile("no-price.csv");
    assert.deepEqual(await listTexts("resultCols"), ['Average Price as "Price Average"']);
    await clickAction("Apply", "apply_sql_builder");
    await waitForStatus("Result column not found: Price");
    assert.match(await page.textContent(".notify"), /Result column not found: Price/);
    await screenshot(page, "group-backend-error");

    // Reset empties the builder and hides the action bar.
    await page.click('.group-actions >> role=button[name="Reset"s]');
    assert.equal(await page.locator(".group-actions").count(), 0);
    assert.equal(await page.textContent('[data-block="groupBy"] .group-empty'), "No columns added for grouping");
  });
});

// Clicks the save view's own Save button and waits for the request.
async function nextCallAfterClick(name, key) {
  const call = nextCall(key);
  await page.click(`role=button[name="${name}"]`);
  return call;
}
