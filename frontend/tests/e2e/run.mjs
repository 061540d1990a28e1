// Drives the built page in the machine's Chromium: preview mode from a loopback server, and the
// development host when SKERRY_DEVHOST names it.
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { recordAnswers } from "./answers.mjs";
import { chromePath, serveDist } from "./serve.mjs";
import { firstRunRoad } from "./firstRun.mjs";
import { newPlayerRoad } from "./newPlayer.mjs";
import { launchBarRoad } from "./launchBar.mjs";
import { launchControlRoad, pauseOnFinalizingRoad, pauseWhileUnpackingRoad } from "./launchControl.mjs";
import { previewLoaderChoice } from "./loaderChoice.mjs";
import { devhostProfiles, previewProfiles } from "./profilesSuite.mjs";
import { writeEndpoints } from "./endpoints.mjs";

// The devhost gets every outside role at a closed loopback port (nothing may leave the machine) and a
// session bus that is not there: no check here needs a keyring, and an autolaunched bus can sit on an
// unanswerable keyring prompt and outlive the run.
const noSessionBus = (home) => `unix:path=${join(home, "no-session-bus")}`;

function startDevhost(program, home) {
  const data = join(home, "data");
  mkdirSync(data, { recursive: true });
  const endpoints = writeEndpoints(join(home, "endpoints.json"));
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: data, XDG_CONFIG_HOME: join(home, "config"), XDG_CACHE_HOME: join(home, "cache"),
    SKERRYCLIENT_ENDPOINTS: endpoints, DBUS_SESSION_BUS_ADDRESS: noSessionBus(home) };
  const child = spawn(program, ["--port", "0"], { stdio: ["ignore", "pipe", "inherit"], env });
  return new Promise((ok, fail) => {
    let buffer = "";
    child.stdout.on("data", (chunk) => {
      buffer += chunk;
      const line = buffer.split("\n")[0];
      if (buffer.includes("\n")) {
        const match = /^devhost (http:\/\/127\.0\.0\.1:\d+\/\S*)/.exec(line);
        match ? ok({ child, url: match[1], data }) : fail(new Error(`unexpected devhost line: ${line}`));
      }
    });
    child.on("exit", (code) => fail(new Error(`devhost exited with ${code}`)));
  });
}

const results = { passed: 0, failed: 0 };

// SKERRY_E2E_FILTER runs only the checks whose name holds the text (while working on one screen).
async function check(name, body) {
  if (process.env.SKERRY_E2E_FILTER && !name.includes(process.env.SKERRY_E2E_FILTER)) return;
  try {
    await body();
    results.passed += 1;
    console.log(`ok   ${name}`);
  } catch (error) {
    results.failed += 1;
    console.log(`FAIL ${name}\n     ${String(error?.stack ?? error).split("\n").slice(0, 4).join("\n     ")}`);
  }
}

// Each page gets its own browser context, so no test sees another's stored settings or accounts.
// Devhost pages record every command the page sends and the back-end's answer to it.
async function openPage(browser, url, { observe, init, context: shared } = {}) {
  const context = shared ?? (await browser.newContext({ viewport: { width: 1280, height: 800 } }));
  const page = await context.newPage();
  const recorded = recordAnswers(page);
  page.invokes = recorded.invokes;
  page.answer = recorded.answer;
  if (!shared) page.on("close", () => context.close().catch(() => undefined));
  if (observe) await page.addInitScript(() => { window.__SKERRY_PREVIEW_CALLS__ = []; });
  // `init` is a script, or a list of scripts and [script, argument] pairs.
  for (const entry of Array.isArray(init) ? init : init ? [init] : []) {
    if (Array.isArray(entry)) await page.addInitScript(entry[0], entry[1]);
    else await page.addInitScript(entry);
  }
  await page.goto(url);
  return page;
}

const splashGone = (page) => page.waitForFunction(() => !document.getElementById("splash"), null, { timeout: 15_000 });
const splashSettled = (page) =>
  page.waitForFunction(() => {
    const splash = document.getElementById("splash");
    return !splash || splash.classList.contains("splash-error");
  }, null, { timeout: 15_000 });

// The start-up test owns the splash. Where the real back-end stops the start-up, the shell tests
// lift the splash to reach the page beneath it, which is drawn either way.
async function shellReady(page, { preview }) {
  if (preview) return splashGone(page);
  await splashSettled(page);
  await page.evaluate(() => document.getElementById("splash")?.classList.contains("splash-error") && document.getElementById("splash").remove());
}

// Recorded from before the page's own scripts run, so no early title is missed however fast the
// start-up goes; pass as openPage's init.
function recordSplashTitles() {
  window.__splashTitles = [];
  const note = () => {
    const el = document.getElementById("splash-title");
    if (el && window.__splashTitles.at(-1) !== el.textContent) window.__splashTitles.push(el.textContent);
  };
  new MutationObserver(note).observe(document, { subtree: true, childList: true, characterData: true });
}

const splashTitles = (page) => page.evaluate(() => window.__splashTitles);

const emit = (page, event, payload) =>
  page.evaluate(([e, p]) => window.dispatchEvent(new CustomEvent(`skerryclient:${e}`, { detail: p })), [event, payload]);

function expectInOrder(list, names) {
  let from = 0;
  for (const name of names) {
    const at = list.indexOf(name, from);
    if (at < 0) throw new Error(`expected ${names.join(" → ")} in ${list.join(", ")}`);
    from = at + 1;
  }
}

async function saveHomeScreenshot(page) {
  if (!process.env.SKERRY_ARTIFACTS) return;
  mkdirSync(process.env.SKERRY_ARTIFACTS, { recursive: true });
  await page.locator(".home-page").waitFor();
  await page.evaluate(() => Promise.all([...document.images].map((img) => img.decode().catch(() => undefined))));
  await page.waitForTimeout(400);
  await page.screenshot({ path: join(process.env.SKERRY_ARTIFACTS, "home.png") });
}

async function previewStartup(browser, url) {
  await check("preview: the splash walks through its steps and disappears", async () => {
    const page = await openPlayer(browser, url, { init: recordSplashTitles });
    await splashGone(page);
    const seen = await splashTitles(page);
    if (!seen.includes("Checking for Updates") || !seen.includes("Starting SkerryClient")) throw new Error(`titles: ${seen}`);
    if (seen.at(-1) !== "Ready") throw new Error(`did not end on Ready: ${seen}`);
    if (await page.locator("#splash").count()) throw new Error("splash still in the page");
    await saveHomeScreenshot(page);
    await page.close();
  });
}

// The page's fixed pictures: what refers to them relies on these sizes (skin textures are read by layout).
const FIXED_IMAGES = [
  ["/launcher-background.webp", 1536, 801],
  ["/partner-banner.webp", 1536, 1152],
  ["/discord-banner.webp", 1200, 400],
  ["/transparent-cape.png", 64, 32],
  ["/steve.png", 64, 64],
  ["/steve-head.png", 128, 128],
  ["/default-skin.png", 64, 64],
  ["/app-icon.png", 0, 0],
  ["/wordmark.png", 0, 0],
];

