// Page benchmark of long filter lists: for saved filter sets of 5,000 and 60,000 rows and for a set
// of one row whose value is 60 MB long ("value"), the time Edit Filters takes until the list is
// drawn and until the filters are applied, the longest frame meanwhile, the element count, the
// times of switches to the Group tab and back, and of a key typed into the value input with the
// long list shown.
// Usage (from the repository root, after make build):
//   node bench/page/filters-long.mjs [BUILD_DIR] [CASE...]   (CASE: a row count or "value";
//   5000 60000 value unless given)
// SORVEL_PAGE_SERVER, when set, names the page server to run (a wrapper that adds --fend DIR
// measures another front end on the same back end).
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
process.env.SORVEL_BUILD_DIR = path.resolve(process.argv[2] ?? path.join(root, "build"));
process.env.SORVEL_PAGE_SERVER ??= path.join(process.env.SORVEL_BUILD_DIR, "sorvel-page-server");
const harness = await import(path.join(root, "tests/browser/pages/harness.mjs"));
const { launchBrowser, newMainPage, openFileThroughDialog, startPageServer, tempDir, waitForStatusText, writeCsv } = harness;
const { longestFrame, watchFrames } = await import(path.join(root, "tests/browser/pages/frames.mjs"));

const kCases = process.argv.length > 3 ? process.argv.slice(3).map((arg) => (arg === "value" ? arg : Number(arg))) : [5_000, 60_000, "value"];
const kLongValue = 60_000_000;
const caseName = (rows) => (rows === "value" ? `a value of ${kLongValue} characters` : `${rows} rows`);
const kColumns = ["id", "name", "city", "amount", "flag"];

// The sets live under $HOME/.local/share of the page server's own folder.
delete process.env.XDG_DATA_HOME;
const data = tempDir("sorvel-bench-filters-");
writeCsv(data, "people.csv", 25);
const server = await startPageServer();
const filtersDir = path.join(server.configDir, ".local", "share", "Sorvel", "filters");
fs.mkdirSync(filtersDir, { recursive: true });
for (const rows of kCases) {
  const items =
    rows === "value"
      ? [{ id: "r0", column: "name", name: "not exactly", value: "v".repeat(kLongValue), sort: "None" }]
      : Array.from({ length: rows }, (_, index) => ({ id: `r${index}`, column: "name", name: "not exactly", value: `v${index}`, sort: "None" }));
  fs.writeFileSync(path.join(filtersDir, `rows-${rows}.json`), JSON.stringify({ header_row: 0, sel_cols: kColumns, filter_sets: items, new_cols: [] }));
}

// The milliseconds from `act` to the next frame the page draws.
async function toNextFrame(page, act) {
  const started = Date.now();
  await act();
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
  return Date.now() - started;
}

const browser = await launchBrowser();
try {
  for (const rows of kCases) {
    const page = await newMainPage(browser, server);
    await openFileThroughDialog(page, server, path.join(data, "people.csv"));
    await page.click('.tab-bar >> role=tab[name="Saved"]');
    await page.waitForSelector(".saved-entry", { timeout: 120000 });
    const search = page.locator(".saved-search__input");
    await search.click();
    await search.pressSequentially(`rows-${rows}`);
    await page.waitForFunction(() => document.querySelectorAll(".saved-entry").length === 1);
    await watchFrames(page);
    const started = Date.now();
    await page.getByRole("button", { name: "Edit Filters" }).click();
    // The list was empty before: its first rows drawn.
    await page.waitForSelector(".filter-row", { timeout: 300000 });
    const drawnMs = Date.now() - started;
    await waitForStatusText(page, /^Filters applied$/, 300000);
    const appliedMs = Date.now() - started;
    const frameMs = await longestFrame(page);
    const elements = await page.evaluate(() => document.querySelectorAll("*").length);
    // A page that draws every row may take minutes to switch.
    const toGroup = await toNextFrame(page, () => page.click('.tab-bar >> role=tab[name="Group"]', { timeout: 600000 }));
    const toFilters = await toNextFrame(page, () => page.click('.tab-bar >> role=tab[name="Filters"]', { timeout: 600000 }));
    const value = page.locator(".filter-controls__value");
    await value.click({ timeout: 600000 });
    const keyMs = await toNextFrame(page, () => page.keyboard.press("a"));
    console.log(
      `${caseName(rows)}: Edit drawn ${drawnMs} ms, applied ${appliedMs} ms, longest frame ${frameMs} ms, ${elements} elements; ` +
        `to Group ${toGroup} ms, back to Filters ${toFilters} ms; a key ${keyMs} ms`,
    );
    await page.close();
  }
} finally {
  await browser.close();
  await server.stop();
}
