// The Accounts screen and the skin manager in the machine's Chromium: preview mode from a loopback
// server, and the development host against the identity fakes when SKERRY_DEVHOST and
// SKERRY_FAKE_SERVICES name them. SKERRY_ARTIFACTS keeps the screenshots of each run.
import { spawn } from "node:child_process";
import { createServer } from "node:http";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { crc32, deflateSync } from "node:zlib";
import { chromium } from "playwright-core";
import { recordAnswers } from "./answers.mjs";
import { chromePath, serveDist } from "./serve.mjs";
import { writeEndpoints } from "./endpoints.mjs";

const fixtures = resolve(import.meta.dirname, "fixtures");

const results = { passed: 0, failed: 0 };

async function check(name, body) {
  if (process.env.SKERRY_E2E_FILTER && !name.includes(process.env.SKERRY_E2E_FILTER)) return;
  try {
    await body();
    results.passed += 1;
    console.log(`ok   ${name}`);
  } catch (error) {
    results.failed += 1;
    console.log(`FAIL ${name}\n     ${String(error?.stack ?? error).split("\n").slice(0, 6).join("\n     ")}`);
  }
}

async function saveArtifact(page, name) {
  if (!process.env.SKERRY_ARTIFACTS) return;
  const folder = join(process.env.SKERRY_ARTIFACTS, "accounts");
  mkdirSync(folder, { recursive: true });
  await page.evaluate(() => Promise.all([...document.images].map((img) => img.decode().catch(() => undefined))));
  await page.waitForTimeout(300);
  await page.screenshot({ path: join(folder, name) });
}

// Each page has its own context: no test sees another's stored accounts.
async function openPage(browser, url, { seed = {}, viewport = { width: 1280, height: 800 }, init, args = [] } = {}) {
  const context = await browser.newContext({ viewport });
  await context.addInitScript((entries) => {
    for (const [key, value] of entries) if (localStorage.getItem(key) === null) localStorage.setItem(key, value);
    window.__SKERRY_PREVIEW_CALLS__ = [];
  }, Object.entries(seed).map(([key, value]) => [key, JSON.stringify(value)]));
  if (init) await context.addInitScript(init, ...args);
  const page = await context.newPage();
  const recorded = recordAnswers(page);
  page.invokes = recorded.invokes;
  page.answer = recorded.answer;
  page.on("close", () => context.close().catch(() => undefined));
  page.errors = [];
  page.on("pageerror", (error) => page.errors.push(String(error)));
  await page.goto(url);
  return page;
}

const splashGone = (page) => page.waitForFunction(() => !document.getElementById("splash"), null, { timeout: 15_000 });
// Where the real back-end stops the start-up (no runtime components here), the page under the splash is reached by lifting it.
async function shellReady(page, { preview }) {
  if (preview) return splashGone(page);
  await page.waitForFunction(() => {
    const splash = document.getElementById("splash");
    return !splash || splash.classList.contains("splash-error");
  }, null, { timeout: 15_000 });
  await page.evaluate(() => document.getElementById("splash")?.classList.contains("splash-error") && document.getElementById("splash").remove());
}

async function toAccounts(page, options) {
  await shellReady(page, options);
  await page.evaluate(() => { window.location.hash = "/accounts"; });
  await page.locator(".accounts-page").waitFor();
}

const previewCalls = (page, name) => page.evaluate((n) => (window.__SKERRY_PREVIEW_CALLS__ ?? []).filter((c) => c.name === n), name);
const storedAccounts = (page) => page.evaluate(() => JSON.parse(localStorage.getItem("skerryclient-preview-accounts") ?? "null"));
const toast = (page, text) => page.locator(".toast", { hasText: text }).waitFor();

const PROFILE = { id: "p1", name: "Survival", version: "1.21.4", modLoader: "fabric", memory: 4096, memoryAuto: false, javaPath: "auto", createdAt: "2026-11-02T10:00:00.000Z" };
const NOW_S = () => Math.floor(Date.now() / 1000);

function expiredSeed() {
  return {
    "skerryclient-preview-profiles": [PROFILE],
    "skerryclient-preview-selected-profile": "p1",
    "skerryclient-preview-accounts": {
      accounts: [
        { id: "offline-aaaa", type: "OFFLINE", authState: "offline", profile: { username: "Alex_2009", skinUrl: "/default-skin.png" }, createdAt: "2026-11-02T10:00:00.000Z" },
        // A Microsoft account whose sign-in ran out and whose refresh token is gone: the refresh marks it expired.
        { id: "microsoft-old", type: "MICROSOFT", authState: "authenticated", profile: { username: "OldWalker", uuid: "old" },
          tokens: { refreshToken: "", accessToken: "gone", expiresAt: NOW_S() - 60 }, createdAt: "2026-10-01T10:00:00.000Z" },
      ],
      activeAccountId: "offline-aaaa",
    },
  };
}