async function imagesCheck(label, browser, url, options) {
  await check(`${label}: the shell's pictures load and the fixed images have their sizes`, async () => {
    const page = await options.open(url);
    await shellReady(page, options);
    const broken = await page.evaluate(() => Promise.all([...document.images].map((img) => img.decode().then(() => "", () => img.src))));
    if (broken.some(Boolean)) throw new Error(`broken pictures: ${broken.filter(Boolean)}`);
    const sizes = await page.evaluate((list) => Promise.all(list.map(async ([src]) => {
      const img = new Image();
      img.src = src;
      return img.decode().then(() => [img.naturalWidth, img.naturalHeight], () => null);
    })), FIXED_IMAGES);
    FIXED_IMAGES.forEach(([src, width, height], i) => {
      if (!sizes[i]) throw new Error(`${src} does not load`);
      if (width && (sizes[i][0] !== width || sizes[i][1] !== height)) throw new Error(`${src} is ${sizes[i].join("×")}`);
    });
    await page.close();
  });
}

// On the page's own clock, from before its scripts run: every command it sends, and each time the
// start-up settles (the splash shows its error or goes). Playwright reports a request some time
// after the page sent it, on a busy machine after the start-up settled; the page's own times
// tell a poll sent before the start-up ended from one sent after. With `lateEvents`, the
// preparation's events are held until the start-up has settled, as when they come after its answer.
function recordStartup(lateEvents) {
  window.__startup = { sent: [], settled: [] };
  const send = window.fetch;
  window.fetch = function (input, ...rest) {
    const at = String(input).indexOf("/__invoke/");
    if (at >= 0) window.__startup.sent.push({ name: decodeURIComponent(String(input).slice(at + 10)), at: performance.now() });
    return send.call(this, input, ...rest);
  };
  const held = [];
  let last = "";
  let seen = false;
  const note = () => {
    const splash = document.getElementById("splash");
    seen ||= !!splash;
    if (!seen) return;
    const now = !splash ? "gone" : splash.classList.contains("splash-error") ? "error" : "";
    if (now === last) return;
    last = now;
    if (!now) return;
    window.__startup.settled.push({ at: performance.now(), as: now });
    for (const deliver of held.splice(0)) setTimeout(deliver, 0);
  };
  new MutationObserver(note).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ["class"] });
  if (!lateEvents) return;
  const Source = window.EventSource;
  window.EventSource = class extends Source {
    set onmessage(handler) {
      super.onmessage = (e) => {
        const late = last === "" && JSON.parse(e.data).event === "bootstrap-progress";
        late ? held.push(() => handler.call(this, e)) : handler.call(this, e);
      };
    }
  };
}

// Once the start-up has settled `times` times, no transfer poll is sent after the last: the page's
// clock runs on past several poll periods first, however slowly the machine runs it.
async function pollEndsWithStartup(page, times) {
  await page.waitForFunction((n) => window.__startup.settled.length >= n, times, { timeout: 60_000 });
  const settledAt = await page.evaluate(() => window.__startup.settled.at(-1).at);
  await page.waitForFunction((from) => performance.now() > from + 2_500, settledAt, { timeout: 60_000, polling: 100 });
  const late = await page.evaluate((from) => window.__startup.sent.filter((c) => c.name === "get_transfer_status" && c.at > from).length, settledAt);
  if (late) throw new Error(`transfer poll still running after start-up: ${late} poll(s) sent after it settled`);
}

async function devhostStartup(browser, url, devhost) {
  await check("devhost: start-up runs through the real commands and the transfer poll ends with it", async () => {
    const page = await openPage(browser, url, { init: [recordSplashTitles, [recordStartup, false]] });
    await splashSettled(page);
    const sent = await page.evaluate(() => window.__startup.sent.map((c) => c.name));
    expectInOrder(sent, ["get_settings", "check_launcher_update", "prepare_launcher_components"]);
    const settings = await page.answer("get_settings");
    if (!settings?.ok || !String(settings.result?.gameDirectory ?? "").startsWith(devhost.data)) {
      throw new Error(`settings not from the test's own data folder: ${JSON.stringify(settings)}`);
    }
    if (!sent.includes("get_transfer_status")) throw new Error("no transfer poll while starting up");
    // The answer's body is read after the events it sent may already have drawn the splash.
    const prepared = await page.answer("prepare_launcher_components");
    let settles = 1;
    if (prepared?.ok) {
      await splashGone(page);
      const seen = await splashTitles(page);
      if (seen.at(-1) !== "Ready") throw new Error(`did not end on Ready: ${seen}`);
    } else {
      // The back-end's own rejection is what the player reads, and Retry runs the start-up again.
      console.log(`     note: the back-end rejected prepare_launcher_components: ${prepared?.error}`);
      const status = await page.locator("#splash-status").innerText();
      if (status !== prepared?.error) throw new Error(`splash shows "${status}", back-end said "${prepared?.error}"`);
      if ((await page.locator("#splash-title").innerText()) !== "Setup Needs Attention") throw new Error("no setup error title");
      await pollEndsWithStartup(page, settles);
      const asked = () => page.evaluate(() => window.__startup.sent.filter((c) => c.name === "prepare_launcher_components").length);
      const before = await asked();
      await page.locator("#splash-retry").click();
      settles += 1;
      await page.waitForFunction((n) => window.__startup.settled.length >= n, settles, { timeout: 60_000 });
      if ((await asked()) !== before + 1) throw new Error("Retry did not start again");
    }
    await pollEndsWithStartup(page, settles);
    await page.close();
  });

  await check("devhost: a start-up whose preparation's events come after its answer still ends its transfer poll", async () => {
    const page = await openPage(browser, url, { init: [[recordStartup, true]] });
    await pollEndsWithStartup(page, 1);
    await page.close();
  });
}

// Page events stand in for the back-end only in preview; inside the shell a page script must not
// be able to fake a back-end event.
async function devhostEvents(browser, url) {
  await check("devhost: events come only through the shell's bridge, not from page events", async () => {
    const page = await openPage(browser, url);
    await shellReady(page, { preview: false });
    if (!(await page.evaluate(() => typeof window.__SKERRY_IPC__?.listen === "function"))) throw new Error("no shell bridge in the page");
    await emit(page, "game-process-exited", { message: "Minecraft ran out of memory", exitCode: 1 });
    await emit(page, "download-progress", { stage: "downloading", message: "Downloading Minecraft 1.21.4", percentage: 12 });
    await page.waitForTimeout(500);
    if (await page.getByRole("dialog").count()) throw new Error("a page event opened the crash dialog");
    if (await page.locator(".global-progress", { hasText: "Downloading Minecraft" }).count()) throw new Error("a page event moved the progress panel");
    await page.close();
  });
}

