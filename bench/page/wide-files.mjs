// Page benchmark of wide files: for csv files of 10,000, 100,000 and 1,000,000 columns, the size
// and time of the load reply, the time until the page has drawn the columns and the preview, the
// time a chip click takes, the time until the cells of a column far to the right are drawn, the
// time until the column list shows its last name once scrolled to its end, the time until a
// search for the column at 70% shows it, and the time until a column choice shows its last name
// once scrolled to its end.
// Usage (from the repository root, after make build):
//   node bench/page/wide-files.mjs [BUILD_DIR]
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
process.env.SORVEL_BUILD_DIR = path.resolve(process.argv[2] ?? path.join(root, "build"));
process.env.SORVEL_PAGE_SERVER = path.join(process.env.SORVEL_BUILD_DIR, "sorvel-page-server");
const { openMainPage, tempDir, testEndpoint, writeWideCsv } = await import(path.join(root, "tests/browser/pages/harness.mjs"));

const kCases = [
  [10_000, 25],
  [100_000, 25],
  [1_000_000, 2],
];

const folder = tempDir("sorvel-bench-wide-");
const { server, browser, page } = await openMainPage();
try {
  for (const [columns, rows] of kCases) {
    const file = writeWideCsv(folder, `wide-${columns}.csv`, columns, rows);
    await page.evaluate(() => {
      const scroller = document.querySelector('[data-testid="preview-scroller"]');
      if (scroller) scroller.scrollLeft = 0;
    });
    await testEndpoint(server, "dialog", { paths: [file] });
    const replied = page.waitForResponse((response) => (response.request().postData() ?? "").includes("master_file"));
    const started = Date.now();
    await page.click(".file-chip");
    const reply = await replied;
    const replyMs = Date.now() - started;
    const bytes = (await reply.body()).length;
    await page.waitForFunction(
      (name) =>
        document.querySelector(".status-bar")?.textContent.trim() === `File loaded: ${name}` &&
        document.querySelector(".preview-table td:not(.preview-table__num):not(.preview-colspacer)")?.textContent === "r1c1",
      path.basename(file),
      { timeout: 300000 },
    );
    const shownMs = Date.now() - started;
    const click = await page.evaluate(async () => {
      const chip = document.querySelectorAll(".column-chip")[2];
      const begun = performance.now();
      chip.click();
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      return performance.now() - begun;
    });
    const target = Math.floor(columns * 0.7);
    const scrolled = Date.now();
    // 120 px a column up to the engines' width limit; past it the scroll range is spread over
    // the columns, and 70% of it shows a column near 70% of them.
    await page.locator('[data-testid="preview-scroller"]').evaluate((element, column) => {
      const whole = column * 120;
      element.scrollLeft = whole < 15_000_000 - element.clientWidth ? whole : (element.scrollWidth - element.clientWidth) * 0.7;
    }, target);
    // Past the width limit the column at the left edge is near the target, not on it: any drawn
    // column within 0.1% of the columns (at least 10) counts.
    await page.waitForFunction(
      ([column, near]) =>
        [...document.querySelectorAll(".preview-table thead th")].some((th) => /^c\d+$/.test(th.textContent) && Math.abs(Number(th.textContent.slice(1)) - column) <= near),
      [target, Math.max(10, columns / 1000)],
      { timeout: 60000 },
    );
    const scrollMs = Date.now() - scrolled;
    const listed = Date.now();
    await page.locator('[data-testid="column-list"]').evaluate((element) => {
      element.scrollTop = element.scrollHeight;
    });
    await page.waitForFunction((name) => [...document.querySelectorAll(".column-chip")].some((chip) => chip.textContent === name), `c${columns}`, {
      timeout: 60000,
    });
    const listEndMs = Date.now() - listed;
    const searched = Date.now();
    await page.fill(".column-search", `c${target}`);
    await page.waitForFunction((name) => document.querySelector(".column-chip")?.textContent === name, `c${target}`, { timeout: 60000 });
    const searchMs = Date.now() - searched;
    await page.fill(".column-search", "");
    // The group-by column choice, opened and scrolled to its end.
    await page.click('.tab >> text="Group"');
    await page.click('[data-block="groupBy"] button[aria-label="Group by column"]');
    const choice = '[data-testid="column-picker-list"]';
    await page.locator(`${choice} .column-picker__item`).first().waitFor();
    const chosen = Date.now();
    await page.locator(choice).evaluate((element) => {
      element.scrollTop = element.scrollHeight;
    });
    await page.waitForFunction(
      ([selector, name]) => [...document.querySelectorAll(selector)].some((item) => item.textContent === name),
      [`${choice} .column-picker__item`, `c${columns}`],
      { timeout: 60000 },
    );
    const choiceEndMs = Date.now() - chosen;
    await page.keyboard.press("Escape");
    await page.click('.tab >> text="Filters"');
    const elements = await page.evaluate(() => document.querySelectorAll("*").length);
    console.log(
      `${columns} columns x ${rows} rows: load reply ${(bytes / 1e6).toFixed(2)} MB after ${replyMs} ms; ` +
        `drawn after ${shownMs} ms (page part ${shownMs - replyMs} ms); chip click ${click.toFixed(1)} ms; ` +
        `columns at 70% drawn ${scrollMs} ms after the scroll; last name listed ${listEndMs} ms after the list's scroll; ` +
        `search for c${target} shown after ${searchMs} ms; last name of the column choice shown ${choiceEndMs} ms after its scroll; ` +
        `${elements} elements`,
    );
  }
} finally {
  await browser.close();
  await server.stop();
  fs.rmSync(folder, { recursive: true, force: true });
}