const FRESH_SEED = { "skerryclient-preview-profiles": [PROFILE], "skerryclient-preview-selected-profile": "p1" };
// Without any account the first-run setup covers every screen; the Add Account dialog is reached from a launcher
// that has one. With no active account stored, the next account added becomes the active one.
const ALEX = { id: "offline-aaaa", type: "OFFLINE", authState: "offline", profile: { username: "Alex_2009", skinUrl: "/default-skin.png" }, createdAt: "2026-11-02T10:00:00.000Z" };
const NONE_ACTIVE_SEED = { ...FRESH_SEED, "skerryclient-preview-accounts": { accounts: [ALEX] } };
const ONE_ACCOUNT_SEED = { ...FRESH_SEED, "skerryclient-preview-accounts": { accounts: [ALEX], activeAccountId: ALEX.id } };

async function previewSuite(browser, url) {
  await check("preview: a new player adds an offline account, which becomes active", async () => {
    // The welcome card is drawn beneath the first-run setup, which asks for the first account.
    const fresh = await openPage(browser, url, { seed: FRESH_SEED });
    await toAccounts(fresh, { preview: true });
    await fresh.locator(".account-welcome", { hasText: "Connect an account to play" }).waitFor();
    await fresh.locator(".account-welcome button", { hasText: "Add first account" }).waitFor();
    await fresh.locator(".first-run-setup.fast-account-modal").waitFor();
    await saveArtifact(fresh, "accounts-empty-1280.png");
    await fresh.close();

    const page = await openPage(browser, url, { seed: NONE_ACTIVE_SEED });
    await toAccounts(page, { preview: true });
    await page.locator(".account-add-banner").click();
    const dialog = page.locator(".fast-account-modal");
    const input = dialog.locator("input[placeholder='Enter Username']");
    await input.fill("ab");
    await dialog.locator(".status-red", { hasText: "Use 3–16 letters, numbers, or underscores." }).waitFor();
    if (!(await dialog.locator("button", { hasText: "Add offline account" }).isDisabled())) throw new Error("offline button enabled for ab");
    await input.fill("");
    await input.pressSequentially("Steve_01_and_more_letters");
    if ((await input.inputValue()) !== "Steve_01_and_mor") throw new Error(`field took ${await input.inputValue()}`);
    await dialog.locator(".field-hint", { hasText: "16/16 characters" }).waitFor();
    await input.fill("Steve_01");
    await saveArtifact(page, "accounts-add-dialog-1280.png");
    await input.press("Enter");
    await toast(page, "Steve_01 added");
    await dialog.waitFor({ state: "detached" });
    const card = page.locator(".account-list-card.is-active", { hasText: "Steve_01" });
    await card.waitFor();
    await card.locator(".badge", { hasText: "OFFLINE" }).waitFor();
    const stored = await storedAccounts(page);
    const added = stored.accounts.at(-1);
    if (stored.accounts.length !== 2 || added.profile.username !== "Steve_01" || stored.activeAccountId !== added.id || !added.id.startsWith("offline-")) {
      throw new Error(`stored ${JSON.stringify(stored)}`);
    }
    // The header chip follows the active account.
    await page.locator(".header-account, header", { hasText: "Steve_01" }).first().waitFor();
    await page.close();
  });

  await check("preview: Enter in an empty field shows the provider's refusal; closing the sign-in window shows nothing", async () => {
    const page = await openPage(browser, url, { seed: ONE_ACCOUNT_SEED, init: () => { window.__SKERRY_PREVIEW_SIGN_IN__ = "closed"; } });
    await toAccounts(page, { preview: true });
    await page.locator(".account-add-banner").click();
    const dialog = page.locator(".fast-account-modal");
    await dialog.locator("input[placeholder='Enter Username']").press("Enter");
    await dialog.locator(".status-red", { hasText: "Username must be 3–16 characters and use only letters, numbers, or underscores." }).waitFor();
    await dialog.locator("button", { hasText: "Sign in with Microsoft" }).click();
    await dialog.locator("button", { hasText: "Waiting for Microsoft…" }).waitFor();
    await page.waitForFunction(() => {
      const button = [...document.querySelectorAll(".fast-account-modal .microsoft-method button")].find((b) => b.textContent.includes("Sign in with Microsoft"));
      return button && !button.disabled;
    });
    if (!(await previewCalls(page, "open_oauth_webview")).length) throw new Error("the sign-in window was not opened");
    if (await dialog.locator(".status-red").count()) throw new Error(`error shown: ${await dialog.locator(".status-red").innerText()}`);
    if ((await storedAccounts(page))?.accounts?.length !== 1) throw new Error("an account was stored");
    await page.close();
  });

  await check("preview: Microsoft sign-in runs the whole chain and the account can be made active and removed", async () => {
    const page = await openPage(browser, url, { seed: expiredSeed() });
    await toAccounts(page, { preview: true });
    await page.locator(".account-add-banner").click();
    await page.locator(".fast-account-modal button", { hasText: "Sign in with Microsoft" }).click();
    await toast(page, "PreviewWalker connected");
    const calls = await page.evaluate(() => window.__SKERRY_PREVIEW_CALLS__.map((c) => c.name));
    const chain = ["generate_oauth_url", "open_oauth_webview", "exchange_code_for_tokens", "authenticate_xbox_live", "authenticate_xsts",
      "authenticate_minecraft", "fetch_minecraft_profile", "save_accounts"];
    let from = calls.indexOf(chain[0]);
    for (const name of chain) {
      const at = calls.indexOf(name, from);
      if (at < 0) throw new Error(`chain ${chain.join(" → ")} not in ${calls.join(", ")}`);
      from = at;
    }
    const card = page.locator(".account-list-card", { hasText: "PreviewWalker" });
    await card.locator(".badge", { hasText: "MICROSOFT" }).waitFor();
    await card.locator("button", { hasText: "Set active" }).click();
    await toast(page, "PreviewWalker is now active");
    await page.locator(".account-list-card.is-active", { hasText: "PreviewWalker" }).waitFor();
    if ((await storedAccounts(page)).activeAccountId !== "microsoft-5f1c0de0a11e4b0c9d6e7f8091a2b3c4") throw new Error("active id not stored");
    await saveArtifact(page, "accounts-list-1280.png");
    // Removing the active account makes the first remaining one active.
    await card.locator("button[aria-label='Remove PreviewWalker']").click();
    const confirm = page.locator(".modal", { hasText: "Remove this account?" });
    await confirm.locator(".status-amber", { hasText: "Remove PreviewWalker from SkerryClient?" }).waitFor();
    await confirm.locator("button", { hasText: "Remove account" }).click();
    await toast(page, "Account removed");
    await page.locator(".account-list-card.is-active", { hasText: "Alex_2009" }).waitFor();
    if (await page.locator(".account-list-card", { hasText: "PreviewWalker" }).count()) throw new Error("removed account still listed");
    await page.close();
  });

  await check("preview: an expired Microsoft account shows Reconnect, which signs in again", async () => {
    const page = await openPage(browser, url, { seed: expiredSeed() });
    await toAccounts(page, { preview: true });
    const card = page.locator(".account-list-card", { hasText: "OldWalker" });
    await card.locator("button", { hasText: "Reconnect" }).waitFor();
    await card.locator("button", { hasText: "Set active" }).waitFor();
    if ((await storedAccounts(page)).accounts[1].authState !== "expired") throw new Error("expired state not saved by the start-up refresh");
    await saveArtifact(page, "accounts-expired-1280.png");
    await card.locator("button", { hasText: "Reconnect" }).click();
    await page.locator(".fast-account-modal button", { hasText: "Waiting for Microsoft…" }).waitFor();
    await toast(page, "PreviewWalker connected");
    await page.close();
  });

  for (const [language, viewport] of [["en", { width: 1024, height: 680 }], ["de", { width: 1280, height: 800 }], ["ja", { width: 1024, height: 680 }], ["fil", { width: 1280, height: 800 }]]) {
    await check(`preview: the Accounts screen fits at ${viewport.width}×${viewport.height} in ${language}`, async () => {
      const seed = { ...expiredSeed(), "skerryclient-preview-settings": { language } };
      const page = await openPage(browser, url, { seed, viewport });
      await toAccounts(page, { preview: true });
      await page.locator(".account-list-card", { hasText: "OldWalker" }).locator("button", { hasText: "Reconnect" }).waitFor();
      const overflow = await page.evaluate(() => {
        const out = [];
        for (const el of document.querySelectorAll(".account-list-card, .account-list-actions button, .account-add-banner")) {
          const box = el.getBoundingClientRect();
          if (box.right > window.innerWidth + 1 || el.scrollWidth > el.clientWidth + 1) out.push(el.className);
        }
        return out;
      });
      if (overflow.length) throw new Error(`overflowing: ${overflow}`);
      await saveArtifact(page, `accounts-${language}-${viewport.width}.png`);
      await page.locator(".account-add-banner").click();
      await page.locator(".fast-account-modal .offline-method").waitFor();
      const cut = await page.evaluate(() => {
        const modal = document.querySelector(".fast-account-modal").getBoundingClientRect();
        return modal.right > window.innerWidth || modal.bottom > window.innerHeight + 1;
      });
      if (cut) throw new Error("the add dialog does not fit the window");
      await saveArtifact(page, `accounts-add-${language}-${viewport.width}.png`);
      await page.close();
    });
  }
}

