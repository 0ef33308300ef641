// How the pages read: the contrast of every text on every screen in both themes, labels that
// never break inside a word in Korean and Japanese, long toasts, a long filter list in the
// default window, and the value placeholder of the blank tests. Against the page server with the
// real back end; each screen is saved as a screenshot.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, afterEach, before, beforeEach, describe, test } from "node:test";
import { brokenWords, contrastShortfalls } from "./readability.mjs";
import { clearSettings, launchBrowser, newMainPage, screenshot, startPageServer, tempDir, testEndpoint, writeCsv } from "./harness.mjs";

let server;
let browser;
let page;
let data;

const kLanguages = [
  { code: "en", filters: "Filters", group: "Group", saved: "Saved" },
  { code: "ko", filters: "필터", group: "그룹", saved: "저장됨" },
  { code: "ja", filters: "フィルター", group: "グループ", saved: "保存済み" },
];

async function waitForStatus(pattern) {
  await page.waitForFunction((source) => new RegExp(source).test(document.querySelector(".status-bar")?.textContent ?? ""), pattern.source);
}

async function openFile(name) {
  await testEndpoint(server, "dialog", { paths: [path.join(data, name)] });
  await page.click(".file-chip");
  await waitForStatus(new RegExp(`: ${name.replace(".", "\\.")}$`));
}

// Settings chosen in the popover: the theme and the language.
async function chooseSettings({ dark, language }) {
  await page.click(".gear-button");
  const box = page.locator(".settings-popover input[type=checkbox]").nth(1);
  if ((await box.isChecked()) !== dark) await box.click();
  await page.selectOption(".language-select", language.code);
  await page.waitForFunction((text) => document.querySelector(".tab--active")?.textContent === text, language.filters);
  await page.click(".gear-button");
}

// Lets animations end and moves the pointer out of the way.
async function settle() {
  await page.mouse.move(1, 300);
  await page.waitForTimeout(350);
}

async function menu(id, route) {
  await testEndpoint(server, "menu", { id });
  await page.waitForFunction((want) => window.location.pathname === want, route);
  await page.waitForTimeout(300);
}

// Every screen a user meets, in order; `visit` is called on each with its name. Starts on a main
// page with people.csv not loaded yet and ends on the notices page.
async function walkScreens(language, visit) {
  await settle();
  await visit("main-empty");
  await openFile("people.csv");
  for (const name of ["id", "city", "amount"]) await page.click(`.column-chip >> text="${name}"`);
  await page.locator(".button-row .btn-apply").click();
  await page.waitForSelector(".column-info");
  await page.selectOption(".filter-controls select >> nth=1", "ASC");
  await page.click(".filter-controls__add");
  await page.waitForSelector(".filter-row");
  await page.click(".filter-controls__add");
  await page.selectOption(".filter-controls select >> nth=1", "ASC");
  await page.click(".filter-controls__add");
  await page.waitForSelector(".notify");
  await settle();
  await visit("filters-list");
  // A new column that is then left out of the selection: the set's summary shows it muted.
  await page.click(".button-row .btn-switch");
  await page.click(".new-column-panel__name");
  await page.keyboard.type("tag");
  await page.click(".new-column-panel__row .new-column-panel__grow");
  await page.keyboard.type("x");
  await page.locator(".button-row .btn-apply").click();
  await page.click('[data-testid="selected-columns"] .chip >> text="tag"');
  await page.click(".filter-section__buttons .btn-switch");
  await settle();
  await visit("filters-save-mode");
  await page.click(".filter-section__buttons .btn-switch");
  await page.click(".button-row .btn-switch");
  await settle();
  await visit("new-column-constant");
  await page.selectOption(".new-column-panel__source", "from_columns");
  await page.click('.new-column-panel .chip >> text="name"');
  await settle();
  await visit("new-column-joined");
  await page.selectOption(".new-column-panel__source", "city");
  await page.waitForSelector(".new-column-panel__operator option >> nth=2", { state: "attached" });
  await settle();
  await visit("new-column-conditional");
  await page.click(".button-row .btn-switch");
  await page.click(`.tab >> text="${language.group}"`);
  await settle();
  await visit("group-empty");
  await page.selectOption('[data-block="groupBy"] select', "city");
  await page.click('[data-block="groupBy"] .group-add');
  await page.selectOption('[data-block="conditions"] .group-op', "IS EMPTY");
  await settle();
  await visit("group-items");
  await page.locator(".group-actions .btn-save").click();
  await settle();
  await visit("group-save");
  await page.click(`.tab >> text="${language.saved}"`);
  await page.waitForSelector(".saved-entry");
  await page.click(".saved-entry__head >> nth=0");
  await page.waitForSelector(".saved-details");
  await settle();
  await visit("saved");
  await page.click(".gear-button");
  await settle();
  await visit("settings");
  await page.click(".gear-button");
  await menu("manual", "/manual");
  await visit("manual");
  await menu("update", "/update");
  await visit("update");
  await menu("legal", "/legal");
  await page.waitForSelector(".legal-page");
  await visit("notices");
}

