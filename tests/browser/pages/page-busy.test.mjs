// Saves and quick saves that take seconds, as a user clicks them: while one runs its button is
// disabled and the status line says it is saving, so that fast clicks write one file.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { launchBrowser, newMainPage, screenshot, startPageServer, tempDir, testEndpoint, writeCsv } from "./harness.mjs";

// Rows enough that writing them as a workbook takes a second or more.
const kRows = 600_000;

let server;
let browser;
let page;
let data;
let setsRoot;

async function waitForStatus(text, timeout = 60000) {
  await page.waitForFunction((want) => document.querySelector(".status-bar")?.textContent.trim() === want, text, { timeout });
}

const statusText = async () => (await page.textContent(".status-bar")).trim();
const written = () => fs.readdirSync(data).filter((name) => name.includes("_flt")).sort();

// Three clicks in quick succession where the button stands, as a user's impatient clicks.
async function clickThrice(selector) {
  const box = await page.locator(selector).boundingBox();
  for (let click = 0; click < 3; click++) {
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await page.waitForTimeout(60);
  }
}

before(async () => {
  data = tempDir("sorvel-busy-");
  writeCsv(data, "wide.csv", kRows);
  delete process.env.XDG_DATA_HOME;
  server = await startPageServer();
  setsRoot = path.join(server.configDir, ".local", "share", "Sorvel");
  fs.mkdirSync(path.join(setsRoot, "filters"), { recursive: true });
  fs.writeFileSync(
    path.join(setsRoot, "filters", "everything.json"),
    JSON.stringify({ header_row: 0, sheet_name: null, sel_cols: [], filter_sets: [], new_cols: [] }),
  );
  browser = await launchBrowser();
  page = await newMainPage(browser, server);
  await testEndpoint(server, "dialog", { paths: [path.join(data, "wide.csv")] });
  await page.click(".file-chip");
  await waitForStatus("File loaded: wide.csv");
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

describe("a save that takes seconds", () => {
  test("three fast clicks on Save write one file", async () => {
    await page.selectOption('select[aria-label="Output file type"]', "xlsx");
    await clickThrice('.save-row >> role=button[name="Save"]');
    assert.equal(await statusText(), "Saving…");
    assert.equal(await page.isDisabled('.save-row >> role=button[name="Save"]'), true);
    await screenshot(page, "busy-saving");
    await waitForStatus("File saved as: wide_flt.xlsx");
    assert.equal(await page.isDisabled('.save-row >> role=button[name="Save"]'), false);
    // Any second save would have been sent by now.
    await page.waitForTimeout(500);
    assert.deepEqual(written(), ["wide_flt.xlsx"]);
  });

  test("three fast clicks on the quick Save write one file, and the status line says so in Korean", async () => {
    await page.click(".gear-button");
    await page.selectOption(".language-select", "ko");
    await page.click(".gear-button");
    await page.click('.tab-bar >> role=tab[name="저장됨"]');
    await page.waitForSelector(".saved-entry");
    await page.selectOption(".quick-row__type", "xlsx");
    await clickThrice(".quick-row__save");
    assert.equal(await statusText(), "저장하는 중…");
    assert.equal(await page.isDisabled(".quick-row__save"), true);
    await waitForStatus("파일이 다음 이름으로 저장되었습니다: wide_flt_1.xlsx");
    await page.waitForTimeout(500);
    assert.deepEqual(written(), ["wide_flt.xlsx", "wide_flt_1.xlsx"]);
  });
});
