// The manual in Korean and Japanese names the page's controls exactly as the page labels them in
// that language, read off the real new-column panel and operator choice; and a build without
// update endpoints says so in the user's language. Against the page server and the real back end.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";
import { launchBrowser, newMainPage, screenshot, startPageServer, storeLanguage, tempDir, testEndpoint } from "./harness.mjs";

const kDictionaries = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../fend/src/i18n/dictionaries");
const dictionary = (language) => JSON.parse(fs.readFileSync(path.join(kDictionaries, `${language}.json`), "utf8"));

let server;
let browser;
let page;
let data;

before(async () => {
  data = tempDir("sorvel-manual-");
  fs.writeFileSync(path.join(data, "people.csv"), "FirstName,LastName,Month\nJohn,Doe,1\nAnn,Lee,5\n");
  server = await startPageServer();
  browser = await launchBrowser();
  page = await newMainPage(browser, server);
});

after(async () => {
  await page?.close();
  await browser?.close();
  await server?.stop();
});

// A page that has just loaded may not listen for menu events yet: the event is sent again until
// the page has followed it.
async function openMenu(id, route) {
  for (let attempt = 1; ; attempt++) {
    await testEndpoint(server, "menu", { id });
    try {
      await page.waitForFunction((want) => window.location.pathname === want, route, { timeout: 2000 });
      return;
    } catch (error) {
      if (attempt === 10) throw error;
    }
  }
}

// The labels the new-column panel shows for a file loaded in the page's language.
async function panelLabels() {
  await testEndpoint(server, "dialog", { paths: [path.join(data, "people.csv")] });
  await page.click(".file-chip");
  await page.waitForSelector(".column-chip");
  await page.click(".button-row .btn-switch");
  await page.waitForSelector('[data-testid="new-column-panel"]');
  const source = page.locator(".new-column-panel__source");
  const existing = await source.locator('option[value="from_columns"]').textContent();
  // The operators offered depend on the source column: char extract for a text column, is in
  // for every column.
  const option = async (column, name) => {
    await source.selectOption(column);
    const choice = page.locator(`.new-column-panel__operator option[value="${name}"]`);
    await choice.waitFor({ state: "attached" });
    return choice.textContent();
  };
  const charExtract = await option("FirstName", "char extract");
  const isIn = await option("Month", "is in");
  const labels = await page.$$eval(".new-column-panel__label", (nodes) => nodes.map((node) => node.textContent));
  return {
    populateFrom: labels[0],
    generateValueIf: labels[1],
    ifTrue: labels[2],
    ifFalse: labels[3],
    existing,
    isIn,
    charExtract,
  };
}

describe("the manual in the page's language", () => {
  for (const language of ["ko", "ja"]) {
    test(`in ${language} names the new-column controls and operators as the page shows them`, async () => {
      await storeLanguage(page, language);
      await page.goto(server.url);
      await page.waitForFunction(() => window.__SORVEL__ !== undefined);
      const shown = await panelLabels();
      await screenshot(page, `manual-${language}-new-column-panel`);
      // Nothing of the panel is in English.
      for (const english of ["Populate from", "EXISTING COLUMNS", "Generate value if", "IF TRUE", "is in", "char extract"]) {
        assert.ok(!Object.values(shown).includes(english), english);
      }

      await openMenu("manual", "/manual");
      const title = dictionary(language).manual.title;
      await page.waitForFunction((want) => document.querySelector(".manual-band__title")?.textContent === want, title);
      const lines = await page.$$eval("#nc-guide .manual-code__line", (nodes) => nodes.map((node) => node.textContent));
      const has = (line) => assert.ok(lines.includes(line), `${line} in ${JSON.stringify(lines)}`);
      has(`${shown.populateFrom}: Month`);
      has(`${shown.generateValueIf}: ${shown.isIn}`);
      has(`${shown.ifTrue}: Q1`);
      has(`${shown.ifFalse}: Other`);
      assert.ok(lines.some((line) => line.startsWith(`${shown.populateFrom}: ${shown.existing}`)));
      assert.ok(lines.some((line) => line.endsWith(`${shown.generateValueIf}: ${shown.charExtract}`)));
      const names = await page.$$eval("#filters-guide .manual-list > li > strong", (nodes) => nodes.map((node) => node.textContent));
      assert.ok(names.includes(shown.isIn) && names.includes(shown.charExtract), JSON.stringify(names));

      await page.evaluate(() => document.getElementById("filters-guide").scrollIntoView({ block: "start" }));
      await screenshot(page, `manual-${language}-filters-guide`);
      await page.evaluate(() => [...document.querySelectorAll("#filters-guide .manual-filter-card")].at(-1).scrollIntoView());
      await screenshot(page, `manual-${language}-modify-data`);
      await page.evaluate(() => document.getElementById("nc-guide").scrollIntoView({ block: "start" }));
      await screenshot(page, `manual-${language}-new-column-guide`);
      await page.click(".page-close");
      await page.waitForSelector(".main-screen");
      await storeLanguage(page, "en");
    });
  }
});

describe("the update view of a build without update endpoints", () => {
  for (const language of ["en", "ko", "ja"]) {
    test(`says in ${language} that this build does not update itself`, async () => {
      await storeLanguage(page, language);
      await page.goto(server.url);
      await page.waitForSelector(".main-screen");
      await openMenu("update", "/update");
      const texts = dictionary(language).update;
      await page.click(`button:text-is('${texts.checkButton}')`);
      await page.waitForSelector(".update-line--error");
      assert.equal(await page.textContent(".update-line--error"), texts.notConfigured);
      assert.equal(await page.$(".update-line--status"), null);
      await screenshot(page, `update-not-configured-${language}`);
      await page.click(".page-close");
      await page.waitForSelector(".main-screen");
      await storeLanguage(page, "en");
    });
  }
});