// Drops a file made in the page (a PNG of the given size, or a JPEG) on the skin manager's add card.
async function dropSkin(page, { width = 64, height = 64, type = "image/png", name = "skin.png" }) {
  await page.evaluate(async ({ width, height, type, name }) => {
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const g = canvas.getContext("2d");
    g.fillStyle = "#c0392b";
    g.fillRect(0, 0, width, height);
    g.fillStyle = "#f1c40f";
    g.fillRect(8, 8, 8, 8);
    g.fillRect(20, 20, 8, 12);
    const blob = await new Promise((ok) => canvas.toBlob(ok, type));
    const transfer = new DataTransfer();
    transfer.items.add(new File([blob], name, { type }));
    const target = document.querySelector(".skin-add-card");
    for (const kind of ["dragenter", "dragover", "drop"]) target.dispatchEvent(new DragEvent(kind, { bubbles: true, cancelable: true, dataTransfer: transfer }));
  }, { width, height, type, name });
}

// Whether a drawn element holds more than one colour: its screenshot decoded in the page.
async function drawnColours(page, locator) {
  const shot = (await locator.screenshot()).toString("base64");
  return page.evaluate(async (data) => {
    const img = new Image();
    img.src = `data:image/png;base64,${data}`;
    await img.decode();
    const c = document.createElement("canvas");
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    const pixels = g.getImageData(0, 0, c.width, c.height).data;
    const colours = new Set();
    for (let i = 0; i < pixels.length; i += 16) colours.add((pixels[i] >> 4) * 256 + (pixels[i + 1] >> 4) * 16 + (pixels[i + 2] >> 4));
    return colours.size;
  }, shot);
}

