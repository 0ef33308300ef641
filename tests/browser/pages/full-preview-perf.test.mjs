// The full preview of a 1,000,000-row result: every scroll response is one small window request,
// and the page never holds more than one window of rows. The time of a window fetch is measured
// and reported (no timed assertion: speed is for the report, not a pass condition).
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, test } from "node:test";
import {
  backendKeys,
  openMainPage,
  screenshot,
  scrollFullPreviewTo,
  tempDir,
  testEndpoint,
  waitForPreviewRow,
  writeCsv,
} from "./harness.mjs";

const kRows = 1000000;
const kShownRows = ".preview-table tbody tr:not(.preview-spacer)";

let server;
let browser;
let page;
let file;

before(async () => {
  file = writeCsv(tempDir("sorvel-perf-"), "million.csv", kRows);
  ({ server, browser, page } = await openMainPage());
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

test("the full mode of a million rows scrolls by small window requests", async (t) => {
  if (!(await backendKeys(page, ["get_preview_slice"])).get_preview_slice) {
    t.skip("the back end does not answer get_preview_slice yet");
    return;
  }
  await testEndpoint(server, "dialog", { paths: [file] });
  await page.click(".file-chip");
  await page.waitForFunction(() => document.querySelector(".status-bar")?.textContent.trim() === "File loaded: million.csv", null, {
    timeout: 120000,
  });
  await page.click('[aria-label="Preview row mode"] >> text=Full');
  assert.equal(await waitForPreviewRow(page, "1"), "1");

  // Record the window requests the page sends from here on, as they cross the transport.
  const requests = [];
  const record = async (request) => {
    const body = request.postData() ?? "";
    if (!body.includes('\\"mode\\":\\"window\\"')) return;
    const reply = await (await request.response())?.body().catch(() => null);
    requests.push({ body, ms: request.timing().responseEnd, bytes: reply?.length ?? 0 });
  };
  page.on("requestfinished", record);

  const scrollResponses = [];
  for (const fraction of [0.1, 0.35, 0.5, 0.72, 0.9]) {
    const target = Math.floor(kRows * fraction);
    const started = Date.now();
    await scrollFullPreviewTo(page, target, kRows);
    assert.equal(await waitForPreviewRow(page, String(target + 1)), String(target + 1));
    scrollResponses.push(Date.now() - started);
    // Only rows of the one window around the view are drawn.
    const shown = (await page.$$eval(`${kShownRows} td.preview-table__num`, (cells) => cells.map((cell) => Number(cell.textContent))));
    assert.ok(shown.length <= 101 && shown[0] >= target - 50 && shown.at(-1) <= target + 51, `rows ${shown[0]}..${shown.at(-1)}`);
  }
  await screenshot(page, "full-million-rows");

  for (let waited = 0; requests.length < 5 && waited < 2000; waited += 50) {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  page.off("requestfinished", record);
  assert.equal(requests.length, 5, "one request per scroll response");
  for (const { body, bytes } of requests) {
    assert.match(body, /\\"limit\\":101/);
    assert.ok(bytes < 64 * 1024, `a window reply of ${bytes} bytes`);
  }

  // The round trip of one window request from the page, measured on its own.
  const roundTrips = await page.evaluate(async (rows) => {
    const times = [];
    for (let index = 0; index < 30; index++) {
      const offset = Math.floor(((index * 7919) % 1000) / 1000 * (rows - 101));
      const fdata = JSON.stringify({ get_preview_slice: true, mode: "window", offset, limit: 101 });
      const started = performance.now();
      await window.__SORVEL__.invoke("call_backend", { fdata });
      times.push(performance.now() - started);
    }
    return times;
  }, kRows);

  const report =
    `window fetch of 101 rows from ${kRows} rows: median ${median(roundTrips).toFixed(1)} ms, ` +
    `max ${Math.max(...roundTrips).toFixed(1)} ms over ${roundTrips.length} requests; ` +
    `page-side fetches ${requests.map((r) => r.ms.toFixed(1)).join(", ")} ms; ` +
    `scroll to rows shown (80 ms pause included) median ${median(scrollResponses)} ms`;
  t.diagnostic(report);
  console.log(report);
});
