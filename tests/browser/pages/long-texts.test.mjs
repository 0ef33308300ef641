// Files holding one huge text, as a user opens them by dropping them on the page: the preview shows
// the text cut, with its mark, while Save writes it whole. The files are made by the test (one
// text of kHugeBytes), in a temporary folder.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { openMainPage, screenshot, tempDir, testEndpoint, writeCsv } from "./harness.mjs";

const kHugeBytes = 300 * 1024 * 1024;
const kShownLimit = 10_000; // the texts of replies: at most this many bytes, then the mark
const kCutMark = "…";

let server;
let browser;
let page;
let data;

// A file of `head`, one text of `bytes` times `letter`, then `tail`, written in chunks.
function writeHugeText(name, head, letter, bytes, tail) {
  const file = path.join(data, name);
  const out = fs.openSync(file, "w");
  fs.writeSync(out, head);
  const chunk = Buffer.alloc(1 << 24, letter);
  for (let left = bytes; left > 0; left -= chunk.length) fs.writeSync(out, chunk, 0, Math.min(left, chunk.length));
  fs.writeSync(out, tail);
  fs.closeSync(out);
  return file;
}

async function waitForStatus(text, timeout = 60000) {
  await page.waitForFunction((want) => document.querySelector(".status-bar")?.textContent.trim() === want, text, {
    timeout,
  });
}

// Drops `file` on the page and gives the milliseconds until the preview shows `shown` in a cell or
// a column head (a long cell draws the start of its text, its tooltip the text as received).
async function dropAndWaitFor(file, shown) {
  const started = Date.now();
  await testEndpoint(server, "drop", { paths: [file] });
  await page.waitForFunction(
    (want) =>
      [...document.querySelectorAll(".preview-table th, .preview-table td")].some(
        (cell) => cell.textContent === want || (cell.title === want && cell.textContent.endsWith("\u2026")),
      ),
    shown,
    { timeout: 60000 },
  );
  return Date.now() - started;
}

// Saves the current result and gives the saved file's path.
async function save(stem) {
  await page.click(".btn-save");
  await waitForStatus(`File saved as: ${stem}_flt.csv`);
  return path.join(data, `${stem}_flt.csv`);
}

before(async () => {
  data = tempDir("sorvel-long-texts-");
  writeCsv(data, "people.csv", 25);
  ({ server, browser, page } = await openMainPage());
});

after(async () => {
  await browser?.close();
  await server?.stop();
  fs.rmSync(data, { recursive: true, force: true });
});

describe("huge texts", () => {
  test("a cell of 300 MB shows cut and saves whole", async () => {
    const file = writeHugeText("cell.csv", "a,b\n", "x", kHugeBytes, ",1\n");
    const shown = "x".repeat(kShownLimit) + kCutMark;
    const took = await dropAndWaitFor(file, shown);
    console.log(`the 300 MB cell showed after ${took} ms`);
    await screenshot(page, "long-texts-cell");
    await waitForStatus("File loaded: cell.csv");
    assert.equal(fs.statSync(await save("cell")).size, fs.statSync(file).size);
  });

  test("a first line of one 300 MB field after a small file: its data shows and saves whole", async () => {
    await testEndpoint(server, "drop", { paths: [path.join(data, "people.csv")] });
    await waitForStatus("File loaded: people.csv");
    const file = writeHugeText("head.csv", "", "y", kHugeBytes, "\n1\n2\n");
    const took = await dropAndWaitFor(file, "y".repeat(kShownLimit) + kCutMark);
    console.log(`the 300 MB column name showed after ${took} ms`);
    await waitForStatus("File loaded: head.csv");
    assert.match(await page.textContent('[data-testid="preview-counts"]'), /Columns: 1 \| Rows: 2/);
    await screenshot(page, "long-texts-name");
    assert.equal(fs.statSync(await save("head")).size, fs.statSync(file).size);
  });
});
