// A file of 100,000 columns: the page shows it, holds only the columns in view (in the preview and
// in the column list), answers clicks at once, and shows the cells of any column scrolled to, in
// every preview mode. Times are reported; the only timed assertions are generous bounds.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { backendKeys, choosePreviewMode, openFileThroughDialog, openMainPage, screenshot, tempDir, testEndpoint, writeWideCsv } from "./harness.mjs";

const kColumns = 100_000;
const kRows = 25;
const kScroller = '[data-testid="preview-scroller"]';

let server;
let browser;
let page;
let folder;
let file;

before(async () => {
  folder = tempDir("sorvel-wide-");
  file = writeWideCsv(folder, "wide.csv", kColumns, kRows);
  ({ server, browser, page } = await openMainPage());
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// The header names and the first data row's cells of the preview's drawn columns.
async function drawnColumns() {
  return page.locator(kScroller).evaluate((element) => {
    const names = [...element.querySelectorAll("thead th:not(.preview-colspacer)")].slice(1).map((th) => th.textContent);
    const row = element.querySelector("tbody tr:not(.preview-spacer)");
    const cells = row ? [...row.querySelectorAll("td:not(.preview-colspacer)")].slice(1).map((td) => td.textContent) : [];
    return { names, cells };
  });
}

// Scrolls the preview so that column `column` (from 0) is at the left edge and waits until its
// header and cells are drawn: the cells of the shown row `row` (from 1) are "rROWcCOLUMN".
async function scrollToColumn(column, row = 1) {
  // 120 px a column: 100,000 columns fit the engines' width limit unscaled.
  await page.locator(kScroller).evaluate((element, target) => {
    element.scrollLeft = target * 120;
  }, column);
  const want = `c${column + 1}`;
  const deadline = Date.now() + 15000;
  let drawn = await drawnColumns();
  while (!(drawn.names.includes(want) && drawn.cells[drawn.names.indexOf(want)] === `r${row}c${column + 1}`) && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 25));
    drawn = await drawnColumns();
  }
  return drawn;
}

