// The update view, the user manual and the notices page as a user reaches them from the menu,
// against the page server; the update view also against a local update server of its own.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { launchBrowser, screenshot, startPageServer, storeLanguage, tempDir, testEndpoint } from "./harness.mjs";

const kNotConfigured =
  "This copy of Sorvel was built without an update address, so it cannot update itself. " +
  "To get a newer version, install it the way you installed this one.";

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

// A page of a page server, on the main page with the page API ready.
async function openApp(server) {
  const page = await browser.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => window.__SORVEL__ !== undefined);
  await page.waitForSelector(".main-screen");
  return page;
}

async function menu(server, page, id, route) {
  await testEndpoint(server, "menu", { id });
  await page.waitForFunction((want) => window.location.pathname === want, route);
}

async function setTheme(page, theme) {
  await page.evaluate((value) => {
    document.documentElement.dataset.theme = value;
  }, theme);
}

// Screenshots of the page shown now in the three languages and both themes; `show` brings the page
// up in the given language.
async function screenshotsInEveryLanguage(page, name, show) {
  for (const language of ["en", "ko", "ja"]) {
    await show(language);
    for (const theme of ["light", "dark"]) {
      await setTheme(page, theme);
      await screenshot(page, `${name}-${language}-${theme}`);
    }
  }
  await setTheme(page, "light");
}

// The manual and the notices read the stored language when they open: store it, then reopen.
async function reopenIn(page, language, reopen) {
  await storeLanguage(page, language);
  await reopen();
  await storeLanguage(page, "en");
}