async function shellSuite(label, browser, url, options) {
  await imagesCheck(label, browser, url, options);
  // The devhost's token rides in the fragment before the screen ("#token=…&/accounts").
  const at = (route) => (url.includes("#") ? `${url}&${route.slice(1)}` : url + route);
  await check(`${label}: the five screens are reachable by the dock and by hash`, async () => {
    const page = await options.open(url);
    await shellReady(page, options);
    for (const [name, heading] of [["Profiles", "Custom Profiles"], ["Partners", "Partner Servers"], ["Accounts", "Accounts"], ["Settings", "Settings"]]) {
      await page.locator(".launcher-dock button", { hasText: name }).click();
      await page.locator(".page-header h1", { hasText: heading }).waitFor();
      if ((await page.locator(".dock-button.is-active").innerText()).trim() !== name) throw new Error(`${name} not active`);
      if (!(await page.evaluate(() => window.location.hash)).startsWith(`#/${name.toLowerCase()}`)) throw new Error(`${name} did not set the hash`);
    }
    await page.locator(".launcher-dock button", { hasText: "Home" }).click();
    await page.locator(".home-page").waitFor();
    await page.evaluate(() => { window.location.hash = "/partners"; });
    await page.locator(".page-header h1", { hasText: "Partner Servers" }).waitFor();
    await page.evaluate(() => { window.location.hash = "#unknown"; });
    await page.locator(".home-page").waitFor();
    await page.close();

    // A screen's address opens that screen straight away.
    const direct = await options.open(at("#/accounts"));
    await shellReady(direct, options);
    await direct.locator(".page-header h1", { hasText: "Accounts" }).waitFor();
    await direct.close();
  });

  await check(`${label}: the language menu switches texts and the choice is kept`, async () => {
    const page = await options.open(url);
    try {
      await shellReady(page, options);
      await page.locator(".language-button").click();
      await page.locator(".language-popover button", { hasText: "Deutsch" }).click();
      await page.locator(".launcher-dock button", { hasText: "Einstellungen" }).waitFor();
      if ((await page.getAttribute("html", "lang")) !== "de") throw new Error("document language not de");
      // The back-end stored the choice: a fresh page of the same launcher starts in German.
      const again = await openPage(browser, url, { context: page.context() });
      await shellReady(again, options);
      await again.locator(".launcher-dock button", { hasText: "Einstellungen" }).waitFor();
      await again.close();
      await page.locator(".language-button").click();
      await page.locator(".language-popover button", { hasText: "English" }).click();
      await page.locator(".launcher-dock button", { hasText: "Settings" }).waitFor();
    } finally {
      await page.close();
    }
  });
}

async function previewEvents(browser, url) {
  await check("preview: download progress moves the panel; pause, resume and cancel reach the back-end", async () => {
    const page = await openPlayer(browser, url, { observe: true });
    await splashGone(page);
    await emit(page, "download-progress", { stage: "downloading", message: "Downloading Minecraft 1.21.4", percentage: 12, downloaded: 1_048_576, total: 8_388_608 });
    await page.locator(".global-progress", { hasText: "Downloading Minecraft 1.21.4" }).waitFor();
    await page.locator(".progress-percentage", { hasText: "12%" }).waitFor();
    await page.waitForTimeout(100);
    await emit(page, "download-progress", { stage: "downloading", message: "Downloading Minecraft 1.21.4", percentage: 57, downloaded: 4_718_592, total: 8_388_608 });
    await page.locator(".progress-percentage", { hasText: "57%" }).waitFor();
    await page.getByRole("button", { name: "Pause download" }).click();
    await page.getByRole("button", { name: "Resume download" }).click();
    await page.getByRole("button", { name: "Pause download" }).waitFor();
    await page.getByRole("button", { name: "Cancel download" }).click();
    await page.locator(".global-progress").waitFor({ state: "detached" });
    const calls = await page.evaluate(() => window.__SKERRY_PREVIEW_CALLS__.filter((c) => /transfer/.test(c.name) && c.name !== "get_transfer_status"));
    const expected = [
      { name: "set_transfer_paused", args: { paused: true } },
      { name: "set_transfer_paused", args: { paused: false } },
      { name: "cancel_transfer", args: {} },
    ];
    if (JSON.stringify(calls) !== JSON.stringify(expected)) throw new Error(`calls: ${JSON.stringify(calls)}`);
    await page.close();
  });

  await check("preview: a crashed game opens the crash dialog", async () => {
    const page = await openPlayer(browser, url);
    await splashGone(page);
    await emit(page, "game-process-exited", { message: "Minecraft ran out of memory", exitCode: null });
    const dialog = page.getByRole("dialog");
    await dialog.locator("text=Minecraft stopped unexpectedly").waitFor();
    await dialog.locator("text=Minecraft ran out of memory").waitFor();
    await dialog.locator("text=Exit code: unknown").waitFor();
    await dialog.getByRole("button", { name: "Troubleshoot" }).click();
    await page.locator(".page-header h1", { hasText: "Settings" }).waitFor();
    if (await page.getByRole("dialog").count()) throw new Error("dialog still open");
    await page.close();
  });
}

// The page has no text field of its own yet on every screen, so the test brings its own.
const addFields = (page) =>
  page.evaluate(() => {
    const form = document.createElement("div");
    form.innerHTML = `<input id="echo-name" type="text"><input id="echo-secret" type="password"><button id="echo-elsewhere">x</button>`;
    document.body.appendChild(form);
  });

async function androidEcho(browser, url) {
  await check("android: typing into a field is echoed at the top, passwords as dots; leaving the field hides it", async () => {
    // A silent host: the page must take the Android path without any reply coming back.
    const page = await openPage(browser, url, { init: () => { window.SkerryClientAndroid = { postMessage() {} }; } });
    try {
      await page.locator(".app-shell.android-launcher").waitFor();
      const echo = page.locator("#android-input-echo");
      await echo.waitFor({ state: "attached" });
      if (await echo.isVisible()) throw new Error("echo shown before any field has the focus");
      const style = await echo.evaluate((el) => {
        const s = getComputedStyle(el);
        return [s.position, s.top, s.pointerEvents].join(" ");
      });
      if (style !== "fixed 6px none") throw new Error(`echo style: ${style}`);

      await addFields(page);
      await page.locator("#echo-name").focus();
      await page.keyboard.type("Alex_2009 builds");
      await echo.waitFor({ state: "visible" });
      if ((await echo.textContent()) !== "Alex_2009 builds") throw new Error(`echo shows "${await echo.textContent()}"`);

      await page.locator("#echo-secret").focus();
      await page.keyboard.type("hunter2");
      if ((await echo.textContent()) !== "•••••••") throw new Error(`password echo shows "${await echo.textContent()}"`);

      await page.locator("#echo-elsewhere").focus();
      await echo.waitFor({ state: "hidden" });
      if ((await echo.textContent()) !== "") throw new Error("hidden echo still holds text");

      await page.locator("#echo-name").focus();
      await page.locator("#echo-name").blur();
      await echo.waitFor({ state: "hidden" });
    } finally {
      await page.close();
    }
  });

  await check("preview: without the Android host there is no input echo", async () => {
    const page = await openPlayer(browser, url);
    await splashGone(page);
    await addFields(page);
    await page.locator("#echo-name").focus();
    await page.keyboard.type("Steve");
    if (await page.locator("#android-input-echo").count()) throw new Error("echo element outside Android");
    if (await page.locator(".android-launcher").count()) throw new Error("shell marked as Android");
    await page.close();
  });
}