describe("a file of 100,000 columns", () => {
  test("shows, holds only what is in view and answers clicks", async (t) => {
    if (!(await backendKeys(page, ["get_preview_slice"])).get_preview_slice) {
      t.skip("the back end does not answer get_preview_slice yet");
      return;
    }
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await testEndpoint(server, "dialog", { paths: [file] });
    const reply = page.waitForResponse((response) => (response.request().postData() ?? "").includes("master_file"));
    const started = Date.now();
    await page.click(".file-chip");
    const loadReply = await reply;
    await page.waitForFunction(() => document.querySelectorAll(".column-chip").length > 0 && document.querySelector(".preview-table td"), null, {
      timeout: 60000,
    });
    const shownIn = Date.now() - started;
    const replyBytes = (await loadReply.body()).length;
    t.diagnostic(`100,000 columns x 25 rows: shown in ${shownIn} ms; load reply ${replyBytes} bytes`);
    assert.ok(shownIn < 20000, `shown in ${shownIn} ms`);
    // The reply holds the preview's 100 columns and the first 1,000 names, not every name.
    assert.ok(replyBytes < 100_000, `load reply of ${replyBytes} bytes`);

    const elements = await page.evaluate(() => document.querySelectorAll("*").length);
    assert.ok(elements < 3000, `${elements} elements on the page`);
    const first = await drawnColumns();
    assert.equal(first.names[0], "c1");
    assert.equal(first.cells[0], "r1c1");
    assert.ok(first.names.length < 30, `${first.names.length} columns drawn`);
    await screenshot(page, "wide-100k-columns");

    // A click on a chip is answered at once.
    const clickTime = await page.evaluate(async () => {
      const chip = document.querySelector(".column-chip");
      const started = performance.now();
      chip.click();
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      return { ms: performance.now() - started, selected: chip.classList.contains("chip--selected") };
    });
    t.diagnostic(`chip click answered in ${clickTime.ms.toFixed(1)} ms`);
    assert.ok(clickTime.selected, "the chip is selected");
    assert.ok(clickTime.ms < 1000, `click answered in ${clickTime.ms} ms`);

    // The column list reaches its last column.
    await page.locator('[data-testid="column-list"]').evaluate((element) => {
      element.scrollTop = element.scrollHeight;
    });
    await page.waitForFunction((name) => [...document.querySelectorAll(".column-chip")].some((chip) => chip.textContent === name), `c${kColumns}`);
    assert.ok((await page.locator(".column-chip").count()) < 400, "the column list draws only lines in view");
    // A search typed key by key shows the one name that holds it, found among names the page never
    // held; clearing it shows the whole list again.
    await page.locator(".column-search").pressSequentially("C99999");
    await page.waitForFunction(() => [...document.querySelectorAll(".column-chip")].map((chip) => chip.textContent).join() === "c99999");
    await page.locator(".column-search").press("Control+a");
    await page.locator(".column-search").press("Backspace");
    // The whole list again, drawn where the list is scrolled to.
    await page.waitForFunction(() => document.querySelector(".column-chip")?.textContent === "c1");

    // Every preview mode shows the cells of the columns scrolled to.
    for (const [mode, row] of [
      ["Peak", 1],
      ["Head", 1],
      ["Tail", 1],
      ["Full", 1],
    ]) {
      if (mode !== "Peak") await choosePreviewMode(page, mode);
      for (const column of [150, 54_321, kColumns - 1]) {
        const drawn = await scrollToColumn(column, row);
        const at = drawn.names.indexOf(`c${column + 1}`);
        assert.ok(at >= 0, `${mode}: column c${column + 1} drawn (${drawn.names.slice(0, 3)})`);
        assert.equal(drawn.cells[at], `r${row}c${column + 1}`, `${mode}: its cell`);
      }
      if (mode === "Tail") await screenshot(page, "wide-100k-columns-tail-end");
    }
    // Back at the first column.
    const home = await scrollToColumn(0);
    assert.equal(home.names[0], "c1");
    assert.deepEqual(errors, []);
  });

  // The time in the page from a click on the button that `target` names (a selector, or
  // {text}) until an element matching `drawn` is there, in ms.
  async function clickAnswer(target, drawn) {
    return page.evaluate(
      async ([target, drawn]) => {
        const button =
          typeof target === "string" ? document.querySelector(target) : [...document.querySelectorAll("button")].find((item) => item.textContent.trim() === target.text);
        const started = performance.now();
        button.click();
        while (!document.querySelector(drawn) && performance.now() - started < 20000) {
          await new Promise((resolve) => requestAnimationFrame(resolve));
        }
        return performance.now() - started;
      },
      [target, drawn],
    );
  }

  test("All columns selects every column and draws only the chips in view", async (t) => {
    const ms = await clickAnswer({ text: "All columns" }, '[data-testid="selected-columns"] .chip[title="c2"]');
    t.diagnostic(`All columns answered in ${ms.toFixed(1)} ms, its 100,000 names fetched`);
    const chips = page.locator('[data-testid="selected-columns"] .chip');
    assert.equal(await chips.first().textContent(), "c1");
    assert.ok((await chips.count()) < 400, `${await chips.count()} selected chips drawn`);
    // The last selected column, at the end of the selection's own scroller.
    await page.locator('[data-testid="selected-columns"]').evaluate((element) => {
      element.scrollTop = element.scrollHeight;
    });
    await page.waitForFunction((name) => [...document.querySelectorAll('[data-testid="selected-columns"] .chip')].some((chip) => chip.textContent === name), `c${kColumns}`);
    // A click on a chip of the list takes its column out of the selection.
    const outMs = await page.evaluate(async () => {
      const chip = document.querySelector(".column-chip");
      const started = performance.now();
      chip.click();
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      return chip.classList.contains("chip--selected") ? -1 : performance.now() - started;
    });
    t.diagnostic(`a chip taken out of 100,000 selected in ${outMs.toFixed(1)} ms`);
    assert.ok(outMs >= 0, "the chip is no longer selected");
    assert.ok((await page.evaluate(() => document.querySelectorAll("*").length)) < 3000);
    await screenshot(page, "wide-100k-all-columns");
    await page.click('.selected-panel >> button[aria-label="Reset"]');
  });

  test("the Group tab and the new-column panel reach any column by search", async (t) => {
    await page.click('.tab >> text="Group"');
    await page.waitForSelector('[data-block="groupBy"]');
    const picker = '[data-block="groupBy"] button[aria-label="Group by column"]';
    const openMs = await clickAnswer(picker, '[data-testid="column-picker-list"] .column-picker__item');
    t.diagnostic(`group-by column choice opened in ${openMs.toFixed(1)} ms`);
    assert.ok((await page.locator('[data-testid="column-picker-list"] .column-picker__item').count()) < 100, "the choice draws only the names in view");
    await page.keyboard.type("c54321");
    await page.waitForFunction(() => [...document.querySelectorAll('[data-testid="column-picker-list"] button.column-picker__item')].some((item) => item.textContent === "c54321"));
    await page.keyboard.press("Enter");
    assert.equal(await page.locator(picker).textContent(), "c54321");
    await page.click('[data-block="groupBy"] .group-add');
    await page.waitForFunction(() => [...document.querySelectorAll('[data-list="groupBy"] .group-item__text')].some((item) => item.textContent.trim() === "c54321"));
    // The pivot choice shows the grouped column but does not offer it.
    await page.click('[data-block="pivot"] button[aria-label="Pivot column"]');
    await page.keyboard.type("c54321");
    const grouped = page.locator('[data-testid="column-picker-list"] button.column-picker__item >> text="c54321"');
    await grouped.waitFor();
    assert.equal(await grouped.isDisabled(), true);
    await screenshot(page, "wide-100k-group-pivot-choice");
    await page.keyboard.press("Escape");
    await page.click('.group-actions button[aria-label="Reset"]');

    await page.click('.tab >> text="Filters"');
    await page.click('.button-row >> text="New Column"');
    await page.waitForSelector('[data-testid="new-column-panel"]');
    await page.click('.new-column-panel__source button[aria-label="Populate from"]');
    await page.keyboard.type("existing");
    await page.keyboard.press("Enter");
    const available = page.locator('[data-testid="available-columns"] .chip');
    await available.first().waitFor();
    assert.ok((await available.count()) < 200, `${await available.count()} available chips drawn`);
    await page.locator('[data-testid="available-columns"]').evaluate((element) => {
      element.scrollTop = element.scrollHeight;
    });
    await page.waitForFunction((name) => [...document.querySelectorAll('[data-testid="available-columns"] .chip')].some((chip) => chip.textContent === name), `c${kColumns}`);
    await page.click(`[data-testid="available-columns"] .chip >> text="c${kColumns}"`);
    await page.waitForFunction((name) => document.querySelector('[data-testid="from-columns"]')?.textContent.includes(name), `c${kColumns}`);
    await screenshot(page, "wide-100k-new-column-panel");
  });
});

