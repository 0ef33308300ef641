// A file of 100,000 columns: the page shows it, holds only the columns in view (in the preview and
// in the column list), answers clicks at once, and shows the cells of any column scrolled to, in
// every preview mode. Times are reported; the only timed assertions are generous bounds.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { backendKeys, openMainPage, screenshot, tempDir, testEndpoint, writeWideCsv } from "./harness.mjs";

const kColumns = 100_000;
const kRows = 25;
const kScroller = '[data-testid="preview-scroller"]';

let server;
let browser;
let page;
let file;

before(async () => {
  file = writeWideCsv(tempDir("sorvel-wide-"), "wide.csv", kColumns, kRows);
  ({ server, browser, page } = await openMainPage());
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

async function chooseMode(label) {
  await page.click(`[aria-label="Preview row mode"] >> text=${label}`);
}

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
    // The preview part of the reply holds 100 columns; the column list all names.
    assert.ok(replyBytes < 4_000_000, `load reply of ${replyBytes} bytes`);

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
    await page.fill(".column-search", "c99999");
    await page.waitForFunction(() => [...document.querySelectorAll(".column-chip")].map((chip) => chip.textContent).join() === "c99999");
    await page.fill(".column-search", "");
    // The whole list again, drawn where the list is scrolled to.
    await page.waitForFunction(() => document.querySelector(".column-chip")?.textContent === "c1");

    // Every preview mode shows the cells of the columns scrolled to.
    for (const [mode, row] of [
      ["Peak", 1],
      ["Head", 1],
      ["Tail", 1],
      ["Full", 1],
    ]) {
      if (mode !== "Peak") await chooseMode(mode);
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
});