const OFFLINE_SKIN_SEED = {
  "skerryclient-preview-profiles": [PROFILE],
  "skerryclient-preview-selected-profile": "p1",
  "skerryclient-preview-accounts": {
    accounts: [{ id: "offline-aaaa", type: "OFFLINE", authState: "offline", profile: { username: "Alex_2009", skinUrl: "/default-skin.png", activeSkinUrl: "/default-skin.png", skinVariant: "slim" }, createdAt: "2026-11-02T10:00:00.000Z" }],
    activeAccountId: "offline-aaaa",
  },
};

async function openSkins(page, name) {
  await page.locator(".account-list-card", { hasText: name }).locator("button", { hasText: "Skins & Capes" }).click();
  const modal = page.locator(".skin-selector-modal");
  await modal.waitFor();
  return modal;
}

async function skinSuite(browser, url) {
  await check("preview: the skin manager refuses wrong files, adds a dropped skin and applies it to an offline account", async () => {
    const page = await openPage(browser, url, { seed: OFFLINE_SKIN_SEED });
    await toAccounts(page, { preview: true });
    const modal = await openSkins(page, "Alex_2009");
    await modal.locator(".skin-saved-card-shell.is-applied", { hasText: "Default" }).waitFor();
    for (const [file, message] of [
      [{ width: 64, height: 32 }, "Use a standard 64×64 Minecraft Java skin PNG."],
      [{ type: "image/jpeg", name: "skin.jpg" }, "Minecraft skins must be PNG files."],
    ]) {
      await dropSkin(page, file);
      await modal.locator(".status-red", { hasText: message }).waitFor();
    }
    if ((await modal.locator(".skin-saved-card-shell").count()) !== 1) throw new Error("a refused file was added");
    await dropSkin(page, {});
    await modal.locator(".skin-section-head", { hasText: "1/8" }).waitFor();
    await modal.locator(".badge", { hasText: "Previewing" }).waitFor();
    if (await modal.locator(".status-red").count()) throw new Error("error still shown after a good file");
    await modal.locator("button", { hasText: "Apply" }).click();
    await modal.locator(".badge", { hasText: "Previewing" }).waitFor({ state: "detached" });
    const applied = await previewCalls(page, "set_offline_account_skin");
    if (applied.length !== 1 || !String(applied[0].args.dataUrl).startsWith("data:image/png;base64,") || applied[0].args.variant !== "classic") {
      throw new Error(`set_offline_account_skin: ${JSON.stringify(applied).slice(0, 300)}`);
    }
    const library = await previewCalls(page, "save_account_skin_library");
    if (!library.length || library.at(-1).args.skins.length !== 1) throw new Error(`library not stored: ${JSON.stringify(library).slice(0, 300)}`);
    await modal.locator(".skin-saved-card-shell.is-applied").filter({ hasNotText: "Default" }).waitFor();
    await saveArtifact(page, "skin-manager-offline-1280.png");
    await page.close();
  });

  await check("preview: a Microsoft account's skin and cape are applied from the editor", async () => {
    const page = await openPage(browser, url, { seed: ONE_ACCOUNT_SEED });
    await toAccounts(page, { preview: true });
    await page.locator(".account-add-banner").click();
    await page.locator(".fast-account-modal button", { hasText: "Sign in with Microsoft" }).click();
    await toast(page, "PreviewWalker connected");
    const modal = await openSkins(page, "PreviewWalker");
    await dropSkin(page, {});
    await modal.locator(".skin-section-head", { hasText: "1/8" }).waitFor();
    await modal.locator(".skin-saved-card-shell.is-previewed button", { hasText: "Edit" }).click();
    const editor = page.locator(".skin-edit-modal");
    await editor.locator(".skin-choice", { hasText: "Slim" }).click();
    await editor.locator(".skin-cape-card[aria-label='Preview']").click();
    await saveArtifact(page, "skin-editor-1280.png");
    await editor.locator("button", { hasText: "Save skin" }).click();
    await editor.waitFor({ state: "detached" });
    const upload = await previewCalls(page, "upload_account_skin_data");
    if (upload.length !== 1 || upload[0].args.variant !== "slim" || upload[0].args.accountId !== "microsoft-5f1c0de0a11e4b0c9d6e7f8091a2b3c4") {
      throw new Error(`upload: ${JSON.stringify(upload).slice(0, 300)}`);
    }
    const cape = await previewCalls(page, "set_account_cape");
    if (cape.length !== 1 || cape[0].args.capeId !== "preview-cape") throw new Error(`cape: ${JSON.stringify(cape)}`);
    const stored = (await storedAccounts(page)).accounts.find((a) => a.id === "microsoft-5f1c0de0a11e4b0c9d6e7f8091a2b3c4")?.profile ?? {};
    if (!String(stored.capeUrl ?? "").startsWith("data:image/png") || stored.skinVariant !== "slim") throw new Error(`stored profile: ${JSON.stringify(stored).slice(0, 300)}`);
    await modal.locator(".badge", { hasText: "Previewing" }).waitFor({ state: "detached" });
    await page.close();
  });

  for (const viewport of [{ width: 1280, height: 800 }, { width: 1024, height: 680 }]) {
    await check(`preview: the 3-D viewer draws the figure (${viewport.width}×${viewport.height})`, async () => {
      const page = await openPage(browser, url, { seed: OFFLINE_SKIN_SEED, viewport });
      await toAccounts(page, { preview: true });
      const modal = await openSkins(page, "Alex_2009");
      const viewer = modal.locator(".skin-selector-viewer .skin-viewer canvas");
      await viewer.waitFor();
      await page.waitForFunction(() => !document.querySelector(".skin-selector-viewer .skin-viewer-loading"));
      await page.waitForTimeout(500);
      const colours = await drawnColours(page, viewer);
      if (colours < 8) throw new Error(`the viewer canvas holds ${colours} colours`);
      await saveArtifact(page, `skin-manager-${viewport.width}.png`);
      await page.close();
    });
  }

  await check("preview: without WebGL the skin manager shows the flat body thumbnail", async () => {
    const page = await openPage(browser, url, {
      seed: OFFLINE_SKIN_SEED,
      init: () => {
        const original = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
          return /webgl/i.test(kind) ? null : original.call(this, kind, ...rest);
        };
      },
    });
    await toAccounts(page, { preview: true });
    const modal = await openSkins(page, "Alex_2009");
    const thumbnail = modal.locator(".skin-selector-viewer .skin-body-thumbnail");
    await thumbnail.waitFor();
    if (await modal.locator(".skin-selector-viewer .skin-viewer canvas").count()) throw new Error("a 3-D canvas is shown");
    await page.waitForTimeout(300);
    const colours = await drawnColours(page, thumbnail);
    if (colours < 3) throw new Error(`the thumbnail holds ${colours} colours`);
    await saveArtifact(page, "skin-manager-no-webgl.png");
    await page.close();
  });
}