// A release server on 127.0.0.1: latest.json offers 1.0.2 (or, for "current", 1.0.1) and the
// package it names, signed by a key made for this run; "tampered" serves other bytes under the
// same signature. The package comes in chunks with pauses, so that progress can be seen.
async function startUpdateServer() {
  const dir = tempDir("sorvel-release-");
  const file = (name) => path.join(dir, name);
  execFileSync("minisign", ["-G", "-W", "-f", "-p", file("key.pub"), "-s", file("key.sec")], { stdio: "ignore" });
  const packageBytes = Buffer.alloc(3 * 1024 * 1024, "#!/bin/sh\necho 'Sorvel 1.0.2'\n");
  fs.writeFileSync(file("package"), packageBytes);
  // The trusted comment vouches for the version the manifest offers and for this platform's package.
  const signature = (version) => {
    execFileSync("minisign", ["-S", "-s", file("key.sec"), "-m", file("package"), "-x", file(`${version}.minisig`),
      "-t", `file:sorvel-linux-${os.machine()} version:${version}`], { stdio: "ignore" });
    return fs.readFileSync(file(`${version}.minisig`)).toString("base64");
  };
  const signatures = { "1.0.1": signature("1.0.1"), "1.0.2": signature("1.0.2") };
  const state = { variant: "good" };
  const server = http.createServer(async (request, response) => {
    const { port } = server.address();
    if (request.url === "/sorvel/latest.json") {
      const tampered = state.variant === "tampered";
      const version = state.variant === "current" ? "1.0.1" : "1.0.2";
      const target = {
        url: `http://127.0.0.1:${port}/download/${tampered ? "tampered" : "package"}`,
        signature: signatures[version],
      };
      const manifest = {
        version,
        notes: "Faster filters",
        pub_date: "2026-01-31T12:00:00Z",
        platforms: { [`linux-${os.machine()}`]: target },
      };
      response.writeHead(200, { "content-type": "application/json" });
      return response.end(JSON.stringify(manifest));
    }
    if (request.url.startsWith("/download/")) {
      const body = Buffer.from(packageBytes);
      if (request.url.endsWith("tampered")) body[3] ^= 1;
      response.writeHead(200, { "content-type": "application/octet-stream", "content-length": body.length });
      const chunk = 256 * 1024;
      for (let at = 0; at < body.length; at += chunk) {
        response.write(body.subarray(at, at + chunk));
        await new Promise((resolve) => setTimeout(resolve, 40));
      }
      return response.end();
    }
    response.writeHead(404).end();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    state,
    packageBytes,
    endpoint: `http://127.0.0.1:${server.address().port}/sorvel/latest.json`,
    pubkey: fs.readFileSync(file("key.pub")).toString("base64"),
    stop: () => new Promise((resolve) => server.close(resolve)),
  };
}

async function platformLog(server) {
  const response = await fetch(`${server.origin}/__test/log`, { headers: { "x-sorvel-token": server.token } });
  return response.json();
}

describe("update view", () => {
  let releases;
  let server;
  let page;
  let target;

  before(async () => {
    releases = await startUpdateServer();
    target = path.join(tempDir("sorvel-install-"), "sorvel");
    fs.writeFileSync(target, "old program");
    server = await startPageServer([
      "--update-endpoint", releases.endpoint, "--update-pubkey", releases.pubkey, "--update-target", target,
    ]);
    page = await openApp(server);
    await menu(server, page, "update", "/update");
  });

  after(async () => {
    await page?.close();
    await server?.stop();
    await releases?.stop();
  });

  const statusLine = () => page.textContent(".update-line--status").catch(() => "");
  const errorLine = () => page.textContent(".update-line--error").catch(() => "");
  const updateButton = () => page.$("button.page-button:text-is('Update')");

  async function check() {
    await page.click("button:text-is('Check for Updates')");
    await page.waitForSelector("button:text-is('Check for Updates'):enabled");
  }

  test("is reached by Help → Check for Updates and says when the program is up to date", async () => {
    releases.state.variant = "current";
    await check();
    assert.equal(await statusLine(), "Sorvel is up to date.");
    assert.equal(await updateButton(), null);
  });

  test("refuses a tampered package with the error line, installs nothing and keeps the update", async () => {
    releases.state.variant = "tampered";
    await check();
    assert.equal(await statusLine(), "Update found: 1.0.2");
    await page.click("button:text-is('Update')");
    await page.waitForSelector(".update-line--error");
    assert.match(await errorLine(), /^Failed to check for updates\. Please try again later\. \S.*/);
    assert.equal(await statusLine(), "");
    assert.equal(fs.readFileSync(target, "utf8"), "old program");
    assert.notEqual(await updateButton(), null);
    await screenshot(page, "update-tampered");
  });

  test("finds 1.0.2, downloads it with progress, installs it and restarts", async () => {
    releases.state.variant = "good";
    await check();
    assert.equal(await statusLine(), "Update found: 1.0.2");
    await page.evaluate(() => {
      window.__statusLines = [];
      new MutationObserver(() => {
        const line = document.querySelector(".update-line--status")?.textContent;
        if (line && window.__statusLines.at(-1) !== line) window.__statusLines.push(line);
      }).observe(document.querySelector(".update-card"), { subtree: true, childList: true, characterData: true });
    });
    await page.click("button:text-is('Update')");
    await page.waitForFunction(() => window.__statusLines.includes("Update installed. Restarting..."), null, {
      timeout: 30000,
    });
    const lines = await page.evaluate(() => window.__statusLines);
    const percents = lines.filter((line) => /^Downloading update\.\.\. \d+%$/.test(line)).map((line) => parseInt(line.slice(21)));
    // The page may draw several events at once, so not every percent is seen.
    assert.ok(percents.length >= 3, lines.join(" | "));
    assert.deepEqual([...percents].sort((a, b) => a - b), percents);
    assert.ok(percents.every((percent) => percent > 0 && percent <= 100), lines.join(" | "));
    assert.equal(lines.at(-1), "Update installed. Restarting...");
    assert.ok(fs.readFileSync(target).equals(releases.packageBytes));
    await page.waitForFunction(() => !document.querySelector("button.page-button:disabled"));
    assert.equal(await updateButton(), null);
    const log = await platformLog(server);
    assert.deepEqual(log.filter((entry) => entry.cmd === "plugin:process|restart").length, 1);
  });
});

describe("pages reached from the menu", () => {
  let server;
  let page;

  before(async () => {
    server = await startPageServer();
    page = await openApp(server);
  });

  after(async () => {
    await page?.close();
    await server?.stop();
  });

  test("a default build's update check says that this build does not update itself", async () => {
    await menu(server, page, "update", "/update");
    await page.click("button:text-is('Check for Updates')");
    await page.waitForSelector(".update-line--error");
    assert.equal(await page.textContent(".update-line--error"), kNotConfigured);
    assert.equal(await page.$(".update-line--status"), null);
  });

  test("the update view's language menu re-labels it, and its close button leads back", async () => {
    await page.click(".language-menu__button");
    await page.click("button:text-is('한국어')");
    assert.equal(await page.textContent(".update-card__title"), "업데이트");
    assert.equal(await page.$(".language-menu__list"), null);
    await page.click(".language-menu__button");
    await page.click("button:text-is('English')");
    const native = { en: "English", ko: "한국어", ja: "日本語" };
    await screenshotsInEveryLanguage(page, "update", async (language) => {
      await page.click(".language-menu__button");
      await page.click(`button:text-is('${native[language]}')`);
      await page.click("button.page-button");
      await page.waitForSelector(".update-line--error");
    });
    await page.click(".language-menu__button");
    await page.click("button:text-is('English')");
    await page.click(".page-close");
    await page.waitForSelector(".main-screen");
  });

  test("the manual's contents jump to their sections, 12 px below the top", async () => {
    await menu(server, page, "manual", "/manual");
    for (const [link, anchor] of [["3.1 Filter guide", "filters-guide"], ["2.2 Main Window", "main-window"], ["4. Troubleshooting", "troubleshooting"]]) {
      await page.click(`.manual-toc__link:text-is('${link}')`);
      await page.waitForFunction((id) => Math.abs(document.getElementById(id).getBoundingClientRect().top - 12) < 1, anchor);
      await screenshot(page, `manual-at-${anchor}`);
    }
    assert.equal(await page.evaluate(() => window.location.pathname), "/manual");
    for (const [width, columns] of [[700, 1], [800, 2]]) {
      await page.setViewportSize({ width, height: 660 });
      const tracks = await page.$eval(".manual-grid", (grid) => getComputedStyle(grid).gridTemplateColumns.split(" ").length);
      assert.equal(tracks, columns, `${width}px`);
    }
    await page.setViewportSize({ width: 1400, height: 660 });
    const support = await page.$("button:text-is('Contact Support')");
    assert.equal(await support.isDisabled(), true);
    assert.match(await page.getAttribute(".manual-support-wrap", "title"), /No support address/);
  });

  test("after closing and reopening the manual one open-manual listener scrolls it to the top", async () => {
    await page.click(".page-close");
    await page.waitForSelector(".main-screen");
    await menu(server, page, "manual", "/manual");
    await page.evaluate(() => {
      window.__scrolls = 0;
      const scrollTo = window.scrollTo.bind(window);
      window.scrollTo = (...args) => {
        window.__scrolls += 1;
        scrollTo(...args);
      };
      window.scrollBy(0, 1500);
    });
    await testEndpoint(server, "menu", { id: "manual" });
    await page.waitForFunction(() => window.scrollY === 0 && window.__scrolls >= 1);
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(await page.evaluate(() => window.__scrolls), 1);
    assert.equal(await page.evaluate(() => window.location.pathname), "/manual");
  });

  test("with Korean stored, the manual's headings and filter names are Korean, the menu names English", async () => {
    await storeLanguage(page, "ko");
    await page.click(".page-close");
    await page.waitForSelector(".main-screen");
    await menu(server, page, "manual", "/manual");
    await page.waitForFunction(() => document.querySelector(".manual-band__title")?.textContent === "사용자 매뉴얼");
    const headings = await page.$$eval(".manual-section__title", (nodes) => nodes.map((node) => node.textContent));
    assert.deepEqual(headings, ["1. 시작하기", "2. 사용자 인터페이스", "3. 기능", "4. 문제 해결", "5. 자주 묻는 질문", "6. 개인정보 보호"]);
    const strong = await page.$$eval(".manual-list strong", (nodes) => nodes.map((node) => node.textContent));
    // The window's menus are English in every language; the filters are named as the Korean
    // operator choice shows them.
    for (const name of ["Window:", "Help:", "= 같음", "!= 같지 않음", "중복 삭제, 첫 번째 유지", "비어 있지 않은 셀 삭제"]) {
      assert.ok(strong.includes(name), name);
    }
    assert.ok((await page.$$eval(".manual-code__label", (nodes) => nodes.map((node) => node.textContent))).includes("Example:"));
    assert.equal(await page.textContent(".manual-guide__title"), "3.1 필터 안내");
    await storeLanguage(page, "en");
  });

  test("the manual in every language and theme", async () => {
    await screenshotsInEveryLanguage(page, "manual", (language) =>
      reopenIn(page, language, async () => {
        await page.click(".page-close");
        await page.waitForSelector(".main-screen");
        await menu(server, page, "manual", "/manual");
        const title = { en: "User Manual", ko: "사용자 매뉴얼", ja: "ユーザーマニュアル" }[language];
        await page.waitForFunction((want) => document.querySelector(".manual-band__title")?.textContent === want, title);
      }),
    );
  });

  test("the notices page lists the components and shows a licence in full", async () => {
    await page.click(".page-close");
    await page.waitForSelector(".main-screen");
    await setTheme(page, "dark");
    await menu(server, page, "legal", "/legal");
    await page.waitForSelector(".legal-empty");
    assert.equal(await page.textContent(".legal-empty__title"), "Select a License");
    const names = await page.$$eval(".legal-entry__name", (nodes) => nodes.map((node) => node.textContent));
    for (const name of ["WebKitGTK", "GTK", "ICU", "RE2", "libcurl", "react", "zustand", "@fontsource-variable/noto-sans"]) {
      assert.ok(names.includes(name), name);
    }
    // Light colours in the dark theme.
    assert.equal(await page.$eval(".legal-content", (node) => getComputedStyle(node).backgroundColor), "rgb(255, 255, 255)");

    await page.click(".legal-entry:has(.legal-entry__name:text-is('zlib'))");
    const zlib = await page.textContent(".legal-text__body");
    assert.equal(zlib, fs.readFileSync("/usr/share/doc/zlib1g/copyright", "utf8").trimEnd() + "\n");
    assert.equal(await page.textContent(".legal-details__license"), "Zlib");

    await page.click(".legal-entry:has(.legal-entry__name:text-is('libsoup'))");
    const soup = await page.textContent(".legal-text__body");
    assert.ok(soup.startsWith(fs.readFileSync("/usr/share/doc/libsoup-3.0-0/copyright", "utf8").trimEnd()));
    assert.ok(soup.includes("--- /usr/share/common-licenses/LGPL-2.1 ---"));
    assert.ok(soup.trimEnd().endsWith(fs.readFileSync("/usr/share/common-licenses/MPL-2.0", "utf8").trimEnd()));
    await screenshot(page, "legal-libsoup");

    // At 1000px the list stands above the content.
    await page.setViewportSize({ width: 1000, height: 660 });
    const [side, content] = await page.$$eval(".legal-side, .legal-content", (nodes) =>
      nodes.map((node) => node.getBoundingClientRect()),
    );
    assert.ok(side.bottom <= content.top, `${side.bottom} > ${content.top}`);
    await page.setViewportSize({ width: 1400, height: 660 });

    await page.evaluate(() => window.scrollBy(0, 2000));
    await testEndpoint(server, "menu", { id: "legal" });
    await page.waitForFunction(() => window.scrollY === 0);
    assert.equal(await page.evaluate(() => window.location.pathname), "/legal");
    await setTheme(page, "light");
  });

  test("the notices page in every language", async () => {
    await screenshotsInEveryLanguage(page, "legal", (language) =>
      reopenIn(page, language, async () => {
        await page.click(".legal-close");
        await page.waitForSelector(".main-screen");
        await menu(server, page, "legal", "/legal");
        const title = { en: "Legal & Licenses", ko: "법적 고지 및 라이선스", ja: "法的情報とライセンス" }[language];
        await page.waitForFunction((want) => document.querySelector(".legal-band__title")?.textContent === want, title);
        await page.click(".legal-entry:has(.legal-entry__name:text-is('GTK'))");
      }),
    );
  });
});