const kLabelsEverywhere = ".main-screen *";
const kLabelsOfLongPages = "h1, h2, h3, h4, button, a, label, th, dt, [class*=label], [class*=title], [class*=button]";

before(async () => {
  data = tempDir("sorvel-looks-data-");
  writeCsv(data, "people.csv", 25);
  server = await startPageServer();
  browser = await launchBrowser();
  const sets = path.join(server.configDir, ".local", "share", "Sorvel");
  fs.mkdirSync(path.join(sets, "filters"), { recursive: true });
  fs.mkdirSync(path.join(sets, "groups"), { recursive: true });
  fs.writeFileSync(
    path.join(sets, "filters", "sales.json"),
    JSON.stringify({
      header_row: 0,
      sheet_name: null,
      sel_cols: ["id", "city", "tag"],
      filter_sets: [{ id: "f1", column: "city", name: "is exactly", value: "Seoul", sort: "None" }],
      new_cols: [{ column: "tag", value: "x" }],
    }),
  );
  fs.writeFileSync(
    path.join(sets, "groups", "regions.json"),
    JSON.stringify({
      group_by: ["city"],
      result_cols: [{ id: "r1", agg: "Sum", column: "amount", name: "total" }],
      conditions: [{ id: "c1", column: "id", op: ">", value: "2", join: "AND" }],
      having: [],
      order_by: [],
      new_cols: [],
    }),
  );
});

beforeEach(async () => {
  page = await newMainPage(browser, server);
});