// --- Development host against the identity fakes ------------------------------------------------

const PLAYER = { id: "0123456789abcdef0123456789abcdef", name: "Walker" };
// The textures live on the fake itself: the back-end's remote-picture fetch goes to the address as given.
let TEXTURES = "";

// A 64×32 RGBA picture of seeded noise, written as a PNG (big enough to be taken as a real texture).
function noisePng(width, height) {
  let seed = 7;
  const rows = [];
  for (let y = 0; y < height; y += 1) {
    const row = Buffer.alloc(1 + width * 4);
    for (let i = 1; i < row.length; i += 1) {
      seed = (seed * 1103515245 + 12345) >>> 0;
      row[i] = (i % 4 === 0) ? 255 : seed >>> 24;
    }
    rows.push(row);
  }
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length);
    head.write(type, 4, "ascii");
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([Buffer.from(type, "ascii"), data])));
    return Buffer.concat([head, data, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(Buffer.concat(rows))), chunk("IEND", Buffer.alloc(0))]);
}

function identityRoutes(root) {
  writeFileSync(join(root, "cape.png"), noisePng(64, 32));
  writeFileSync(join(root, "skin.png"), noisePng(64, 64));
  const profile = {
    ...PLAYER,
    skins: [{ id: "s1", state: "ACTIVE", url: `${TEXTURES}/walker`, variant: "CLASSIC" }],
    capes: [{ id: "cape-1", state: "INACTIVE", url: `${TEXTURES}/cape`, alias: "Migrator" }],
  };
  const json = (method, path, body) => ({ method, path, json: body });
  return { routes: [
    json("POST", "/oauth20_token.srf", { access_token: "ms-access", refresh_token: "ms-refresh", expires_in: 3600 }),
    json("POST", "/xbl/user/authenticate", { Token: "xbl", DisplayClaims: { xui: [{ uhs: "hash" }] } }),
    json("POST", "/xsts/xsts/authorize", { Token: "xsts", DisplayClaims: { xui: [{ uhs: "hash" }] } }),
    json("POST", "/mc/authentication/login_with_xbox", { access_token: "game-token", expires_in: 86400 }),
    json("GET", "/mc/minecraft/profile", profile),
    json("POST", "/mc/minecraft/profile/skins", { ...profile, skins: [{ id: "s2", state: "ACTIVE", url: `${TEXTURES}/uploaded`, variant: "SLIM" }] }),
    { path: "/texture/cape", file: "cape.png", contentType: "image/png" },
    { path: "/texture/walker", file: "skin.png", contentType: "image/png" },
    { path: "/texture/uploaded", file: "skin.png", contentType: "image/png" },
    json("PUT", "/mc/minecraft/profile/capes/active", { ...profile, capes: [{ ...profile.capes[0], state: "ACTIVE" }] }),
  ] };
}

