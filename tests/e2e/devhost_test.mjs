// The development host in headless Chromium: the start page paints, the bridge round-trips
// commands and events, served bytes equal the embedded sources, the token and origin checks hold,
// and --port sets the port of the first line.
// usage: node devhost_test.mjs <skerryclient-devhost> <embedded_assets.json>
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { createServer } from "node:net";
import { request } from "node:http";

// ES modules ignore NODE_PATH: resolve playwright-core from the front-end's node_modules.
const require = createRequire(join(process.env.NODE_PATH || ".", "noop.js"));
const { chromium } = require("playwright-core");
const { writeEndpoints } = await import(new URL("../../frontend/tests/e2e/endpoints.mjs", import.meta.url));

const [devhostPath, manifestPath] = process.argv.slice(2);
const home = mkdtempSync(join(tmpdir(), "skerry-devhost-"));
// The start page runs the real start-up: every service it could reach is a closed loopback port, and
// no session bus (so no keyring) is reachable.
const isolated = (data) => ({ ...process.env, HOME: home, XDG_DATA_HOME: join(home, data), XDG_CONFIG_HOME: join(home, "config"),
  XDG_CACHE_HOME: join(home, "cache"), SKERRYCLIENT_ENDPOINTS: writeEndpoints(join(home, "endpoints.json")),
  DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(home, "no-session-bus")}` });
const child = spawn(devhostPath, [], {
  env: isolated("data"),
  stdio: ["ignore", "pipe", "inherit"],
});
function firstLine(proc) {
  return new Promise((resolve, reject) => {
    createInterface({ input: proc.stdout }).once("line", resolve);
    proc.once("exit", (code) => reject(new Error("devhost exited with " + code)));
  });
}

function freePort() {
  return new Promise((resolve) => {
    const server = createServer().listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// node:http lets a test send the Host header a browser would send for another name.
function rawStatus(base, method, path, headers) {
  const { port } = new URL(base);
  return new Promise((resolve, reject) => {
    const req = request({ host: "127.0.0.1", port, method, path, headers }, (res) => {
      res.resume();
      resolve(res.statusCode);
    });
    req.on("error", reject);
    req.end(method === "POST" ? "{}" : undefined);
  });
}

let browser;
const failures = [];
async function check(name, body) {
  try {
    await body();
    console.log("ok -", name);
  } catch (e) {
    failures.push(name);
    console.log("not ok -", name, "\n", e);
  }
}

try {
  const first = await firstLine(child);
  const m = /^devhost (http:\/\/127\.0\.0\.1:(\d+))\/#token=([0-9a-f]+)$/.exec(first);
  assert.ok(m, "first line: " + first);
  const [, base, , token] = m;

  const chromiumPath = execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();
  const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync"];  // playwright gives each launch a fresh profile
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args });
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(`${base}/#token=${token}`);

  await check("the start page paints its splash", async () => {
    await page.waitForSelector("#splash", { state: "attached", timeout: 15000 });
    const box = await page.locator("#splash").boundingBox();
    assert.ok(box && box.width > 0 && box.height > 0, "splash has no size");
  });

  await check("the bridge answers commands and rejects unknown ones", async () => {
    const out = await page.evaluate(async () => {
      const ipc = window.__SKERRY_IPC__;
      const version = await ipc.invoke("plugin:app|version", {});
      let error = null;
      try { await ipc.invoke("nope", {}); } catch (e) { error = e; }
      return { version, error, hash: location.hash };
    });
    assert.equal(out.version, "1.3.14");
    assert.equal(out.error, "Command nope not found");
    assert.ok(!out.hash.includes("token"), "token left in the fragment");
  });

  await check("the bridge takes the token out of the fragment and leaves the rest as it was", async () => {
    // A bare page with only the bridge, so no router rewrites the fragment before it is read.
    const probe = "/bridge-probe.html";
    const html = '<!doctype html><script src="/__skerry/bridge.js"></script>' +
      "<script>window.__seen = { hash: location.hash, href: location.href };</script>";
    const cases = [
      [`#/accounts&token=${token}`, "#/accounts"],
      [`#token=${token}&/accounts`, "#/accounts"],
      [`#token=${token}`, ""],
      [`#/profiles?tab=2&token=${token}&x=1`, "#/profiles?tab=2&x=1"],
      [`#/a&&token=${token}`, "#/a&"],
    ];
    for (const search of ["", "?q=1"]) {
      for (const [fragment, expected] of cases) {
        const tab = await browser.newPage();
        try {
          await tab.route(base + probe + "*", (route) =>
            route.fulfill({ status: 200, contentType: "text/html", body: html }));
          await tab.goto(base + probe + search + fragment);
          const out = await tab.evaluate(async () => ({
            ...window.__seen,
            version: await window.__SKERRY_IPC__.invoke("plugin:app|version", {}),
          }));
          const where = (search + fragment).replace(token, "<token>");  // no token in the output
          assert.equal(out.hash, expected, where);
          assert.equal(out.href, base + probe + search + expected, where);
          assert.equal(out.version, "1.3.14", where);
        } finally {
          await tab.close();
        }
      }
    }
  });

  await check("events reach listeners until they unsubscribe", async () => {
    const got = await page.evaluate(async () => {
      const ipc = window.__SKERRY_IPC__;
      const seen = [];
      const unlisten = await ipc.listen("devhost-test", (p) => seen.push(p));
      await new Promise((r) => setTimeout(r, 300));
      await ipc.invoke("plugin:event|emit", { event: "devhost-test", payload: { n: 1 } });
      await new Promise((r) => setTimeout(r, 500));
      await unlisten();
      await ipc.invoke("plugin:event|emit", { event: "devhost-test", payload: { n: 2 } });
      await new Promise((r) => setTimeout(r, 500));
      return seen;
    });
    assert.deepEqual(got, [{ n: 1 }]);
  });

  await check("served bytes equal the embedded sources", async () => {
    const manifest = JSON.parse(readFileSync(manifestPath, "utf8"));
    assert.ok(manifest.entries.length > 0);
    const tag = '<script src="/__skerry/bridge.js"></script>';
    for (const entry of manifest.entries) {
      const res = await fetch(base + entry.path);
      assert.equal(res.status, 200, entry.path);
      let served = Buffer.from(await res.arrayBuffer());
      if (entry.mime === "text/html") {
        const text = served.toString("latin1");
        assert.ok(text.includes(tag), "bridge not injected into " + entry.path);
        served = Buffer.from(text.replace(tag, ""), "latin1");
      }
      assert.ok(served.equals(readFileSync(entry.source)), "bytes differ for " + entry.path);
    }
    const fallback = await (await fetch(base + "/profiles")).text();
    const index = await (await fetch(base + "/index.html")).text();
    assert.equal(fallback, index);
  });

  await check("calls and streams need the token and the host's own origin", async () => {
    const call = (headers) => fetch(base + "/__invoke/plugin:app%7Cversion",
      { method: "POST", headers: { "Content-Type": "application/json", ...headers }, body: "{}" });
    const good = await call({ "X-Devhost-Token": token });
    assert.equal(good.status, 200);
    assert.equal(await good.text(), '{"ok":true,"result":"1.3.14"}');
    const unknown = await fetch(base + "/__invoke/nope", { method: "POST", headers: { "X-Devhost-Token": token }, body: "{}" });
    assert.equal(unknown.status, 200);
    assert.equal(await unknown.text(), '{"ok":false,"error":"Command nope not found"}');
    // Same length, one digit off: the comparison must look at every character.
    const flipped = token.slice(0, -1) + (token.endsWith("0") ? "1" : "0");
    for (const headers of [{}, { "X-Devhost-Token": token + "0" }, { "X-Devhost-Token": flipped },
      { "X-Devhost-Token": token, Origin: "http://evil.example" },
      { "X-Devhost-Token": token, "Sec-Fetch-Site": "cross-site" }])
      assert.equal((await call(headers)).status, 403, JSON.stringify(headers));
    assert.equal((await fetch(base + "/__events")).status, 403);
    assert.equal((await fetch(base + "/__events?token=" + flipped)).status, 403);
    assert.equal((await fetch(base + "/__events?token=" + token, { headers: { Origin: "http://evil.example" } })).status, 403);
    assert.equal((await fetch(base + "/index.html", { headers: { Origin: "http://evil.example" } })).status, 403);
    // A rebound host name reaches 127.0.0.1 with another Host and no Origin.
    assert.equal(await rawStatus(base, "GET", "/index.html", { Host: "evil.example:" + new URL(base).port }), 403);
    assert.equal(await rawStatus(base, "POST", "/__invoke/plugin:app%7Cversion",
      { Host: "evil.example", "X-Devhost-Token": token }), 403);
    // A page of another origin cannot reach the commands even with the token in hand.
    const other = await browser.newPage();
    await other.goto("data:text/html,<p>other</p>");
    const status = await other.evaluate(async ([b, t]) => {
      try {
        const r = await fetch(b + "/__invoke/plugin:app%7Cversion",
          { method: "POST", headers: { "X-Devhost-Token": t }, body: "{}" });
        return r.status;
      } catch (e) { return "blocked"; }
    }, [base, token]);
    assert.notEqual(status, 200);
    // Nor load its files: a script tag sends no Origin, only the fetch metadata.
    const loaded = await other.evaluate((src) => new Promise((resolve) => {
      const script = document.createElement("script");
      script.src = src;
      script.onload = () => resolve("loaded");
      script.onerror = () => resolve("refused");
      document.head.appendChild(script);
    }), base + "/__skerry/bridge.js");
    assert.equal(loaded, "refused");
  });

  await check("--port picks the port of the address", async () => {
    const port = await freePort();
    const second = spawn(devhostPath, ["--port", String(port)], {
      env: isolated("data2"), stdio: ["ignore", "pipe", "inherit"] });
    try {
      const line = await firstLine(second);
      assert.match(line, new RegExp(`^devhost http://127\\.0\\.0\\.1:${port}/#token=[0-9a-f]{48}$`));
      assert.ok(!line.endsWith(token), "the token is fresh for each run");
    } finally { second.kill("SIGTERM"); }
  });
} finally {
  if (browser) await browser.close();
  child.kill("SIGTERM");
  rmSync(home, { recursive: true, force: true });
}
if (failures.length) {
  console.log(failures.length + " failed");
  process.exit(1);
}
