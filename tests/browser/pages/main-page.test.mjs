// The main page as a user works with it, against the page server and the real back end.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, afterEach, before, beforeEach, describe, test } from "node:test";
import {
  backendKeys,
  choosePreviewMode,
  clearSettings,
  launchBrowser,
  previewRowAt,
  screenshot,
  startPageServer,
  tempDir,
  testEndpoint,
  waitForPreviewRow,
  writeCsv,
  newMainPage,
} from "./harness.mjs";

const kShownRows = ".preview-table tbody tr:not(.preview-spacer)";

let server;
let browser;
let page;
let data;
let handles;

// Skips a test whose back-end request does not exist yet.
function needs(t, ...keys) {
  const missing = keys.filter((key) => !handles[key]);
  if (missing.length === 0) return false;
  t.skip(`the back end does not answer ${missing.join(", ")} yet`);
  return true;
}

async function statusText() {
  return (await page.textContent(".status-bar")).trim();
}

async function waitForStatus(text, timeout = 20000) {
  await page.waitForFunction((want) => document.querySelector(".status-bar")?.textContent.trim() === want, text, {
    timeout,
  });
}

async function columnChips() {
  return page.$$eval(".column-chip", (chips) => chips.map((chip) => chip.textContent));
}

async function selectedChips() {
  return page.$$eval('[data-testid="selected-columns"] .chip', (chips) => chips.map((chip) => chip.textContent));
}

async function headCells() {
  return page.$$eval(".preview-table thead th", (cells) => cells.map((cell) => cell.textContent));
}

async function rowNumbers() {
  return page.$$eval(`${kShownRows} td.preview-table__num`, (cells) => cells.map((cell) => cell.textContent));
}

// Opens `file` through the dialog and waits until the page has drawn the reply (the status line
// alone may already read the same from an earlier load of that file).
async function openThroughDialog(file) {
  await testEndpoint(server, "dialog", { paths: [file] });
  const replied = page.waitForResponse((response) => (response.request().postData() ?? "").includes("master_file"));
  await page.click(".file-chip");
  await replied;
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await waitForStatus(`File loaded: ${path.basename(file)}`);
}

// The settings file of the page server once `ready` holds for it (or, after 20 s, as it is).
async function storedSettings(ready) {
  const file = path.join(server.configDir, "com.nivo.sorvel", "settings.json");
  const read = () => (fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, "utf8")) : null);
  const deadline = Date.now() + 20000;
  let values = read();
  while (!ready(values) && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 25));
    values = read();
  }
  return values;
}

// Types into the header-row field key by key, as a user does after selecting its text.
async function typeHeaderRow(text) {
  await page.click('input[aria-label="Header row"]');
  await page.keyboard.press("Control+A");
  await page.keyboard.type(text);
}

// Chooses a language in the settings menu and waits until the tabs show it.
async function chooseLanguage(code, filtersTab) {
  await page.click(".gear-button");
  await page.selectOption(".language-select", code);
  await page.waitForFunction((text) => document.querySelector(".tab--active")?.textContent === text, filtersTab);
  await page.click(".gear-button");
}

// The bodies of the requests the page sends that hold `key`, from now on.
function recordRequests(key) {
  const bodies = [];
  page.on("request", (request) => {
    const body = request.postData() ?? "";
    if (body.includes(key)) bodies.push(body);
  });
  return bodies;
}

async function rowUnderHead() {
  return previewRowAt(page);
}

async function waitForRowUnderHead(number, timeout = 20000) {
  assert.equal(await waitForPreviewRow(page, number, { timeout }), number, "the row under the head");
}

before(async () => {
  data = tempDir("sorvel-data-");
  writeCsv(data, "people.csv", 25);
  writeCsv(data, "dropped.csv", 8);
  writeCsv(data, "big.csv", 10000);
  writeCsv(data, "saved.csv", 30);
  writeCsv(data, "five-thousand.csv", 5000);
  writeCsv(data, "five.csv", 5);
  writeCsv(data, "a-file-with-a-very-long-name-that-does-not-fit-in-the-chip-of-the-header.csv", 3);
  server = await startPageServer();
  browser = await launchBrowser();
});