const SEEDED_ACCOUNTS = {
  accounts: [
    { id: "offline-5b1c", type: "OFFLINE", profile: { username: "Alex_2009", uuid: "5b1c", skinUrl: "/default-skin.png" }, authState: "offline" },
    { id: "microsoft-9f2e", type: "MICROSOFT", profile: { username: "Notch", uuid: "9f2e" }, authState: "authenticated" },
  ],
  activeAccountId: "microsoft-9f2e",
};

function seedPreview(values) {
  return [
    (entries) => {
      for (const [key, value] of entries) if (localStorage.getItem(key) === null) localStorage.setItem(key, value);
    },
    Object.entries(values).map(([key, value]) => [key, JSON.stringify(value)]),
  ];
}

async function openSeeded(browser, url, values, options = {}) {
  const context = await browser.newContext({ viewport: options.viewport ?? { width: 1280, height: 800 } });
  const [init, arg] = seedPreview(values);
  await context.addInitScript(init, arg);
  const page = await openPage(browser, url, { context, observe: options.observe, init: options.init });
  page.on("close", () => context.close().catch(() => undefined));
  return page;
}

// A returning player's launcher: an account and a selected profile, so no first-run setup covers the page.
const openPlayer = (browser, url, options) => openSeeded(browser, url, PLAYER_SEED, options);

const activeElementInfo = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    return { inDialog: !!el?.closest("[role=dialog]"), className: el?.className ?? "", tag: el?.tagName ?? "" };
  });

async function previewShellDetails(browser, url) {
  await check("preview: the active account's name shows in the chip, the picker and the avatar", async () => {
    const page = await openSeeded(browser, url, { "skerryclient-preview-accounts": SEEDED_ACCOUNTS, "skerryclient-preview-profiles": [FRESH_PROFILE] });
    await splashGone(page);
    await page.locator(".account-chip .account-name", { hasText: "Notch" }).waitFor();
    // The avatar is the player's head, cut from the skin (or the default head).
    await page.locator(".account-chip :is(.minecraft-head, .account-head-fallback)").first().waitFor();
    await page.locator(".account-chip").click();
    const dialog = page.getByRole("dialog", { name: "Switch account" });
    await dialog.waitFor();
    const rows = await dialog.locator(".selection-card").allInnerTexts();
    if (!rows.some((r) => r.includes("Alex_2009")) || !rows.some((r) => r.includes("Notch"))) throw new Error(`picker rows: ${JSON.stringify(rows)}`);
    const active = await dialog.locator(".selection-card.is-selected").innerText();
    if (!active.includes("Notch") || !active.includes("ACTIVE")) throw new Error(`active row: ${active}`);
    await page.close();
  });

  await check("preview: the shell keeps its top at 0 after the language menu sequence, and cannot be scrolled", async () => {
    const page = await openPlayer(browser, url);
    await splashGone(page);
    await page.locator(".language-button").click();
    await page.locator(".language-popover").waitFor();
    await page.mouse.click(640, 400); // the menu's backdrop: anywhere outside it
    await page.locator(".language-popover").waitFor({ state: "detached" });
    await page.locator(".language-button").click();
    await page.locator(".language-popover button", { hasText: "Deutsch" }).click();
    await page.locator(".launcher-dock button", { hasText: "Einstellungen" }).waitFor();
    const geometry = await page.evaluate(() => {
      const shell = document.querySelector(".app-shell");
      shell.scrollTop = 40;
      const box = shell.getBoundingClientRect();
      return { top: box.top, height: box.height, shellScroll: shell.scrollTop, rootScroll: document.scrollingElement.scrollTop,
        headerTop: document.querySelector(".launcher-header").getBoundingClientRect().top };
    });
    if (geometry.top !== 0 || geometry.height !== 800 || geometry.shellScroll !== 0 || geometry.rootScroll !== 0 || geometry.headerTop !== 0) {
      throw new Error(`shell geometry: ${JSON.stringify(geometry)}`);
    }
    await page.close();
  });

  await check("preview: Escape closes the language menu and a dialog; focus goes into the dialog, stays there and comes back", async () => {
    const page = await openSeeded(browser, url, { "skerryclient-preview-accounts": SEEDED_ACCOUNTS, "skerryclient-preview-profiles": [FRESH_PROFILE] });
    await splashGone(page);
    await page.locator(".language-button").click();
    await page.locator(".language-popover").waitFor();
    await page.keyboard.press("Escape");
    await page.locator(".language-popover").waitFor({ state: "detached" });
    if (!(await activeElementInfo(page)).className.includes("language-button")) throw new Error("focus did not return to the language button");

    await page.locator(".account-chip").focus();
    await page.keyboard.press("Enter");
    await page.getByRole("dialog").waitFor();
    if (!(await activeElementInfo(page)).inDialog) throw new Error("focus did not move into the dialog");
    for (let i = 0; i < 8; i += 1) {
      await page.keyboard.press(i % 3 === 2 ? "Shift+Tab" : "Tab");
      if (!(await activeElementInfo(page)).inDialog) throw new Error(`focus left the dialog after ${i + 1} presses`);
    }
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });
    if (!(await activeElementInfo(page)).className.includes("account-chip")) throw new Error("focus did not return to the account chip");
    if (await page.evaluate(() => document.documentElement.classList.contains("skerryclient-modal-open"))) throw new Error("modal mark left on the root");
    await page.close();
  });

  await check("preview: the theme's typeface is loaded from the page itself", async () => {
    const page = await openPage(browser, url);
    const outside = [];
    page.on("request", (request) => {
      if (!request.url().startsWith(url) && !request.url().startsWith("data:")) outside.push(request.url());
    });
    await splashGone(page);
    const faces = await page.evaluate(async () => {
      await document.fonts.ready;
      await Promise.all([400, 700, 800].map((w) => document.fonts.load(`${w} 16px Inter`)));
      return [...document.fonts].filter((f) => f.family.replaceAll('"', "") === "Inter" && f.status === "loaded").map((f) => f.weight);
    });
    if (!faces.includes("400") || !faces.includes("700")) throw new Error(`loaded Inter faces: ${faces}`);
    const fontFiles = await page.evaluate(() => performance.getEntriesByType("resource").map((e) => e.name).filter((n) => /\.woff2?$/.test(n)));
    if (!fontFiles.length || fontFiles.some((f) => !f.startsWith(url))) throw new Error(`font files: ${fontFiles}`);
    const family = await page.evaluate(() => getComputedStyle(document.querySelector(".dock-button")).fontFamily);
    if (!family.startsWith("Inter")) throw new Error(`dock font: ${family}`);
    if (outside.length) throw new Error(`requests outside the page: ${outside}`);
    await page.close();
  });
}


