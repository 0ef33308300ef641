// The full preview of results around and past the row count where the body's height is capped and
// the scroll range is spread over the rows: every way of scrolling (wheel steps, PageDown, PageUp,
// End, Home) keeps the page up and shows the rows of the scroll position. One load per size.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  backendKeys,
  openMainPage,
  previewRowAt,
  screenshot,
  tempDir,
  testEndpoint,
  waitForPreviewRow,
  writeNarrowCsv,
} from "./harness.mjs";

const kSizes = [600_000, 700_000, 800_000, 900_000, 1_000_000, 1_100_000, 1_200_000, 1_500_000, 10_000_000];
const kScroller = '[data-testid="preview-scroller"]';

// Each step scrolls from where the one before left the view.
const kSteps = [
  { name: "wheel 30 px", wheel: 30 },
  { name: "wheel 100 px", wheel: 100 },
  { name: "wheel 400 px", wheel: 400 },
  { name: "PageDown", key: "PageDown" },
  { name: "PageDown again", key: "PageDown" },
  { name: "PageUp", key: "PageUp" },
  { name: "End", key: "End" },
  { name: "wheel 400 px up from the end", wheel: -400 },
  { name: "Home", key: "Home" },
];

let server;
let browser;
let page;
let folder;
const pageErrors = [];

before(async () => {
  folder = tempDir("sorvel-sweep-");
  ({ server, browser, page } = await openMainPage());
  page.on("pageerror", (error) => pageErrors.push(error.message));
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// Waits until the scroll position has not moved for 200 ms (wheel and key scrolls may be
// animated) and returns it with the view's geometry; null when the page lost its preview.
async function settledScroll() {
  let last = null;
  let still = 0;
  for (let waited = 0; waited < 10000; waited += 50) {
    const now = await page.evaluate((selector) => {
      const element = document.querySelector(selector);
      if (!element) return null;
      return {
        scrollTop: element.scrollTop,
        scrollHeight: element.scrollHeight,
        clientHeight: element.clientHeight,
        view: element.clientHeight - (element.querySelector("thead")?.offsetHeight ?? 0),
      };
    }, kScroller);
    if (now === null) return null;
    still = last && last.scrollTop === now.scrollTop ? still + 50 : 0;
    if (still >= 200) return now;
    last = now;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return last;
}

// The number of the row whose cells cover the point 4 px below the head row at this scroll
// position: 28 px a row, the body capped at 15,000,000 px with the scroll range spread over the
// rows of a longer table.
function expectedTopRow({ scrollTop, view }, rows) {
  const table = rows * 28;
  const body = Math.min(table, 15_000_000);
  const top = Math.min(Math.max(0, scrollTop), body - view);
  const position = body >= table ? top / 28 : (top * (table - view)) / (body - view) / 28;
  const first = Math.min(Math.floor(position), rows - 1);
  const probe = (position - first) * 28 + 4;
  return Math.min(first + (probe >= 28 ? 1 : 0) + 1, rows);
}

async function pageIsUp() {
  return page.evaluate(() => Boolean(document.querySelector(".app-header") && document.querySelector(".preview-table")));
}

describe("full preview sweep over long results", () => {
  for (const rows of kSizes) {
    test(`${rows} rows: wheel, PageDown, PageUp, End and Home show the rows of the position`, async (t) => {
      if (!(await backendKeys(page, ["get_preview_slice"])).get_preview_slice) {
        t.skip("the back end does not answer get_preview_slice yet");
        return;
      }
      const name = `sweep-${rows}.csv`;
      const file = writeNarrowCsv(folder, name, rows);
      await testEndpoint(server, "dialog", { paths: [file] });
      await page.click(".file-chip");
      await page.waitForFunction((want) => document.querySelector(".status-bar")?.textContent.trim() === `File loaded: ${want}`, name, {
        timeout: 300000,
      });
      if ((await page.getAttribute('[aria-label="Preview row mode"] button:last-child', "aria-pressed")) !== "true") {
        await page.click('[aria-label="Preview row mode"] >> text=Full');
      }
      assert.equal(await waitForPreviewRow(page, "1"), "1");
      // A click in the table gives the keys to the scroller.
      const box = await page.locator(kScroller).boundingBox();
      await page.mouse.click(box.x + 200, box.y + 60);

      for (const step of kSteps) {
        if (step.wheel !== undefined) {
          await page.mouse.move(box.x + 200, box.y + 80);
          await page.mouse.wheel(0, step.wheel);
        } else {
          await page.keyboard.press(step.key);
        }
        const at = await settledScroll();
        assert.deepEqual(pageErrors, [], `${step.name}: no script error`);
        assert.ok(at !== null && (await pageIsUp()), `${step.name}: the page is up`);
        // Within a row: the engine places the rows to a fraction of a pixel.
        const want = expectedTopRow(at, rows);
        let seen = await previewRowAt(page);
        for (let waited = 0; Math.abs(Number(seen) - want) > 1 && waited < 10000; waited += 25) {
          await new Promise((resolve) => setTimeout(resolve, 25));
          seen = await previewRowAt(page);
        }
        assert.ok(seen !== null && Math.abs(Number(seen) - want) <= 1, `${step.name} at scroll top ${at.scrollTop}: row ${seen} at the top, not ${want}`);
        // The cells are the row's own: the file's n column holds the row number.
        const cells = await page.$$eval(`${kScroller} tbody tr:not(.preview-spacer)`, (shown) =>
          shown.map((tr) => [...tr.querySelectorAll("td")].slice(0, 2).map((td) => td.textContent)),
        );
        assert.ok(cells.length > 0 && cells.every(([number, n]) => number === n), `${step.name}: ${JSON.stringify(cells.slice(0, 2))}`);
        if (step.key === "End") {
          assert.equal(await waitForPreviewRow(page, String(rows), { fromBottom: true }), String(rows), "End: the last row at the bottom");
        }
      }
      assert.equal(await previewRowAt(page), "1", "Home: back at the first row");
      if (rows === 1_000_000 || rows === 10_000_000) await screenshot(page, `full-sweep-${rows}-rows`);
    });
  }
});