// 1,500,000 names at one a line stand taller than the engines let an element be (about 33.5M px):
// the lists keep a height they allow and still reach their last name.
const kManyColumns = 1_500_000;
describe("a file of 1,500,000 columns", () => {
  // Scrolls the list `list` to its end and waits until `name` is among its items `items`.
  async function scrollToEnd(list, items, name) {
    await page.locator(list).evaluate((element) => {
      element.scrollTop = element.scrollHeight;
    });
    await page.waitForFunction(
      ([selector, wanted]) => [...document.querySelectorAll(selector)].some((item) => item.textContent === wanted),
      [`${list} ${items}`, name],
      { timeout: 20000 },
    );
  }

  test("the column list and a column choice scroll to the last name, which can be picked", async () => {
    const many = writeWideCsv(folder, "many.csv", kManyColumns, 1);
    await page.click('.tab >> text="Filters"');
    await openFileThroughDialog(page, server, many, 120000);
    await scrollToEnd('[data-testid="column-list"]', ".column-chip", `c${kManyColumns}`);

    await page.click('.tab >> text="Group"');
    const picker = '[data-block="groupBy"] button[aria-label="Group by column"]';
    await page.click(picker);
    const list = '[data-testid="column-picker-list"]';
    await page.locator(`${list} .column-picker__item`).first().waitFor();
    await scrollToEnd(list, ".column-picker__item", `c${kManyColumns}`);
    // The last name stands inside the list's view, so a click on it picks it.
    const last = page.locator(`${list} button.column-picker__item >> text="c${kManyColumns}"`);
    const [item, view] = await Promise.all([last.boundingBox(), page.locator(list).boundingBox()]);
    assert.ok(item.y >= view.y && item.y + item.height <= view.y + view.height + 1, `last name at ${item.y}, list ${view.y}..${view.y + view.height}`);
    await screenshot(page, "wide-many-columns-choice-end");
    await last.click();
    assert.equal(await page.locator(picker).textContent(), `c${kManyColumns}`);
  });
});