const FRESH_PROFILE = { id: "fresh-1", name: "Survival Plus", version: "1.21.4", modLoader: "fabric", modPreset: "performance", memory: 4096, memoryAuto: false, javaPath: "auto" };
const PARTNERS = Array.from({ length: 7 }, (_, i) => ({
  id: `partner-${i + 1}`, name: ["Skyreach", "Hollowmere", "Ember Isles", "Northwind", "Cobalt Reef", "Lumen", "Quarry"][i],
  serverIp: `play${i + 1}.example.net`, ...(i === 2 ? {} : { serverPort: 25565 + i }), online: i === 3 ? false : i === 4 ? null : true,
  playersOnline: 100 + i, playersMax: 500, motd: i === 4 ? "" : "A friendly survival world.", featured: i === 0,
}));
const PLAYER_SEED = {
  "skerryclient-preview-accounts": { accounts: [{ id: "offline-5b1c", type: "OFFLINE", profile: { username: "Alex_2009" } }], activeAccountId: "offline-5b1c" },
  "skerryclient-preview-profiles": [FRESH_PROFILE],
  "skerryclient-preview-selected-profile": "fresh-1",
  "skerryclient-control-plane-v2:": { partners: PARTNERS, discordUrl: "", fetchedAt: 1 },
};

async function saveArtifact(page, name) {
  if (!process.env.SKERRY_ARTIFACTS) return;
  mkdirSync(process.env.SKERRY_ARTIFACTS, { recursive: true });
  await page.screenshot({ path: join(process.env.SKERRY_ARTIFACTS, name) });
}

// Every progress line the panel shows, from before the page's scripts run.
function recordProgressPanel() {
  window.__panelLines = [];
  const note = () => {
    const panel = document.querySelector(".global-progress");
    if (!panel) return;
    const line = `${panel.querySelector(".progress-copy strong")?.textContent} | ${panel.querySelector(".progress-copy span")?.textContent?.split(" · ")[0]}`;
    if (window.__panelLines.at(-1) !== line) window.__panelLines.push(line);
  };
  new MutationObserver(note).observe(document, { subtree: true, childList: true, characterData: true });
}

const previewCalls = (page, name) => page.evaluate((n) => window.__SKERRY_PREVIEW_CALLS__.filter((c) => c.name === n), name);

