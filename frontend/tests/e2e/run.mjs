// Drives the built page in the machine's Chromium: preview mode from a loopback server, and the
// development host when SKERRY_DEVHOST names it.
import { spawn, execFileSync } from "node:child_process";
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, existsSync, mkdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve, sep } from "node:path";
import { chromium } from "playwright-core";

const dist = resolve(import.meta.dirname, "../../dist");
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".png": "image/png", ".webp": "image/webp", ".svg": "image/svg+xml" };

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

function startDevhost(program) {
  const child = spawn(program, ["--port", "0"], { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((ok, fail) => {
    let buffer = "";
    child.stdout.on("data", (chunk) => {
      buffer += chunk;
      const line = buffer.split("\n")[0];
      if (buffer.includes("\n")) {
        const match = /^devhost (http:\/\/127\.0\.0\.1:\d+\/\S*)/.exec(line);
        match ? ok({ child, url: match[1] }) : fail(new Error(`unexpected devhost line: ${line}`));
      }
    });
    child.on("exit", (code) => fail(new Error(`devhost exited with ${code}`)));
  });
}

const chromePath = execFileSync("sh", ["-c", "command -v chromium || command -v chromium-browser"]).toString().trim();
const results = { passed: 0, failed: 0 };

async function check(name, body) {
  try {
    await body();
    results.passed += 1;
    console.log(`ok   ${name}`);
  } catch (error) {
    results.failed += 1;
    console.log(`FAIL ${name}\n     ${String(error?.stack ?? error).split("\n").slice(0, 4).join("\n     ")}`);
  }
}

async function openPage(context, url, { observe } = {}) {
  const page = await context.newPage();
  if (observe) await page.addInitScript(() => { window.__SKERRY_PREVIEW_CALLS__ = []; });
  await page.goto(url);
  return page;
}

const splashGone = (page) => page.waitForFunction(() => !document.getElementById("splash"), null, { timeout: 15_000 });
const emit = (page, event, payload, viaShell) =>
  page.evaluate(([e, p, shell]) => {
    if (shell && window.__SKERRY_TEST_EMIT__) window.__SKERRY_TEST_EMIT__(e, p);
    else window.dispatchEvent(new CustomEvent(`skerryclient:${e}`, { detail: p }));
  }, [event, payload, viaShell]);

async function suite(label, context, url, { preview }) {
  const withHash = (hash) => url.replace(/#.*$/, "") + hash + (url.includes("#token=") ? "" : "");
  await check(`${label}: the splash walks through its steps and disappears`, async () => {
    const page = await openPage(context, url);
    const seen = new Set();
    const titles = page.evaluate(() => new Promise((ok) => {
      const seenTitles = [];
      const watch = () => {
        const el = document.getElementById("splash-title");
        if (!el) return ok(seenTitles);
        if (seenTitles.at(-1) !== el.textContent) seenTitles.push(el.textContent);
        requestAnimationFrame(watch);
      };
      watch();
    }));
    await splashGone(page);
    for (const t of await titles) seen.add(t);
    if (!seen.has("Getting Ready") && !seen.has("Checking for Updates") && !seen.has("Starting SkerryClient")) throw new Error(`titles: ${[...seen]}`);
    if (!seen.has("Ready")) throw new Error(`never showed Ready: ${[...seen]}`);
    if (process.env.SKERRY_ARTIFACTS && preview) {
      mkdirSync(process.env.SKERRY_ARTIFACTS, { recursive: true });
      await page.waitForTimeout(400);
      await page.screenshot({ path: join(process.env.SKERRY_ARTIFACTS, "home.png") });
    }
    await page.close();
  });

  await check(`${label}: the five screens are reachable by the dock and by hash`, async () => {
    const page = await openPage(context, url);
    await splashGone(page);
    for (const [label, heading] of [["Profiles", "Custom Profiles"], ["Partners", "Partner Servers"], ["Accounts", "Accounts"], ["Settings", "Settings"]]) {
      await page.locator(".launcher-dock button", { hasText: label }).click();
      await page.locator(".page-header h1", { hasText: heading }).waitFor();
      if ((await page.locator(".dock-button.is-active").innerText()).trim() !== label) throw new Error(`${label} not active`);
    }
    await page.locator(".launcher-dock button", { hasText: "Home" }).click();
    await page.locator(".home-page").waitFor();
    await page.evaluate(() => { window.location.hash = "/partners"; });
    await page.locator(".page-header h1", { hasText: "Partner Servers" }).waitFor();
    await page.evaluate(() => { window.location.hash = "#unknown"; });
    await page.locator(".home-page").waitFor();
    await page.close();
  });

  await check(`${label}: the language menu switches texts`, async () => {
    const page = await openPage(context, url);
    await splashGone(page);
    await page.locator(".language-button").click();
    await page.locator(".language-popover button", { hasText: "Deutsch" }).click();
    await page.locator(".launcher-dock button", { hasText: "Einstellungen" }).waitFor();
    if ((await page.getAttribute("html", "lang")) !== "de") throw new Error("document language not de");
    await page.locator(".language-button").click();
    await page.locator(".language-popover button", { hasText: "English" }).click();
    await page.locator(".launcher-dock button", { hasText: "Settings" }).waitFor();
    await page.close();
  });

  if (preview) {
    await check(`${label}: download progress moves the panel; pause, resume and cancel reach the back-end`, async () => {
      const page = await openPage(context, url, { observe: true });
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

    await check(`${label}: a crashed game opens the crash dialog`, async () => {
      const page = await openPage(context, url);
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
}

const userDataDir = mkdtempSync(join(tmpdir(), "skerry-e2e-"));
const context = await chromium.launchPersistentContext(userDataDir, {
  executablePath: chromePath,
  headless: true,
  viewport: { width: 1280, height: 800 },
  args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});
const { server, url } = await serveDist();
let devhost;
try {
  await suite("preview", context, url, { preview: true });
  if (process.env.SKERRY_DEVHOST) {
    devhost = await startDevhost(process.env.SKERRY_DEVHOST);
    await suite("devhost", context, devhost.url, { preview: false });
  }
} catch (error) {
  results.failed += 1;
  console.log(`FAIL set-up: ${error?.stack ?? error}`);
} finally {
  await context.close();
  server.close();
  devhost?.child.kill();
  rmSync(userDataDir, { recursive: true, force: true });
}
console.log(`${results.passed} passed, ${results.failed} failed`);
process.exit(results.failed ? 1 : 0);
