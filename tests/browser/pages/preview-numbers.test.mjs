// The result preview draws every number as a saved file writes it, on one line, in every mode; a
// very long text keeps its row a few lines high.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { choosePreviewMode, openFileThroughDialog, openMainPage, screenshot, tempDir, waitForStatusText } from "./harness.mjs";

const kShownRows = ".preview-table tbody tr:not(.preview-spacer)";
// Float texts that the usual decimal form of a script gets wrong (an exponent, a lost sign) or
// that are wider than a cell of usual width.
const kNumbers = ["-0", "1.5e-7", "1e21", "98765432109876543", "1234567890123", "4567000"];
const kRows = 30;

let server;
let browser;
let page;
let data;

before(async () => {
  data = tempDir("sorvel-numbers-");
  const lines = Array.from({ length: kRows }, (_, index) => `${index + 1},${kNumbers[index % kNumbers.length]}`);
  fs.writeFileSync(path.join(data, "numbers.csv"), ["id,value", ...lines, ""].join("\n"));
  const words = "lorem ipsum dolor sit amet ".repeat(400).slice(0, 10000);
  const long = Array.from({ length: kRows }, (_, index) => `${index + 1},${index % 2 === 0 ? words : "x".repeat(10000)}`);
  fs.writeFileSync(path.join(data, "long.csv"), ["id,note", ...long, ""].join("\n"));
  ({ server, browser, page } = await openMainPage());
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// Waits until the mode shows `count` rows whose first data cell holds something (in the full mode
// no row of a window still on its way).
async function waitForRows(count) {
  await page.waitForFunction(
    ([selector, want]) => {
      const rows = [...document.querySelectorAll(selector)];
      return rows.length >= want && rows.every((row) => row.querySelectorAll("td")[1]?.textContent !== "");
    },
    [kShownRows, count],
  );
}

// The shown rows (separator rows left out): the "#" text and each data cell's text, and for each
// data cell the number of line boxes its text takes.
async function shownRows() {
  const rows = await page.$$eval(kShownRows, (trs) =>
    trs.map((row) => {
      const cells = [...row.querySelectorAll("td")];
      const lines = cells.slice(1).map((cell) => {
        const texts = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
        let count = 0;
        while (texts.nextNode()) {
          const range = document.createRange();
          range.selectNodeContents(texts.currentNode);
          count += [...range.getClientRects()].filter((rect) => rect.width > 0).length;
        }
        return count;
      });
      return { cells: cells.map((cell) => cell.textContent), lines };
    }),
  );
  return rows.filter((row) => row.cells[0] !== "...");
}

describe("numbers in the result preview", () => {
  test("every mode shows each number as the saved file holds it, on one line", async () => {
    await openFileThroughDialog(page, server, path.join(data, "numbers.csv"));
    await page.click(".btn-save");
    await waitForStatusText(page, /^File saved as: numbers_flt\.csv$/);
    const saved = fs
      .readFileSync(path.join(data, "numbers_flt.csv"), "utf8")
      .split(/\r?\n/)
      .filter((line) => line !== "")
      .map((line) => line.split(","));
    assert.deepEqual(saved[0], ["id", "value"]);
    // The file holds float texts, never an exponent: the comparison below is with those.
    assert.deepEqual(
      saved.slice(1, 7).map((line) => line[1]),
      ["-0", "0.00000015", "1000000000000000000000", "98765432109876540", "1234567890123", "4567000"],
    );
    const expected = new Map(saved.slice(1).map((line, index) => [String(index + 1), line]));

    for (const [mode, count] of [
      ["Peek", 23],
      ["Head", kRows],
      ["Tail", kRows],
      ["Full", 12],
    ]) {
      await choosePreviewMode(page, mode);
      await waitForRows(count);
      const rows = await shownRows();
      assert.ok(rows.length >= Math.min(count, 20), `${mode}: ${rows.length} rows`);
      for (const { cells, lines } of rows) {
        assert.deepEqual(cells.slice(1), expected.get(cells[0]), `${mode}: row ${cells[0]}`);
        assert.deepEqual(lines, [1, 1], `${mode}: the line boxes of row ${cells[0]}`);
      }
      await screenshot(page, `preview-numbers-${mode.toLowerCase()}`);
    }
    assert.equal(await page.textContent('[data-testid="preview-counts"]'), `Columns: 2 | Rows: ${kRows}`);
  });

  test("a 10,000-character text keeps its row a few lines high", async () => {
    await openFileThroughDialog(page, server, path.join(data, "long.csv"));
    for (const [mode, count, highest] of [
      ["Peek", 23, 80],
      ["Head", kRows, 80],
      ["Tail", kRows, 80],
      ["Full", 12, 28],
    ]) {
      await choosePreviewMode(page, mode);
      await waitForRows(count);
      const heights = await page.$$eval(kShownRows, (rows) => rows.map((row) => row.getBoundingClientRect().height));
      assert.ok(Math.max(...heights) <= highest, `${mode}: rows ${Math.max(...heights)} px high`);
      await screenshot(page, `preview-long-texts-${mode.toLowerCase()}`);
    }
  });
});