async function previewScreens(browser, url) {
  await check("preview: Play on a fresh profile walks every stage in order to a running game", async () => {
    const page = await openSeeded(browser, url, PLAYER_SEED, { observe: true });
    await page.addInitScript(recordProgressPanel);
    await page.reload();
    await splashGone(page);
    const button = page.locator(".main-play-button");
    await button.locator("text=Download & play").waitFor();
    await button.click();
    await page.locator(".launch-rocket-overlay").waitFor({ state: "attached" });
    await page.locator(".game-runtime-timer").waitFor({ timeout: 20_000 });
    await page.locator(".toast", { hasText: "Minecraft launched" }).waitFor();
    const lines = await page.evaluate(() => window.__panelLines.map((l) => l.split(" | ")[0]));
    expectInOrder(lines, ["Preparing Survival Plus", "Adding Java 21 to Eclipse Temurin Bundle", "Preparing Minecraft 1.21.4",
      "Installing Fabric loader", "Installing optimization pack", "Finalizing SkerryClient profile"]);
    const launched = await previewCalls(page, "launch_game");
    if (launched.length !== 1 || launched[0].args.modLoader !== "fabric" || launched[0].args.multiplayerServers.length !== 5) {
      throw new Error(`launch_game: ${JSON.stringify(launched)}`);
    }
    if (await page.locator(".global-progress").count()) throw new Error("progress bar still shown once the game runs");
    await saveArtifact(page, "launch-running.png");
    // The running game is stopped from the same button.
    await button.click();
    await page.locator(".toast", { hasText: "Minecraft stopped" }).waitFor();
    await button.locator("text=Play Minecraft").waitFor();
    await page.close();
  });

  await check("preview: a failing stage shows its error, and the page stays usable", async () => {
    const page = await openSeeded(browser, url, PLAYER_SEED, { observe: true });
    await page.evaluate(() => { window.__SKERRY_PREVIEW_FAULTS__ = { download_version: "HTTP status 503 for https://piston-meta.example/1.21.4.json" }; });
    await splashGone(page);
    await page.locator(".main-play-button").click();
    await page.locator(".toast.toast-error", { hasText: "HTTP status 503" }).waitFor({ timeout: 15_000 });
    await page.locator(".global-progress", { hasText: "HTTP status 503" }).waitFor();
    if ((await page.locator(".global-progress .progress-copy span").innerText()).split(" · ")[0] !== "failed") throw new Error("panel not marked failed");
    if (await previewCalls(page, "launch_game").then((c) => c.length)) throw new Error("the game was started after a failed step");
    await page.getByRole("button", { name: "Dismiss failed task" }).click();
    await page.locator(".global-progress").waitFor({ state: "detached" });
    await page.evaluate(() => { delete window.__SKERRY_PREVIEW_FAULTS__; });
    await page.locator(".main-play-button:not([disabled])", { hasText: "Download & play" }).click();
    await page.locator(".game-runtime-timer").waitFor({ timeout: 20_000 });
    await page.close();
  });

  await check("preview: cancelling a launch ends it as cancelled and clears the bar", async () => {
    const page = await openSeeded(browser, url, PLAYER_SEED, { observe: true });
    await splashGone(page);
    await page.locator(".main-play-button").click();
    await page.locator(".global-progress", { hasText: "Minecraft 1.21.4" }).waitFor({ timeout: 15_000 });
    await page.getByRole("button", { name: "Cancel download" }).click();
    await page.locator(".toast", { hasText: "Download cancelled" }).waitFor();
    await page.locator(".global-progress").waitFor({ state: "detached" });
    if (await previewCalls(page, "launch_game").then((c) => c.length)) throw new Error("the game was started after a cancel");
    await page.locator(".main-play-button:not([disabled])").waitFor();
    await page.close();
  });

  await check("preview: the console streams the running game's log", async () => {
    const page = await openSeeded(browser, url, { ...PLAYER_SEED, "skerryclient-preview-settings": { autoOpenConsole: true } });
    await splashGone(page);
    await page.locator(".main-play-button").click();
    const dialog = page.getByRole("dialog", { name: "Minecraft Console" });
    await dialog.waitFor({ timeout: 20_000 });
    await dialog.locator(".console-live").waitFor();
    await dialog.locator(".console-output", { hasText: "Setting user: Player" }).waitFor();
    await dialog.locator(".console-output", { hasText: "Sound engine started" }).waitFor({ timeout: 8_000 });
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await page.close();
  });

  await check("preview: Settings save on change and read back after a reload; the game data directory moves", async () => {
    const page = await openSeeded(browser, url, PLAYER_SEED, { observe: true });
    await splashGone(page);
    await page.locator(".launcher-dock button", { hasText: "Settings" }).click();
    const toggle = page.locator(".toggle-row", { hasText: "Open console on launch" });
    await toggle.click();
    await page.locator(".settings-autosave-state.is-saved").waitFor();
    await page.locator(".settings-tab", { hasText: "Game & Performance" }).click();
    await page.locator(".selection-card", { hasText: "Compatibility" }).click();
    await page.locator(".settings-policy h2", { hasText: "Compatibility selected" }).waitFor();
    await page.locator(".selection-card", { hasText: "OpenJDK 21" }).waitFor();
    await page.getByRole("button", { name: "Test selected" }).click();
    await page.locator(".toast", { hasText: "Java runtime validated: 25.0.1" }).waitFor();
    await page.waitForTimeout(700);
    const saves = await previewCalls(page, "save_settings");
    if (saves.length !== 2) throw new Error(`expected one save per change, got ${saves.length}`);
    await page.reload();
    await splashGone(page);
    await page.locator(".toggle-row[aria-pressed=true]", { hasText: "Open console on launch" }).waitFor();
    await page.locator(".settings-tab", { hasText: "Game & Performance" }).click();
    await page.locator(".selection-card.is-selected", { hasText: "Compatibility" }).waitFor();

    await page.locator(".settings-tab", { hasText: "Storage" }).click();
    await page.locator(".settings-storage-summary strong", { hasText: "3.0 GB" }).waitFor();
    const row = page.locator(".settings-directory", { hasText: "Game Data Directory" });
    await row.getByRole("button", { name: "Change" }).click();
    await page.locator(".toast", { hasText: "Game data directory migrated safely" }).waitFor();
    await row.locator(".mono", { hasText: "/preview/Volumes/Games/SkerryClient" }).waitFor();
    const moved = await previewCalls(page, "change_game_directory");
    if (moved.length !== 1 || moved[0].args.newPath !== "/preview/Volumes/Games/SkerryClient") throw new Error(`move: ${JSON.stringify(moved)}`);
    await page.waitForFunction(() => window.__SKERRY_PREVIEW_CALLS__.some((c) => c.name === "save_settings" && c.args.settings.gameDirectory === "/preview/Volumes/Games/SkerryClient"));
    await page.locator(".settings-tab", { hasText: "General" }).click();
    await page.evaluate(() => document.fonts.ready);
    await saveArtifact(page, "settings.png");
    await page.close();
  });

  await check("preview: slider moves save once 450 ms after the last; letting go saves at once", async () => {
    const page = await openSeeded(browser, url, PLAYER_SEED, { observe: true });
    await splashGone(page);
    await page.evaluate(() => { window.location.hash = "/settings"; });
    await page.locator(".settings-tab", { hasText: "Game & Performance" }).click();
    const slider = page.locator('input[aria-label="Default memory allocation"]');
    const move = (value) => slider.evaluate((el, v) => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, String(v));
      el.dispatchEvent(new Event("input", { bubbles: true }));
    }, value);
    const saves = async () => (await previewCalls(page, "save_settings")).map((c) => c.args.settings.defaultMemory);
    await move(4096);
    await page.waitForTimeout(200);
    await move(4608);
    await page.waitForTimeout(300);
    if ((await saves()).length) throw new Error("saved while the slider was still moving");
    await page.waitForTimeout(300);
    if (JSON.stringify(await saves()) !== "[4608]") throw new Error(`saves: ${await saves()}`);
    await page.locator(".settings-slider-head", { hasText: "4.5 GB" }).waitFor();
    await move(5120);
    await slider.dispatchEvent("pointerup");
    await page.waitForTimeout(100);
    if (JSON.stringify(await saves()) !== "[4608,5120]") throw new Error(`saves after release: ${await saves()}`);
    await page.close();
  });

  await check("preview: the Partners grid ranks its tiles and a tile joins its server", async () => {
    const page = await openSeeded(browser, url, PLAYER_SEED, { observe: true });
    await splashGone(page);
    await page.evaluate(() => { window.location.hash = "/partners"; });
    await page.locator(".partner-tile").first().waitFor();
    const ranks = await page.locator(".partner-tile").evaluateAll((tiles) => tiles.map((t) => [...t.classList].find((c) => c.startsWith("partner-rank-"))));
    if (JSON.stringify(ranks) !== JSON.stringify(["partner-rank-1", "partner-rank-2", "partner-rank-3", "partner-rank-4", "partner-rank-5", "partner-rank-6", "partner-rank-6"])) {
      throw new Error(`ranks: ${ranks}`);
    }
    const northwind = page.locator(".partner-tile", { hasText: "Northwind" });
    if (!(await northwind.innerText()).includes("Unavailable") || !(await northwind.innerText()).includes("—")) throw new Error("offline partner not shown as unavailable");
    await page.locator(".partner-tile", { hasText: "Cobalt Reef" }).locator("text=Loading server MOTD…").waitFor();
    const ember = page.locator(".partner-tile", { hasText: "Ember Isles" });
    await ember.dblclick();
    await page.locator(".toast", { hasText: "Joining Ember Isles" }).waitFor({ timeout: 20_000 });
    const launched = await previewCalls(page, "launch_game");
    if (launched.length !== 1 || launched[0].args.serverAddress !== "play3.example.net" || launched[0].args.serverPort !== null) {
      throw new Error(`launch_game: ${JSON.stringify(launched.map((c) => c.args))}`);
    }
    await page.close();
  });

  await check("preview: Home shows the selected profile, its facts and the first five partners", async () => {
    const page = await openSeeded(browser, url, PLAYER_SEED);
    await splashGone(page);
    await page.locator(".stage-profile-name", { hasText: "Survival Plus" }).waitFor();
    const chips = await page.locator(".stage-chip").allInnerTexts();
    if (JSON.stringify(chips.map((c) => c.trim())) !== JSON.stringify(["1.21.4", "Fabric", "Java 21+", "4.0 GB"])) throw new Error(`chips: ${chips}`);
    const rows = await page.locator(".partner-server-row").count();
    if (rows !== 5) throw new Error(`${rows} partner rows`);
    if (!(await page.locator(".partner-server-row").first().getAttribute("class")).includes("is-featured")) throw new Error("first partner not featured");
    if (!(await page.locator(".partner-server-row", { hasText: "Northwind" }).innerText()).includes("Offline")) throw new Error("offline partner count");
    await page.locator(".stage-shortcut", { hasText: "Profile" }).click();
    await page.locator(".stage-profile-popover .stage-popover-item.is-selected", { hasText: "Survival Plus" }).waitFor();
    await page.mouse.click(5, 300);
    await page.locator(".stage-profile-popover").waitFor({ state: "detached" });
    await page.close();
  });

  await check("preview: Home's character is the 3-D figure and Customize skin opens the skin manager", async () => {
    const page = await openSeeded(browser, url, PLAYER_SEED);
    await splashGone(page);
    const viewer = page.locator(".avatar-viewport .skin-viewer canvas");
    await viewer.waitFor();
    const box = await viewer.boundingBox();
    if (!box || box.width < 60 || box.height < 60) throw new Error(`viewer canvas ${JSON.stringify(box)}`);
    await page.locator(".avatar-customize").click();
    const modal = page.locator(".skin-selector-modal");
    await modal.waitFor();
    // The Home figure gives way while the manager shows its own viewer.
    if (await page.locator(".avatar-viewport .skin-viewer").count()) throw new Error("the Home viewer stays while the manager is open");
    await modal.locator(".modal-close").first().click();
    await modal.waitFor({ state: "detached" });
    await viewer.waitFor();
    await page.close();

    const noGl = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const [init, arg] = seedPreview(PLAYER_SEED);
    await noGl.addInitScript(init, arg);
    await noGl.addInitScript(() => {
      const original = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return /webgl/i.test(kind) ? null : original.call(this, kind, ...rest);
      };
    });
    const fallback = await openPage(browser, url, { context: noGl });
    await splashGone(fallback);
    await fallback.locator(".avatar-viewport .skin-viewer-static .skin-body-thumbnail").waitFor();
    if (await fallback.locator(".avatar-viewport .skin-viewer canvas").count()) throw new Error("a 3-D canvas is shown without WebGL");
    await fallback.close();
    await noGl.close();
  });

  await check("preview: without a profile Play opens Profiles; without an account it opens Accounts", async () => {
    // In both states the first-run setup covers Home (its own checks drive it); Home's buttons are pressed beneath it.
    const empty = await openSeeded(browser, url, { "skerryclient-preview-accounts": PLAYER_SEED["skerryclient-preview-accounts"] });
    await splashGone(empty);
    await empty.locator(".first-run-setup.profile-chooser-modal").waitFor();
    await empty.locator(".stage-empty").getByRole("button", { name: "Create Profile" }).dispatchEvent("click");
    await empty.locator(".page-header h1", { hasText: "Custom Profiles" }).waitFor();
    await empty.close();
    const noAccount = await openSeeded(browser, url, { ...PLAYER_SEED, "skerryclient-preview-accounts": { accounts: [] } });
    await splashGone(noAccount);
    await noAccount.locator(".first-run-setup.fast-account-modal").waitFor();
    await noAccount.locator(".stage-hint", { hasText: "Add an account before launching." }).waitFor();
    await noAccount.locator(".main-play-button").dispatchEvent("click");
    await noAccount.locator(".page-header h1", { hasText: "Accounts" }).waitFor();
    await noAccount.close();
  });
}