afterEach(async () => {
  if (page) {
    await page.goto(server.url);
    await page.waitForSelector(".app-header");
    await clearSettings(page);
    await page.close();
  }
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

describe("contrast", () => {
  for (const theme of ["light", "dark"]) {
    test(`every text reaches 4.5:1 (3:1 when large) on every screen, ${theme} theme`, async () => {
      await chooseSettings({ dark: theme === "dark", language: kLanguages[0] });
      const shortfalls = {};
      await walkScreens(kLanguages[0], async (name) => {
        await screenshot(page, `contrast-${theme}-${name}`);
        const found = await page.evaluate(contrastShortfalls);
        if (found.length > 0) shortfalls[name] = found;
      });
      assert.deepEqual(shortfalls, {});
    });
  }
});

describe("Korean and Japanese labels", () => {
  for (const language of kLanguages) {
    test(`never break inside a word: ${language.code}`, async () => {
      const broken = {};
      for (const dark of [false, true]) {
        if (dark) {
          await page.goto(server.url);
          await page.waitForSelector(".app-header");
        }
        await chooseSettings({ dark, language });
        await walkScreens(language, async (name) => {
          await screenshot(page, `labels-${language.code}-${dark ? "dark" : "light"}-${name}`);
          const onMain = await page.$(".main-screen");
          const found = await page.evaluate(brokenWords, onMain ? kLabelsEverywhere : kLabelsOfLongPages);
          if (found.length > 0) broken[name] = found;
        });
      }
      assert.deepEqual(broken, {});
    });
  }
});

describe("the page as a new user meets it", () => {
  test("wraps a long load error inside the toast", async () => {
    const missing = path.join(data, `${"a".repeat(300)}.csv`);
    await testEndpoint(server, "dialog", { paths: [missing] });
    await page.click(".file-chip");
    await page.waitForSelector(".notify");
    const toast = await page.$eval(".notify", (element) => {
      const box = element.getBoundingClientRect();
      const range = document.createRange();
      range.selectNodeContents(element);
      const text = range.getBoundingClientRect();
      return { width: box.width, left: box.left, right: box.right, textLeft: text.left, textRight: text.right, overflow: element.scrollWidth - element.clientWidth };
    });
    await screenshot(page, "toast-long-name");
    assert.ok(toast.width >= 260 && toast.width <= 480, `toast width ${toast.width}`);
    assert.ok(toast.textLeft >= toast.left && toast.textRight <= toast.right, JSON.stringify(toast));
    assert.equal(toast.overflow, 0);
  });

  test("keeps the filter buttons in view beside a long filter list in the default window", async () => {
    await openFile("people.csv");
    for (const name of ["id", "name", "city", "amount", "flag"]) await page.click(`.column-chip >> text="${name}"`);
    await page.locator(".button-row .btn-apply").click();
    await page.waitForSelector(".column-info");
    const columns = ["id", "name", "city", "amount", "flag"];
    for (const column of columns) {
      for (const sort of ["ASC", "DSC"]) {
        await page.selectOption(".filter-controls select >> nth=0", column);
        await page.selectOption(".filter-controls select >> nth=1", sort);
        await page.click(".filter-controls__add");
      }
    }
    await page.waitForFunction(() => document.querySelectorAll(".filter-row").length === 10);
    await settle();
    const view = await page.evaluate(() => {
      const tab = document.querySelector(".tab-view").getBoundingClientRect();
      const inView = (selector) => {
        const box = document.querySelector(selector).getBoundingClientRect();
        return box.top >= tab.top && box.bottom <= tab.bottom;
      };
      const list = document.querySelector(".filter-section__list");
      return { apply: inView(".filter-section__apply"), save: inView(".filter-section__buttons .btn-switch"), scrolls: list.scrollHeight > list.clientHeight };
    });
    await screenshot(page, "filters-long-list");
    assert.deepEqual(view, { apply: true, save: true, scrolls: true });
    // The last row is reached by scrolling the list itself.
    await page.hover(".filter-section__list");
    await page.mouse.wheel(0, 1000);
    await page.waitForFunction(() => {
      const list = document.querySelector(".filter-section__list").getBoundingClientRect();
      const last = [...document.querySelectorAll(".filter-row")].at(-1).getBoundingClientRect();
      return last.bottom <= list.bottom + 1;
    });
  });

  test("draws Add + blue like the save buttons", async () => {
    const colours = await page.evaluate(() =>
      [".filter-controls__add", ".save-row .btn-save"].map((selector) => getComputedStyle(document.querySelector(selector)).backgroundColor),
    );
    assert.deepEqual(colours, ["rgb(29, 78, 216)", "rgb(29, 78, 216)"]);
  });

  for (const language of kLanguages) {
    test(`shows the whole placeholder of a condition that needs no value: ${language.code}`, async () => {
      await chooseSettings({ dark: false, language });
      await openFile("people.csv");
      await page.click(`.tab >> text="${language.group}"`);
      for (const op of ["IS EMPTY", "IS NOT EMPTY"]) {
        await page.selectOption('[data-block="conditions"] .group-op', op);
        const fit = await page.$eval('[data-block="conditions"] .group-value', (input) => {
          const style = getComputedStyle(input);
          const context = document.createElement("canvas").getContext("2d");
          context.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
          const room = input.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
          return { placeholder: input.placeholder, text: context.measureText(input.placeholder).width, room };
        });
        assert.ok(fit.text <= fit.room, `${JSON.stringify(fit)}`);
      }
      await screenshot(page, `group-no-value-${language.code}`);
    });
  }
});
