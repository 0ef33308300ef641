// The full preview of results longer than an element may be tall (about 1.2 million rows at
// 28 px in Chromium): every row, the last included, can be scrolled into view.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  backendKeys,
  openMainPage,
  screenshot,
  scrollFullPreviewTo,
  tempDir,
  testEndpoint,
  waitForPreviewRow,
  writeNarrowCsv,
} from "./harness.mjs";

let server;
let browser;
let page;
let folder;

before(async () => {
  folder = tempDir("sorvel-long-");
  ({ server, browser, page } = await openMainPage());
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

describe("full preview of long results", () => {
  for (const rows of [1_500_000, 10_000_000]) {
    test(`reaches every part of ${rows} rows`, async (t) => {
      if (!(await backendKeys(page, ["get_preview_slice"])).get_preview_slice) {
        t.skip("the back end does not answer get_preview_slice yet");
        return;
      }
      const file = writeNarrowCsv(folder, `rows-${rows}.csv`, rows);
      await testEndpoint(server, "dialog", { paths: [file] });
      await page.click(".file-chip");
      await page.waitForFunction(
        (name) => document.querySelector(".status-bar")?.textContent.trim() === `File loaded: ${name}`,
        `rows-${rows}.csv`,
        { timeout: 300000 },
      );
      if ((await page.getAttribute('[aria-label="Preview row mode"] button:last-child', "aria-pressed")) !== "true") {
        await page.click('[aria-label="Preview row mode"] >> text=Full');
      }
      assert.equal(await waitForPreviewRow(page, "1"), "1");
      const height = await page.locator('[data-testid="preview-scroller"]').evaluate((element) => element.scrollHeight);
      assert.ok(height < 33_554_430, `scroll height ${height}`);

      // Rows past the 1,198,000 an uncapped body would stop at, a row deep in the table, the end.
      for (const row of [1_198_500, Math.floor(rows * 0.77)]) {
        await scrollFullPreviewTo(page, row, rows);
        assert.equal(await waitForPreviewRow(page, String(row + 1)), String(row + 1), `row ${row + 1} at the top`);
        // The cells are the row's own: the file's n column holds the row number.
        const cells = await page.$$eval(".preview-scroller--full tbody tr:not(.preview-spacer)", (shown) =>
          shown.map((tr) => [...tr.querySelectorAll("td")].slice(0, 2).map((td) => td.textContent)),
        );
        assert.ok(cells.length > 0 && cells.every(([number, n]) => number === n), JSON.stringify(cells.slice(0, 3)));
      }
      await page.locator('[data-testid="preview-scroller"]').evaluate((element) => {
        element.scrollTop = element.scrollHeight;
      });
      assert.equal(await waitForPreviewRow(page, String(rows), { fromBottom: true }), String(rows), "the last row at the bottom");
      await screenshot(page, `full-preview-${rows}-rows-bottom`);
    });
  }
});