// The first-run setup's account step on a fresh start: it cannot be put aside, checks the name as it will be
// added, keeps errors in place of toasts and gives way to the profile step once the account is stored.
async function previewAccountStep(browser, url) {
  const step = (page) => page.locator(".fast-account-modal.first-run-setup");
  const heading = (page) => page.locator("[role=dialog] .modal-header h2");

  await check("preview first run: a fresh start asks for an account, and neither Escape nor the backdrop closes it", async () => {
    const page = await openPage(browser, url);
    await splashGone(page);
    await step(page).waitFor();
    if ((await heading(page).innerText()) !== "Add Account") throw new Error(`heading ${await heading(page).innerText()}`);
    await step(page).locator(".modal-header p", { hasText: "Sign in with Microsoft or enter an offline username." }).waitFor();
    await step(page).locator(".microsoft-method button", { hasText: "Sign in with Microsoft" }).waitFor();
    await step(page).locator(".offline-method input[placeholder='Enter Username']").waitFor();
    if (await step(page).getByLabel("Close").count()) throw new Error("the account step offers a close button");
    await page.keyboard.press("Escape");
    await page.mouse.click(5, 400);
    await page.waitForTimeout(200);
    if (!(await step(page).count())) throw new Error("Escape or the backdrop closed the account step");
    await page.evaluate(() => document.fonts.ready);
    await page.waitForTimeout(350);
    await saveArtifact(page, "first-run-account.png");
    await page.close();
  });

  await check("preview first run: an invalid name is refused in place; an offline account moves on to the quick-start chooser", async () => {
    const page = await openPage(browser, url, { observe: true });
    await splashGone(page);
    const input = step(page).locator("input[placeholder='Enter Username']");
    const add = step(page).locator("button", { hasText: "Add offline account" });
    for (const name of ["ab", "Steve-01"]) {
      await input.fill(name);
      await step(page).locator(".status-red", { hasText: "Username must be 3–16 characters and use only letters, numbers, or underscores." }).waitFor();
      if (!(await add.isDisabled())) throw new Error(`offline button enabled for ${name}`);
      await input.press("Enter");
    }
    await page.waitForTimeout(200);
    if ((await previewCalls(page, "get_offline_uuid")).length) throw new Error("an invalid name reached the provider");
    await input.fill("  Steve_01 ");
    if (await step(page).locator(".status-red").count()) throw new Error("a valid name shows an error");
    await input.press("Enter");
    await page.locator(".first-run-setup.profile-chooser-modal").waitFor();
    if ((await heading(page).innerText()) !== "New Profile") throw new Error(`heading ${await heading(page).innerText()}`);
    if (await step(page).count()) throw new Error("the account step stayed");
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("skerryclient-preview-accounts")));
    if (stored.accounts.length !== 1 || stored.accounts[0].profile.username !== "Steve_01" || stored.activeAccountId !== stored.accounts[0].id) {
      throw new Error(`stored ${JSON.stringify(stored)}`);
    }
    await page.waitForTimeout(300);
    if (await page.locator(".toast").count()) throw new Error(`toast shown: ${await page.locator(".toast").first().innerText()}`);
    await page.close();
  });
}