// Every test starts on a newly loaded main page: it shares the page server (its back end and its
// settings store) with the others, and opens whatever file it needs itself.
beforeEach(async () => {
  page = await newMainPage(browser, server);
  handles ??= await backendKeys(page, ["header_row", "selected_columns", "get_preview_slice", "save_current_file"]);
});

afterEach(async () => {
  await page?.close();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

describe("main page", () => {
  test("starts empty and opens a csv through the dialog", async () => {
    assert.equal((await page.textContent(".file-chip")).trim(), "Select File");
    assert.match(await page.textContent('[data-testid="column-list"]'), /Drop a CSV \/ Excel file here/);

    await openThroughDialog(path.join(data, "people.csv"));
    assert.deepEqual(await columnChips(), ["id", "name", "city", "amount", "flag"]);
    assert.equal((await page.textContent(".file-chip")).trim(), "people.csv");
    assert.equal(await page.getAttribute(".file-chip", "title"), path.join(data, "people.csv"));
    assert.match(await page.textContent('[data-testid="preview-counts"]'), /Columns: 5 \| Rows: 25/);
    // 25 rows: the first ten, three separator rows, the last ten.
    const numbers = await rowNumbers();
    assert.deepEqual(numbers.slice(8, 15), ["9", "10", "...", "...", "...", "16", "17"]);
    assert.equal(numbers.at(-1), "25");
    await screenshot(page, "main-opened-by-dialog");
  });

  test("loads the first of several dropped files", async () => {
    await testEndpoint(server, "drop", { paths: [path.join(data, "dropped.csv"), path.join(data, "people.csv")] });
    await waitForStatus("File loaded: dropped.csv");
    assert.match(await page.textContent('[data-testid="preview-counts"]'), /Rows: 8/);
    assert.deepEqual(await rowNumbers(), ["1", "2", "3", "4", "5", "6", "7", "8"]);
    await screenshot(page, "main-opened-by-drop");
  });

  test("sets a header row after the pause", async (t) => {
    if (needs(t, "header_row")) return;
    await openThroughDialog(path.join(data, "people.csv"));
    await typeHeaderRow("2");
    await waitForStatus("Header row set to : 2");
    // Data row 2 became the header: its cells name the columns now.
    assert.deepEqual(await columnChips(), ["2", "Name 2", "Sofia", "2.5", "true"]);
    assert.match(await page.textContent(".notify"), /Header row set to : 2/);
    await screenshot(page, "main-header-row");
    await typeHeaderRow("0");
    await waitForStatus("Header row set to : 0");
    assert.deepEqual(await columnChips(), ["id", "name", "city", "amount", "flag"]);
  });

  test("selects columns, reorders them by dragging and applies them", async (t) => {
    if (needs(t, "selected_columns")) return;
    await openThroughDialog(path.join(data, "people.csv"));
    for (const name of ["id", "city", "amount"]) await page.click(`.column-chip >> text="${name}"`);
    assert.deepEqual(await selectedChips(), ["id", "city", "amount"]);

    // A click without movement removes a chip instead of dragging it.
    await page.click('[data-testid="selected-columns"] .chip >> text="city"');
    assert.deepEqual(await selectedChips(), ["id", "amount"]);
    await page.click('.column-chip >> text="city"');
    assert.deepEqual(await selectedChips(), ["id", "amount", "city"]);

    // Drag "amount" onto "id": it moves to the front.
    const from = await page.locator('[data-testid="selected-columns"] .chip', { hasText: "amount" }).boundingBox();
    const to = await page.locator('[data-testid="selected-columns"] .chip', { hasText: "id" }).boundingBox();
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page.mouse.down();
    for (let step = 1; step <= 12; step++) {
      const x = from.x + from.width / 2 + ((to.x + 4 - (from.x + from.width / 2)) * step) / 12;
      await page.mouse.move(x, to.y + to.height / 2);
    }
    await page.mouse.up();
    await page.waitForFunction(
      () => document.querySelector('[data-testid="selected-columns"] .chip')?.textContent === "amount",
    );
    assert.deepEqual(await selectedChips(), ["amount", "id", "city"]);

    // For 50 ms after a drop the drag-and-drop library swallows every click (the one that ends a
    // drag must not act); a user whose click did nothing clicks again.
    for (let attempt = 1; ; attempt++) {
      await page.click(".btn-apply");
      const applied = await waitForStatus("Applied 3 columns", attempt < 5 ? 2000 : 20000).then(
        () => true,
        (error) => (attempt < 5 ? false : Promise.reject(error)),
      );
      if (applied) break;
    }
    assert.deepEqual(await headCells(), ["#", "amount", "id", "city"]);
    assert.match(await page.textContent('[data-testid="preview-counts"]'), /Columns: 3 \| Rows: 25/);
    await screenshot(page, "main-selection-applied");
  });

  test("switches preview modes", async (t) => {
    if (needs(t, "get_preview_slice")) return;
    await openThroughDialog(path.join(data, "people.csv"));
    await choosePreviewMode(page, "Head");
    await page.waitForFunction((selector) => document.querySelectorAll(selector).length === 25, kShownRows);
    assert.deepEqual((await rowNumbers()).slice(0, 3), ["1", "2", "3"]);
    await choosePreviewMode(page, "Tail");
    await page.waitForFunction((selector) => document.querySelectorAll(selector).length === 25, kShownRows);
    assert.equal((await rowNumbers()).at(-1), "25");
    await choosePreviewMode(page, "Peek");
    assert.equal((await rowNumbers()).length, 23);
    await screenshot(page, "main-peek");
  });

  test("scrolls the full mode of a 10,000-row file window by window", async (t) => {
    if (needs(t, "get_preview_slice")) return;
    await openThroughDialog(path.join(data, "big.csv"));
    await choosePreviewMode(page, "Full");
    await page.waitForFunction((selector) => document.querySelector(`${selector} td`)?.textContent === "1", kShownRows);
    const scroller = page.locator('[data-testid="preview-scroller"]');
    // The spacer rows make the scroll range cover every row at 28 px.
    const height = await scroller.evaluate((element) => element.scrollHeight);
    assert.ok(height >= 10000 * 28, `scroll height ${height}`);

    const windows = recordRequests('\\"mode\\":\\"window\\"');
    await scroller.evaluate((element) => {
      element.scrollTop = 28 * 5000;
    });
    await waitForRowUnderHead("5001");
    // The window holds the 50 rows before that row, the row and the 50 after it; only the rows
    // around the view are drawn.
    assert.match(windows.at(-1), /offset\\":4950,\\"limit\\":101/);
    const numbers = (await rowNumbers()).map(Number);
    assert.ok(numbers.length < 50, `${numbers.length} rows drawn`);
    assert.ok(numbers[0] >= 4951 && numbers.at(-1) <= 5051, `rows ${numbers[0]}..${numbers.at(-1)}`);
    // The row under the sticky head is the one the scroll offset names.
    const topRow = await scroller.evaluate((element) => {
      const head = element.querySelector("thead th").getBoundingClientRect();
      const box = element.getBoundingClientRect();
      const cell = document.elementFromPoint(box.left + 20, head.bottom + 4);
      return cell?.closest("tr")?.querySelector("td")?.textContent;
    });
    assert.equal(topRow, "5001");
    await screenshot(page, "main-full-middle");

    await scroller.evaluate((element) => {
      element.scrollTop = element.scrollHeight;
    });
    await page.waitForFunction(
      (selector) => [...document.querySelectorAll(`${selector} td.preview-table__num`)].at(-1)?.textContent === "10000",
      kShownRows,
      { timeout: 20000 },
    );
    await screenshot(page, "main-full-bottom");
  });

  test("saves twice; the second file is numbered", async (t) => {
    if (needs(t, "save_current_file")) return;
    await openThroughDialog(path.join(data, "saved.csv"));
    await page.fill('input[aria-label="Output file name"]', "");
    await page.click(".btn-save");
    await waitForStatus("File saved as: saved_flt.csv");
    await page.click(".btn-save");
    await page.waitForFunction(() => {
      const text = document.querySelector(".status-bar")?.textContent.trim() ?? "";
      return text.startsWith("File saved as: ") && text !== "File saved as: saved_flt.csv";
    });
    const second = (await statusText()).slice("File saved as: ".length);
    assert.match(second, /^saved_flt.*\.csv$/);
    assert.ok(fs.existsSync(path.join(data, "saved_flt.csv")));
    assert.ok(fs.existsSync(path.join(data, second)));
    assert.equal(fs.readFileSync(path.join(data, second), "utf8").split("\n")[0].replace(/\r$/, ""), "id,name,city,amount,flag");
    await screenshot(page, "main-saved-twice");
  });

  test("resets the page", async () => {
    await openThroughDialog(path.join(data, "people.csv"));
    await page.click(".header-reset");
    await page.waitForFunction(() => document.querySelector(".file-chip")?.textContent.trim() === "Select File");
    assert.match(await page.textContent('[data-testid="column-list"]'), /Drop a CSV \/ Excel file here/);
    assert.equal(await page.$(".preview-table"), null);
    assert.equal(await statusText(), "");
    await screenshot(page, "main-reset");
  });

  test("keeps language and theme after a reload", async () => {
    try {
      await page.click(".gear-button");
      await page.check('input[aria-label="Dark theme"]');
      await page.selectOption(".language-select", "ja");
      await page.waitForFunction(() => document.querySelector(".tab--active")?.textContent === "フィルター");
      assert.equal(await page.getAttribute("html", "data-theme"), "dark");
      await screenshot(page, "main-japanese-dark");

      await page.reload();
      await page.waitForFunction(() => document.querySelector(".tab--active")?.textContent === "フィルター");
      await page.waitForFunction(() => document.documentElement.dataset.theme === "dark");
      // The page shows the choices as soon as the host's store holds them; the file follows with
      // the store's next save (the write chains of the old page may have been cut by the reload,
      // and the reloaded page writes its merged settings back). Wait for that save.
      const stored = await storedSettings((values) => values?.settings?.language === "ja" && values?.ui?.language === "ja");
      assert.equal(stored.settings.language, "ja");
      assert.equal(stored.ui.language, "ja");
      assert.equal(stored.ui.dark_mode, true);
      await screenshot(page, "main-after-reload");
    } finally {
      await clearSettings(page);
    }
  });
});

describe("main page as a new user meets it", () => {
  const headerField = 'input[aria-label="Header row"]';

  test("keeps showing the header row in force when a typed one is refused, and says why", async (t) => {
    if (needs(t, "header_row")) return;
    await openThroughDialog(path.join(data, "five.csv"));
    const sent = recordRequests("header_row");
    const notWhole = "The header row must be a whole number, 0 or more";
    const pastLast = "The header row must be below the row count (5)";
    // [typed, shown while the field has focus (null: a text that is no number yet, left to the
    // engine), status line]
    const cases = [
      ["-1", "0", notWhole],
      ["9", "0", pastLast],
      ["-5", "0", notWhole],
      ["5", "0", pastLast],
      ["abc", null, "File loaded: five.csv"],
      ["e", null, "File loaded: five.csv"],
    ];
    for (const [typed, shown, status] of cases) {
      await typeHeaderRow(typed);
      await page.waitForTimeout(700);
      assert.deepEqual(sent, [], `typing ${typed}`);
      if (shown !== null) assert.equal(await page.inputValue(headerField), shown, `shown after ${typed}`);
      assert.equal(await statusText(), status, `status after ${typed}`);
      if (typed === "9") await screenshot(page, "main-header-row-refused");
      // Away from the field it shows the header row in force.
      await page.keyboard.press("Tab");
      assert.equal(await page.inputValue(headerField), "0");
      await openThroughDialog(path.join(data, "five.csv"));
    }
    assert.deepEqual(await columnChips(), ["id", "name", "city", "amount", "flag"]);
  });

  test("shows a failed save in the status line in place of the last saved name", async (t) => {
    if (needs(t, "save_current_file")) return;
    await openThroughDialog(path.join(data, "five.csv"));
    await page.click(".btn-save");
    await waitForStatus("File saved as: five_flt.csv");
    // A name longer than the file system takes: the file cannot be created.
    await page.click('input[aria-label="Output file name"]');
    await page.keyboard.type("n".repeat(300));
    await page.click(".btn-save");
    await page.waitForFunction(() => document.querySelector(".status-bar")?.textContent.trim().startsWith("Cannot create file: "));
    assert.equal(await statusText(), (await page.textContent(".notify")).trim());
    assert.ok((await statusText()).endsWith(`${"n".repeat(300)}.csv`));
    await screenshot(page, "main-save-failed");
  });

  test("says why a header row past the last row is not applied, and shows seven digits", async (t) => {
    if (needs(t, "header_row")) return;
    await openThroughDialog(path.join(data, "five-thousand.csv"));
    const sent = recordRequests("header_row");
    await typeHeaderRow("4999");
    const fits = () => page.$eval(headerField, (input) => input.scrollWidth <= input.clientWidth);
    assert.ok(await fits(), "4999 fits the field");
    await waitForStatus("Header row set to : 4999");
    await page.waitForFunction(() => document.querySelector(".notify") === null, null, { timeout: 10000 });

    await typeHeaderRow("999999");
    await page.waitForTimeout(900);
    assert.equal(sent.length, 1);
    assert.equal(await statusText(), "The header row must be below the row count (5000)");
    await typeHeaderRow("1234567");
    assert.ok(await fits(), "seven digits fit the field");
    await screenshot(page, "main-header-row-too-large");
    await page.keyboard.press("Tab");
    assert.equal(await page.inputValue(headerField), "4999");
  });

  test("names the file that could not be opened, with a new toast each time, translated", async () => {
    try {
      await openThroughDialog(path.join(data, "people.csv"));
      const missing = path.join(data, "missing.csv");
      const failure = "Cannot open missing.csv: No such file or directory";
      const openMissing = async () => {
        await testEndpoint(server, "dialog", { paths: [missing] });
        await page.click(".file-chip");
      };
      await openMissing();
      await waitForStatus(failure);
      assert.equal((await page.textContent(".notify")).trim(), failure);
      assert.equal((await page.textContent(".file-chip")).trim(), "people.csv");
      await screenshot(page, "main-open-failed");
      await openMissing();
      await page.waitForFunction((text) => document.querySelector(".notify")?.textContent.trim() === text, `${failure}!`);

      await chooseLanguage("ko", "필터");
      await openMissing();
      await waitForStatus("missing.csv 파일을 열 수 없습니다: 파일이나 폴더가 없습니다");
      await screenshot(page, "main-open-failed-ko");
    } finally {
      await clearSettings(page);
    }
  });

  test("shows the page's own texts in Korean", async (t) => {
    if (needs(t, "selected_columns")) return;
    try {
      await chooseLanguage("ko", "필터");
      assert.equal((await page.textContent('[data-testid="column-list"]')).trim(), "CSV / Excel 파일을 여기에 끌어 놓거나 위의 파일 이름을 클릭하세요");
      await testEndpoint(server, "dialog", { paths: [path.join(data, "people.csv")] });
      await page.click(".file-chip");
      await waitForStatus("파일을 불러왔습니다: people.csv");
      await page.click('.column-chip >> text="city"');
      await page.click(".btn-apply");
      await waitForStatus("1개 열을 적용했습니다");
      await page.click('input[aria-label="열 검색"]');
      await page.keyboard.type("zzz");
      assert.equal((await page.textContent('[data-testid="column-list"]')).trim(), "일치하는 열이 없습니다");
      for (const name of ["미리보기 행 모드", "출력 파일 이름", "출력 파일 형식", "설정", "헤더 행"]) {
        assert.ok(await page.$(`[aria-label="${name}"]`), name);
      }
      assert.equal(await page.textContent('[aria-label="미리보기 행 모드"] button'), "요약");
      await screenshot(page, "main-korean-texts");
    } finally {
      await clearSettings(page);
    }
  });

  test("spells Peek, and shows counts and a whole icon only with a file", async () => {
    assert.equal(await page.textContent('[aria-label="Preview row mode"] button'), "Peek");
    assert.equal(await page.$('[data-testid="preview-counts"]'), null);
    await openThroughDialog(path.join(data, "a-file-with-a-very-long-name-that-does-not-fit-in-the-chip-of-the-header.csv"));
    assert.match(await page.textContent('[data-testid="preview-counts"]'), /Columns: 5 \| Rows: 3/);
    const icon = await page.locator(".file-chip svg").boundingBox();
    assert.equal(Math.round(icon.width), 14);
    await screenshot(page, "main-long-file-name");
  });

  test("keeps the left side's controls whole in a narrow window", async () => {
    await page.setViewportSize({ width: 1024, height: 660 });
    await openThroughDialog(path.join(data, "people.csv"));
    const clipped = await page.evaluate(() => {
      const panel = document.querySelector(".left-side").getBoundingClientRect();
      const controls = [
        ...document.querySelectorAll(".save-row button, .save-row input, .save-row select, .left-head input, .mode-switch, .mode-switch__segment"),
      ];
      return controls
        .filter((element) => {
          const box = element.getBoundingClientRect();
          const cut = element.scrollWidth > element.clientWidth + 1 || box.width < 24;
          return cut || box.left < panel.left || box.right > panel.right;
        })
        .map((element) => element.outerHTML.slice(0, 80));
    });
    assert.deepEqual(clipped, []);
    await screenshot(page, "main-narrow-1024");
  });

  test("drags a selected chip without stretching the chips", async (t) => {
    if (needs(t, "selected_columns")) return;
    await openThroughDialog(path.join(data, "people.csv"));
    for (const name of ["id", "amount", "city"]) await page.click(`.column-chip >> text="${name}"`);
    const chip = (name) => page.locator('[data-testid="selected-columns"] .chip', { hasText: name });
    const from = await chip("city").boundingBox();
    const to = await chip("id").boundingBox();
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page.mouse.down();
    for (let step = 1; step <= 10; step++) {
      await page.mouse.move(from.x + from.width / 2 + ((to.x - from.x) * step) / 10, to.y + to.height / 2);
    }
    const transforms = await page.$$eval('[data-testid="selected-columns"] .chip', (chips) =>
      chips.map((element) => getComputedStyle(element).transform),
    );
    await screenshot(page, "main-chip-dragged");
    await page.mouse.up();
    assert.ok(transforms.some((value) => value !== "none"), "the chips move while dragged");
    for (const value of transforms) {
      const [a, , , d] = value === "none" ? [1, 0, 0, 1] : value.slice(7, -1).split(",").map(Number);
      assert.deepEqual([a, d], [1, 1], value);
    }
  });

  test("returns to Full on the rows where the view is", async (t) => {
    if (needs(t, "get_preview_slice")) return;
    await openThroughDialog(path.join(data, "big.csv"));
    await choosePreviewMode(page, "Tail");
    await page.waitForFunction((selector) => document.querySelectorAll(selector).length === 50, kShownRows);
    await page.locator('[data-testid="preview-scroller"]').evaluate((element) => {
      element.scrollTop = element.scrollHeight;
    });
    const windows = recordRequests('\\"mode\\":\\"window\\"');
    await choosePreviewMode(page, "Full");
    // The first window asked for is the one around the rows in view, and they show at once.
    await page.waitForFunction(() => document.querySelector('[data-testid="preview-scroller"]').scrollTop > 0);
    const scrollTop = await page.locator('[data-testid="preview-scroller"]').evaluate((element) => element.scrollTop);
    const expected = String(Math.floor(scrollTop / 28) + 1);
    await page.waitForFunction(() => document.querySelector(".preview-scroller--full tbody tr:not(.preview-spacer)"));
    await page.waitForTimeout(300);
    assert.equal(await rowUnderHead(), expected);
    assert.match(windows[0] ?? "", new RegExp(`offset\\\\":${Math.max(0, Number(expected) - 51)}\\b`));
    await screenshot(page, "main-full-after-tail");
  });

  test("keeps rows in view during a long wheel scroll of the full mode", async (t) => {
    if (needs(t, "get_preview_slice")) return;
    await openThroughDialog(path.join(data, "big.csv"));
    await choosePreviewMode(page, "Full");
    await page.waitForFunction((selector) => document.querySelectorAll(selector).length > 0, kShownRows);
    const windows = recordRequests('\\"mode\\":\\"window\\"');
    const box = await page.locator('[data-testid="preview-scroller"]').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    let blank = 0;
    let samples = 0;
    const started = Date.now();
    for (let tick = 0; Date.now() - started < 3000; tick++) {
      await page.mouse.wheel(0, 120);
      await page.waitForTimeout(16);
      if (tick % 4 === 3) {
        samples += 1;
        if ((await rowUnderHead()) === null) blank += 1;
      }
    }
    await screenshot(page, "main-full-wheel-scroll");
    assert.ok(samples >= 10, `${samples} samples`);
    assert.equal(blank, 0, `${blank} of ${samples} samples showed no row`);
    assert.ok(windows.length >= 10, `${windows.length} window fetches in 3 s of scrolling`);
  });
});