function firstLine(child, what) {
  return new Promise((ok, fail) => {
    let buffer = "";
    child.stdout.on("data", (chunk) => {
      buffer += chunk;
      if (buffer.includes("\n")) ok(buffer.split("\n")[0].trim());
    });
    child.on("exit", (code) => fail(new Error(`${what} exited with ${code}`)));
  });
}

// A private session bus with an unlocked keyring: the Microsoft tokens go to a real Secret Service.
async function startKeyring(home, env) {
  for (const dir of [".local/share", ".config", ".cache", "run"]) mkdirSync(join(home, dir), { recursive: true, mode: 0o700 });
  const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], { stdio: ["ignore", "pipe", "ignore"], env });
  children.push(bus);
  const address = await firstLine(bus, "dbus-daemon");
  const keyringEnv = { ...env, DBUS_SESSION_BUS_ADDRESS: address };
  const keyring = spawn("gnome-keyring-daemon", ["--foreground", "--components=secrets", "--unlock"], { stdio: ["pipe", "ignore", "ignore"], env: keyringEnv });
  children.push(keyring);
  keyring.stdin.end("skerry-test-keyring");
  for (let i = 0; i < 50; i += 1) {
    const owned = await new Promise((ok) => {
      const probe = spawn("dbus-send", ["--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"],
        { stdio: ["ignore", "pipe", "ignore"], env: keyringEnv });
      let out = "";
      probe.stdout.on("data", (c) => (out += c));
      probe.on("exit", () => ok(out.includes("boolean true")));
    });
    if (owned) return address;
    await new Promise((ok) => setTimeout(ok, 100));
  }
  throw new Error("the keyring did not come up");
}

function freePort() {
  return new Promise((ok) => {
    const probe = createServer();
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => ok(port));
    });
  });
}

