// The Saved tab with 10,000 sets, and a set whose details run to 60,000 lines: the tab opens and
// answers at once and draws only the entries and lines in view; the last of each can be reached.
// Times are reported; the only timed assertions are generous bounds.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { launchBrowser, newMainPage, screenshot, startPageServer } from "./harness.mjs";

const kSets = 10_000;
const kLines = 60_000;

let server;
let browser;
let page;

before(async () => {
  // The back end keeps its sets under $XDG_DATA_HOME (else $HOME/.local/share); the page server
  // runs with HOME in its own folder, so without XDG_DATA_HOME the sets are this file's alone.
  delete process.env.XDG_DATA_HOME;
  server = await startPageServer();
  const root = path.join(server.configDir, ".local", "share", "Sorvel");
  const filters = path.join(root, "filters");
  const groups = path.join(root, "groups");
  fs.mkdirSync(filters, { recursive: true });
  fs.mkdirSync(groups, { recursive: true });
  for (let index = 0; index < kSets; index++) {
    const name = `set-${String(index).padStart(5, "0")}`;
    fs.writeFileSync(path.join(filters, `${name}.json`), JSON.stringify({ header_row: 0, sel_cols: ["a"], filter_sets: [], new_cols: [] }));
  }
  const items = Array.from({ length: kLines }, (_, index) => ({ id: `f${index}`, column: "a", name: "is exactly", value: `v${index}`, sort: "None" }));
  const columns = Array.from({ length: kLines }, (_, index) => `col${index}`);
  fs.writeFileSync(path.join(filters, "huge.json"), JSON.stringify({ header_row: 0, sel_cols: columns, filter_sets: items, new_cols: [] }));
  const conditions = Array.from({ length: kLines }, (_, index) => ({ id: `c${index}`, column: "a", op: "=", value: `w${index}`, join: "AND" }));
  fs.writeFileSync(path.join(groups, "huge group.json"), JSON.stringify({ group_by: ["a"], result_cols: [], conditions, new_cols: [] }));
  browser = await launchBrowser();
  page = await newMainPage(browser, server);
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// The elements of the page besides the quick row's choice of a set, which lists every set.
const elementCount = () => page.evaluate(() => document.querySelectorAll("*:not(option)").length);

// Scrolls the element `selector` (the `nth` of them) to its end until `done` holds in the page
// (items are measured as they are drawn, so the end may move a few times).
async function scrollToEnd([selector, nth], done, argument) {
  for (let tries = 0; tries < 40; tries++) {
    await page.evaluate(([css, index]) => {
      const element = document.querySelectorAll(css)[index];
      if (element) element.scrollTop = element.scrollHeight;
    }, [selector, nth]);
    await page.waitForTimeout(100);
    if (await page.evaluate(done, argument)) return true;
  }
  return false;
}

describe("long lists of the Saved tab", () => {
  test("10,000 sets and details of 60,000 lines", async (t) => {
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    const listed = await page.evaluate(async () => {
      const started = performance.now();
      const text = await window.__SORVEL__.invoke("call_backend", { fdata: JSON.stringify({ saved_file_list: "file_list" }) });
      return { ms: performance.now() - started, bytes: text.length };
    });
    t.diagnostic(`the back end lists the filter sets in ${listed.ms.toFixed(0)} ms (${listed.bytes} bytes)`);
    const started = Date.now();
    await page.click('.tab-bar >> role=tab[name="Saved"]');
    await page.waitForSelector(".saved-entry", { timeout: 60000 });
    const opened = Date.now() - started;
    t.diagnostic(`Saved tab with ${kSets + 2} sets drawn in ${opened} ms`);
    assert.ok(opened < 20000, `drawn in ${opened} ms`);
    assert.ok((await page.locator(".saved-entry").count()) < 200, "only the entries in view are drawn");
    assert.ok((await elementCount()) < 4000, "the page stays small");

    // The end of the list is reached: its last entry is drawn.
    const count = kSets + 2;
    assert.ok(
      await scrollToEnd([".tab-view", 0], (last) => [...document.querySelectorAll(".saved-entry")].some((entry) => entry.dataset.index === String(last)), count - 1),
      "the last entry is drawn at the end of the list",
    );
    await screenshot(page, "saved-long-list-end");

    // Details of 60,000 lines and 60,000 columns open at once and draw only what is in view.
    await page.fill(".saved-search__input", "huge");
    await page.waitForFunction(() => document.querySelectorAll(".saved-entry").length === 2);
    const clicked = Date.now();
    await page.locator('.saved-entry[data-kind="filter"] .saved-entry__head').click();
    await page.waitForSelector(".saved-details [data-testid=long-lines]");
    const shown = Date.now() - clicked;
    t.diagnostic(`details of ${kLines} filters and ${kLines} columns opened in ${shown} ms`);
    assert.ok(shown < 10000, `opened in ${shown} ms`);
    assert.ok((await elementCount()) < 4000, "the open details stay small");
    assert.ok(
      await scrollToEnd(['.saved-entry[data-kind="filter"] [data-testid=long-lines]', 1], (value) => [...document.querySelectorAll(".saved-details__line")].some((line) => line.textContent.includes(value)), `v${kLines - 1}`),
      "the last filter is reached",
    );
    assert.ok(
      await scrollToEnd(['.saved-entry[data-kind="filter"] [data-testid=long-lines]', 0], (name) => [...document.querySelectorAll(".saved-details .chip")].some((chip) => chip.textContent === name), `col${kLines - 1}`),
      "the last column is reached",
    );
    await screenshot(page, "saved-long-details");

    // A click elsewhere is answered at once with the long details open.
    const answer = await page.evaluate(async () => {
      const head = document.querySelector('.saved-entry[data-kind="group"] .saved-entry__head');
      const started = performance.now();
      head.click();
      const entry = head.closest(".saved-entry");
      while (!entry.classList.contains("saved-entry--open") && performance.now() - started < 5000) {
        await new Promise((resolve) => requestAnimationFrame(resolve));
      }
      return { ms: performance.now() - started, open: entry.classList.contains("saved-entry--open") };
    });
    t.diagnostic(`a click with the long details open answered in ${answer.ms.toFixed(1)} ms`);
    assert.ok(answer.open && answer.ms < 2000, JSON.stringify(answer));
    assert.ok(
      await scrollToEnd(['.saved-entry[data-kind="group"] [data-testid=long-lines]', 0], (value) => [...document.querySelectorAll(".saved-details__line")].some((line) => line.textContent.includes(value)), `w${kLines - 1}`),
      "the last condition of the group set is reached",
    );
    assert.deepEqual(errors, []);
  });
});
