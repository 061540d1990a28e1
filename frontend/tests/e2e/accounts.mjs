// The Accounts screen and the skin manager in the machine's Chromium: preview mode from a loopback
// server, and the development host against the identity fakes when SKERRY_DEVHOST and
// SKERRY_FAKE_SERVICES name them. SKERRY_ARTIFACTS keeps the screenshots of each run.
import { spawn, execFileSync } from "node:child_process";
import { createServer } from "node:http";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve, sep } from "node:path";
import { chromium } from "playwright-core";

const dist = resolve(import.meta.dirname, "../../dist");
const fixtures = resolve(import.meta.dirname, "fixtures");
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".png": "image/png", ".webp": "image/webp", ".svg": "image/svg+xml",
  ".woff2": "font/woff2", ".woff": "font/woff" };

function serveDist() {
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, "http://127.0.0.1").pathname));
    const file = resolve(dist, "." + (path === "/" ? "/index.html" : path));
    if (!file.startsWith(dist + sep) || !existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "Content-Type": TYPES[extname(file)] ?? "application/octet-stream" }).end(readFileSync(file));
  });
  return new Promise((ok) => server.listen(0, "127.0.0.1", () => ok({ server, url: `http://127.0.0.1:${server.address().port}/` })));
}

const chromePath = execFileSync("sh", ["-c", "command -v chromium || command -v chromium-browser"]).toString().trim();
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
  page.invokes = [];
  page.on("request", (request) => {
    const at = request.url().indexOf("/__invoke/");
    if (at >= 0) page.invokes.push(decodeURIComponent(request.url().slice(at + 10)));
  });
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

async function previewSuite(browser, url) {
  await check("preview: a new player adds an offline account, which becomes active", async () => {
    const page = await openPage(browser, url, { seed: FRESH_SEED });
    await toAccounts(page, { preview: true });
    await page.locator(".account-welcome", { hasText: "Connect an account to play" }).waitFor();
    await saveArtifact(page, "accounts-empty-1280.png");
    await page.locator(".account-welcome button", { hasText: "Add first account" }).click();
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
    if (stored.accounts.length !== 1 || stored.activeAccountId !== stored.accounts[0].id || !stored.accounts[0].id.startsWith("offline-")) {
      throw new Error(`stored ${JSON.stringify(stored)}`);
    }
    // The header chip follows the active account.
    await page.locator(".header-account, header", { hasText: "Steve_01" }).first().waitFor();
    await page.close();
  });

  await check("preview: Enter in an empty field shows the provider's refusal; closing the sign-in window shows nothing", async () => {
    const page = await openPage(browser, url, { seed: FRESH_SEED, init: () => { window.__SKERRY_PREVIEW_SIGN_IN__ = "closed"; } });
    await toAccounts(page, { preview: true });
    await page.locator(".account-welcome button", { hasText: "Add first account" }).click();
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
    if ((await storedAccounts(page))?.accounts?.length) throw new Error("an account was stored");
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
    const page = await openPage(browser, url, { seed: FRESH_SEED });
    await toAccounts(page, { preview: true });
    await page.locator(".account-welcome button", { hasText: "Add first account" }).click();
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
    const stored = (await storedAccounts(page)).accounts[0].profile;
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