async function startIdentityHost(root) {
  const port = await freePort();
  TEXTURES = `https://127.0.0.1:${port}/texture`;
  const home = join(root, "home");
  mkdirSync(home, { recursive: true });
  const description = join(root, "identity.json");
  writeFileSync(description, JSON.stringify(identityRoutes(root)));
  const ca = join(root, "ca.pem");
  const fakes = spawn(process.env.SKERRY_FAKE_SERVICES, ["--port", String(port), "--ca-out", ca, description], { stdio: ["pipe", "pipe", "inherit"] });
  children.push(fakes);
  const base = await firstLine(fakes, "fake-services");
  const endpointsFile = writeEndpoints(join(root, "endpoints.json"),
    { microsoftLogin: base, xboxUserAuth: `${base}/xbl`, xboxXsts: `${base}/xsts`, minecraftServices: `${base}/mc`, textures: base });
  const data = join(home, "data");
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: data, XDG_CONFIG_HOME: join(home, ".config"), XDG_CACHE_HOME: join(home, ".cache"),
    XDG_RUNTIME_DIR: join(home, "run"), SKERRYCLIENT_ENDPOINTS: endpointsFile, SKERRYCLIENT_CA_FILE: ca };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  env.DBUS_SESSION_BUS_ADDRESS = await startKeyring(home, env);
  const devhost = spawn(process.env.SKERRY_DEVHOST, ["--port", "0"], { stdio: ["ignore", "pipe", "inherit"], env });
  children.push(devhost);
  const line = await firstLine(devhost, "devhost");
  const match = /^devhost (http:\/\/127\.0\.0\.1:\d+\/\S*)/.exec(line);
  if (!match) throw new Error(`unexpected devhost line: ${line}`);
  return { url: match[1], accountsFile: join(data, "SkerryClient", "accounts.json") };
}

// The sign-in window is the desktop shell's (tested under WebKitGTK); here the page is handed the code
// the window would have caught from the redirect, and the rest of the chain runs for real.
async function standInSignInWindow(page) {
  await page.route("**/__invoke/open_oauth_webview", (route) =>
    route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ ok: true, result: "code-from-the-fake" }) }));
}