// Every screen at the smallest window the shell allows and at its default size, in every language:
// nothing may stick out of its box or out of the window.
async function previewLayouts(browser, url) {
  await check("preview: the screens fit at 1024×680 and 1280×800 in every language", async () => {
    const problems = [];
    const languages = [["en", "English"], ["fil", "Filipino / Tagalog"], ["ja", "日本語"], ["ko", "한국어"], ["zh-CN", "简体中文"],
      ["es", "Español"], ["pt", "Português"], ["fr", "Français"], ["de", "Deutsch"], ["id", "Bahasa Indonesia / Melayu"]];
    for (const viewport of [{ width: 1024, height: 680 }, { width: 1280, height: 800 }]) {
      const page = await openSeeded(browser, url, PLAYER_SEED, { viewport });
      await splashGone(page);
      for (const [language, name] of languages) {
        await page.evaluate(() => { window.location.hash = "/"; });
        await page.locator(".language-button").click();
        await page.locator(".language-popover button", { hasText: name }).click();
        await page.waitForFunction((code) => document.documentElement.lang === code, language);
        for (const route of ["/", "/partners", "/settings"]) {
          await page.evaluate((r) => { window.location.hash = r; }, route);
          await page.waitForTimeout(300);
          const found = await page.evaluate(() => {
            const bad = [];
            const width = window.innerWidth;
            for (const el of document.querySelectorAll(".app-shell *")) {
              const box = el.getBoundingClientRect();
              if (!box.width || getComputedStyle(el).visibility === "hidden") continue;
              if (box.right > width + 1 || box.left < -1) bad.push(`${el.className || el.tagName} sticks out (${Math.round(box.left)}–${Math.round(box.right)})`);
              const style = getComputedStyle(el);
              if (el.children.length === 0 && el.textContent.trim() && style.overflow === "visible" && el.scrollWidth > el.clientWidth + 2 && style.display !== "inline") {
                bad.push(`${el.className || el.tagName} text overflows: ${el.textContent.trim().slice(0, 30)}`);
              }
            }
            return bad.slice(0, 5);
          });
          for (const f of found) problems.push(`${viewport.width}×${viewport.height} ${language} ${route}: ${f}`);
        }
      }
      await page.close();
    }
    if (problems.length) throw new Error(problems.slice(0, 12).join("\n"));
  });
}


// The screens against the real back-end: what is built answers, what is not shows its own error in place.
async function devhostScreens(browser, url, devhost) {
  await check("devhost: Home, Settings and Storage draw from the real commands, and a setting survives a reload", async () => {
    const page = await openPage(browser, url);
    await shellReady(page, { preview: false });
    await page.locator(".home-page .stage-empty", { hasText: "No profile selected" }).waitFor();
    await page.locator(".launcher-dock button", { hasText: "Settings" }).click();
    await page.locator(".toggle-row", { hasText: "Open console on launch" }).click();
    await page.locator(".settings-autosave-state.is-saved").waitFor();
    const saved = await page.answer("save_settings");
    if (!saved?.ok) throw new Error(`save_settings: ${JSON.stringify(saved)}`);

    const again = await openPage(browser, url, { context: page.context() });
    await shellReady(again, { preview: false });
    await again.locator(".launcher-dock button", { hasText: "Settings" }).click();
    await again.locator(".toggle-row[aria-pressed=true]", { hasText: "Open console on launch" }).waitFor();

    await again.locator(".settings-tab", { hasText: "Storage" }).click();
    const game = again.locator(".settings-directory", { hasText: "Game Data Directory" });
    await game.locator(".mono", { hasText: devhost.data }).waitFor();
    await again.waitForFunction(() => ![...document.querySelectorAll(".settings-directory")].some((row) => row.textContent.includes("Loading…")));
    for (const [title, command] of [["Install Directory", "get_install_directory"], ["Configuration Directory", "get_config_directory"],
      ["Java Directory", "get_java_directory"], ["Logs Directory", "get_logs_directory"]]) {
      const answer = await again.answer(command);
      const text = await again.locator(".settings-directory", { hasText: title }).innerText();
      if (answer?.ok ? !text.includes(String(answer.result)) : !text.includes(String(answer?.error))) {
        throw new Error(`${title} shows "${text}" for ${JSON.stringify(answer)}`);
      }
    }
    await again.close();
    await page.close();
  });
}

const scratch = mkdtempSync(join(tmpdir(), "skerry-e2e-"));
let devhost;
// A run stopped from outside (a test timeout) must not leave the development host behind.
for (const signal of ["SIGINT", "SIGTERM"]) {
  process.on(signal, () => {
    devhost?.child.kill();
    rmSync(scratch, { recursive: true, force: true });
    process.exit(1);
  });
}
// Each launch runs on a fresh temporary profile of its own.
const browser = await chromium.launch({
  executablePath: chromePath,
  headless: true,
  args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});
const { server, url } = await serveDist();
// SKERRY_E2E_PART=preview|devhost runs one half, so that ctest can run the two side by side.
const part = process.env.SKERRY_E2E_PART ?? "";
try {
  if (part !== "devhost") {
    await previewStartup(browser, url);
    await shellSuite("preview", browser, url, { preview: true, open: (at) => openPlayer(browser, at) });
    await previewEvents(browser, url);
    await androidEcho(browser, url);
    await previewShellDetails(browser, url);
    await previewAccountStep(browser, url);
    await previewScreens(browser, url);
    await previewLayouts(browser, url);
    await previewProfiles(browser, url, { check, openSeeded, splashGone, saveArtifact });
    await previewLoaderChoice(browser, url, { check, openSeeded, splashGone });
  }
  if (process.env.SKERRY_DEVHOST && part !== "preview") {
    devhost = await startDevhost(process.env.SKERRY_DEVHOST, join(scratch, "home"));
    await devhostStartup(browser, devhost.url, devhost);
    await shellSuite("devhost", browser, devhost.url, { preview: false, open: (at) => openPage(browser, at) });
    await devhostEvents(browser, devhost.url);
    await devhostScreens(browser, devhost.url, devhost);
    await newPlayerRoad(browser, { check, openPage, recordProgressPanel, saveArtifact, scratch });
    await launchBarRoad(browser, { check, openPage, saveArtifact, scratch });
    await launchControlRoad(browser, { check, openPage, scratch });
    await pauseWhileUnpackingRoad(browser, { check, openPage, saveArtifact, scratch });
    await pauseOnFinalizingRoad(browser, { check, openPage, scratch });
    await firstRunRoad(browser, { check, openPage, saveArtifact, scratch });
    await devhostProfiles(browser, devhost.url, { check, openPage, shellReady, saveArtifact });
  }
} catch (error) {
  results.failed += 1;
  console.log(`FAIL set-up: ${error?.stack ?? error}`);
} finally {
  await browser.close();
  server.close();
  devhost?.child.kill();
  rmSync(scratch, { recursive: true, force: true });
}
console.log(`${results.passed} passed, ${results.failed} failed`);
process.exit(results.failed ? 1 : 0);
