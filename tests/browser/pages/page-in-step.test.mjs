// The page in step with what happens and with the back end, as a user works: a toast only when
// something happens (never because the language changed), the working table's columns after a
// quick apply-and-save, and a reply the page cannot read.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, afterEach, before, beforeEach, describe, test } from "node:test";
import { clearSettings, launchBrowser, newMainPage, screenshot, startPageServer, tempDir, testEndpoint, writeCsv, writeNarrowCsv } from "./harness.mjs";

let server;
let browser;
let page;
let data;
let setsRoot;

// people.csv (harness writeCsv) has the columns id, name, city, amount, flag.
const kPeopleColumns = ["id", "name", "city", "amount", "flag"];
const kGroupSet = {
  group_by: ["city"],
  result_cols: [
    { id: "r1", agg: "Sum", column: "amount", name: "total" },
    { id: "r2", agg: "Count", column: "id", name: "orders" },
  ],
  conditions: [],
  having: [],
  order_by: [],
  new_cols: [],
};

async function waitForStatus(text, timeout = 20000) {
  await page.waitForFunction((want) => document.querySelector(".status-bar")?.textContent.trim() === want, text, { timeout });
}

async function openFile(name) {
  await testEndpoint(server, "dialog", { paths: [path.join(data, name)] });
  await page.click(".file-chip");
}

const toastShown = () => page.evaluate(() => document.querySelector(".notify")?.textContent ?? null);
const columnChips = () => page.$$eval(".column-list .column-chip", (chips) => chips.map((chip) => chip.textContent));
const headCells = () => page.$$eval(".preview-table thead th", (cells) => cells.slice(1).map((cell) => cell.textContent));
const options = (label) => page.$$eval(`select[aria-label="${label}"] option`, (list) => list.map((option) => option.value));

async function setLanguage(code) {
  await page.click(".gear-button");
  await page.selectOption(".language-select", code);
  await page.click(".gear-button");
}

before(async () => {
  data = tempDir("sorvel-in-step-");
  writeCsv(data, "people.csv", 25);
  writeNarrowCsv(data, "other.csv", 40);
  delete process.env.XDG_DATA_HOME;
  server = await startPageServer();
  setsRoot = path.join(server.configDir, ".local", "share", "Sorvel");
  browser = await launchBrowser();
});

beforeEach(async () => {
  fs.rmSync(setsRoot, { recursive: true, force: true });
  fs.mkdirSync(path.join(setsRoot, "filters"), { recursive: true });
  fs.mkdirSync(path.join(setsRoot, "groups"), { recursive: true });
  fs.writeFileSync(path.join(setsRoot, "groups", "by_city.json"), JSON.stringify(kGroupSet));
  for (const name of fs.readdirSync(data)) if (name.includes("_flt")) fs.rmSync(path.join(data, name));
  page = await newMainPage(browser, server);
  // English again after a test that chose another language.
  await clearSettings(page);
  await page.reload();
  await page.waitForSelector(".app-header");
});

afterEach(async () => {
  await page?.close();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

describe("the page in step", () => {
  test("a toast that is gone stays gone when the language changes", async () => {
    await openFile("people.csv");
    await waitForStatus("File loaded: people.csv");
    await page.click('.save-row >> role=button[name="Save"]');
    await waitForStatus("File saved as: people_flt.csv");
    assert.equal(await toastShown(), "File saved as: people_flt.csv");
    await page.waitForSelector(".notify", { state: "detached", timeout: 5000 });

    for (const [code, status] of [
      ["ko", "파일이 다음 이름으로 저장되었습니다: people_flt.csv"],
      ["ja", null],
    ]) {
      await setLanguage(code);
      if (status) await waitForStatus(status);
      // Long enough for a toast to have slid in.
      await page.waitForTimeout(400);
      assert.equal(await toastShown(), null, `a toast showed on choosing ${code}`);
    }
    await screenshot(page, "in-step-language-no-toast");
  });

  test("after a quick save of a group set the columns are the file's, and a group by one of them runs", async () => {
    await openFile("people.csv");
    await waitForStatus("File loaded: people.csv");
    await page.click('.tab-bar >> role=tab[name="Saved"]');
    await page.waitForSelector(".saved-entry");
    await page.click(".quick-row__save");
    await waitForStatus("File saved as: people_flt.csv");
    await page.waitForFunction(() => document.querySelector(".preview-table thead th:nth-child(3)")?.textContent === "total");

    // The preview shows the result that Save writes; the column list the working table.
    assert.deepEqual((await headCells()).slice(0, 3), ["city", "total", "orders"]);
    assert.deepEqual(await columnChips(), kPeopleColumns);
    await screenshot(page, "in-step-after-quick-save");

    await page.click('.tab >> text="Group"');
    await page.waitForSelector('[data-block="groupBy"]');
    assert.deepEqual((await options("Group by column")).filter((name) => name !== "None"), kPeopleColumns);
    await page.selectOption('select[aria-label="Group by column"]', "flag");
    await page.click('[data-block="groupBy"] .group-add');
    await page.click('.group-actions >> role=button[name="Apply"]');
    await waitForStatus("Grouping applied");
    assert.equal((await headCells())[0], "flag");
    assert.equal(await page.evaluate(() => document.querySelector(".notify")?.textContent.includes("not found") ?? false), false);
  });

  test("a reply the page cannot read is told, the page shows what the back end holds, and Save writes that", async () => {
    await openFile("people.csv");
    await waitForStatus("File loaded: people.csv");
    // The body of the next load's answer reaches the page cut in half, as an answer too large for
    // the transport would; the back end itself loads the file.
    await page.evaluate(() => {
      const fetchOnce = window.fetch;
      window.fetch = async (url, init) => {
        const response = await fetchOnce(url, init);
        if (!String(url).endsWith("/__sorvel/invoke") || !String(init?.body).includes("master_file")) return response;
        window.fetch = fetchOnce;
        const text = await response.text();
        return new Response(text.slice(0, text.length / 2), { status: response.status, headers: response.headers });
      };
    });
    await openFile("other.csv");
    await page.waitForFunction(() => /could not be read/.test(document.querySelector(".notify")?.textContent ?? ""), null, {
      timeout: 10000,
    });
    await waitForStatus("The back end's reply could not be read; the page shows the back end's data again", 10000);
    await screenshot(page, "in-step-unreadable-load");
    assert.equal((await page.textContent(".file-chip")).trim(), "other.csv");
    assert.deepEqual(await columnChips(), ["n", "tag"]);
    assert.deepEqual(await headCells(), ["n", "tag"]);
    assert.equal((await page.textContent(".preview-head")).replace(/\s+/g, " ").includes("Rows: 40"), true);

    await page.click('.save-row >> role=button[name="Save"]');
    await waitForStatus("File saved as: other_flt.csv");
    assert.equal(fs.readFileSync(path.join(data, "other_flt.csv"), "utf8"), fs.readFileSync(path.join(data, "other.csv"), "utf8"));
    assert.equal(fs.existsSync(path.join(data, "people_flt.csv")), false);
  });
});