// The start-up stops at the runtime components here (nothing to download them from), so the accounts
// document is only the one this page builds: the checks share one page, as a player would go on.
async function devhostSuite(browser, host) {
  const page = await openPage(browser, host.url);
  const { answer } = page;
  await standInSignInWindow(page);
  await toAccounts(page, { preview: false });

  await check("devhost: a new player signs in with Microsoft through the fakes; the tokens go to the keyring, not the accounts file", async () => {
    await page.locator(".account-welcome button", { hasText: "Add first account" }).click();
    await page.locator(".fast-account-modal button", { hasText: "Sign in with Microsoft" }).click();
    await toast(page, "Walker connected");
    const chain = ["generate_oauth_url", "open_oauth_webview", "exchange_code_for_tokens", "authenticate_xbox_live", "authenticate_xsts",
      "authenticate_minecraft", "fetch_minecraft_profile", "save_accounts"];
    let from = 0;
    for (const name of chain) {
      const at = page.invokes.indexOf(name, from);
      if (at < 0) throw new Error(`chain ${chain.join(" → ")} not in ${page.invokes.join(", ")}`);
      from = at;
    }
    await page.locator(".account-list-card.is-active", { hasText: "Walker" }).locator(".badge", { hasText: "MICROSOFT" }).waitFor();
    const stored = readFileSync(host.accountsFile, "utf8");
    if (!stored.includes(`microsoft-${PLAYER.id}`)) throw new Error("the account is not in accounts.json");
    if (stored.includes("ms-refresh") || stored.includes("game-token")) throw new Error("a token was written to accounts.json");
    const loaded = await page.evaluate(() => window.__SKERRY_IPC__.invoke("get_accounts", {}));
    const tokens = loaded.accounts.find((a) => a.id === `microsoft-${"0123456789abcdef0123456789abcdef"}`)?.tokens;
    if (tokens?.refreshToken !== "ms-refresh" || tokens?.accessToken !== "game-token") throw new Error(`tokens read back: ${JSON.stringify(tokens)}`);
    await saveArtifact(page, "devhost-accounts.png");
  });

  await check("devhost: an offline account is added, made active and removed again", async () => {
    await page.locator(".account-add-banner").click();
    const dialog = page.locator(".fast-account-modal");
    await dialog.locator("input[placeholder='Enter Username']").fill("Steve_01");
    await dialog.locator("button", { hasText: "Add offline account" }).click();
    await toast(page, "Steve_01 added");
    const card = page.locator(".account-list-card", { hasText: "Steve_01" });
    await card.locator("button", { hasText: "Set active" }).click();
    await toast(page, "Steve_01 is now active");
    const stored = JSON.parse(readFileSync(host.accountsFile, "utf8"));
    const offline = stored.accounts.find((a) => a.profile?.username === "Steve_01");
    if (!offline || stored.activeAccountId !== offline.id || !/^offline-[0-9a-f-]{36}$/.test(offline.id)) throw new Error(`accounts.json: ${JSON.stringify(stored).slice(0, 400)}`);
    await card.locator("button[aria-label='Remove Steve_01']").click();
    await page.locator(".modal button", { hasText: "Remove account" }).click();
    await toast(page, "Account removed");
    await page.locator(".account-list-card.is-active", { hasText: "Walker" }).waitFor();
    const after = JSON.parse(readFileSync(host.accountsFile, "utf8"));
    if (after.accounts.length !== 1 || after.activeAccountId !== `microsoft-${PLAYER.id}`) throw new Error(`after removing: ${JSON.stringify(after).slice(0, 400)}`);
  });

  await check("devhost: the skin manager refuses a 64×32 file and uploads a skin and a cape for the Microsoft account", async () => {
    const modal = await openSkins(page, "Walker");
    await dropSkin(page, { width: 64, height: 32 });
    await modal.locator(".status-red", { hasText: "Use a standard 64×64 Minecraft Java skin PNG." }).waitFor();
    await dropSkin(page, {});
    await modal.locator(".skin-section-head", { hasText: "1/8" }).waitFor();
    await modal.locator(".skin-saved-card-shell.is-previewed button", { hasText: "Edit" }).click();
    const editor = page.locator(".skin-edit-modal");
    await editor.locator(".skin-cape-card[aria-label='Migrator'] canvas").waitFor({ timeout: 5000 }).catch(() => undefined);
    await page.waitForTimeout(800);
    if (!(await editor.locator(".skin-cape-card[aria-label='Migrator']").count())) {
      throw new Error(`the cape's picture did not load: ${JSON.stringify(await answer("fetch_remote_bytes", 0))?.slice(0, 300)}`);
    }
    await editor.locator(".skin-cape-card[aria-label='Migrator']").click();
    await editor.locator("button", { hasText: "Save skin" }).click();
    await editor.waitFor({ state: "detached" });
    for (const name of ["upload_account_skin_data", "set_account_cape", "save_account_skin_library"]) {
      const got = await answer(name);
      if (!got?.ok) throw new Error(`${name}: ${JSON.stringify(got)}`);
    }
    if ((await answer("upload_account_skin_data"))?.result !== `${TEXTURES}/uploaded`) throw new Error("upload answer");
    if (await modal.locator(".status-red").count()) throw new Error(await modal.locator(".status-red").innerText());
    const library = await page.evaluate(() => window.__SKERRY_IPC__.invoke("get_account_skin_library", { accountId: "microsoft-0123456789abcdef0123456789abcdef" }));
    if (library.length !== 1 || library[0].capeId !== "cape-1" || library[0].texture !== `${TEXTURES}/uploaded`) {
      throw new Error(`stored library: ${JSON.stringify(library).slice(0, 300)}`);
    }
    await saveArtifact(page, "devhost-skin-manager.png");
  });
  await page.close();
}

const scratch = mkdtempSync(join(tmpdir(), "skerry-accounts-e2e-"));
const children = [];
for (const signal of ["SIGINT", "SIGTERM"]) {
  process.on(signal, () => {
    for (const child of children) child.kill();
    rmSync(scratch, { recursive: true, force: true });
    process.exit(1);
  });
}
const browser = await chromium.launch({
  executablePath: chromePath,
  headless: true,
  args: ["--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--disable-quic",
    "--use-gl=angle", "--use-angle=swiftshader", "--enable-unsafe-swiftshader"],
});
const { server, url } = await serveDist();
try {
  await previewSuite(browser, url);
  await skinSuite(browser, url);
  if (process.env.SKERRY_DEVHOST && process.env.SKERRY_FAKE_SERVICES) {
    await devhostSuite(browser, await startIdentityHost(join(scratch, "identity")));
  } else {
    console.log("skip devhost: SKERRY_DEVHOST and SKERRY_FAKE_SERVICES name the programs");
  }
} catch (error) {
  results.failed += 1;
  console.log(`FAIL set-up: ${error?.stack ?? error}`);
} finally {
  await browser.close();
  server.close();
  for (const child of children) child.kill();
  rmSync(scratch, { recursive: true, force: true });
}
console.log(`${results.passed} passed, ${results.failed} failed`);
process.exit(results.failed ? 1 : 0);
