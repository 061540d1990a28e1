// Start-up benchmark: from process start to the first command the page gets answered, in the
// real window under Xvfb and in the development host driven by headless Chromium; then the
// launcher's own resident memory once idle, with WebKit's helper processes reported apart (the last
// run's in detail, and every run's together against the floor's).
//
// usage: node startup.mjs --window SKERRYCLIENT --probe PROBE.so --devhost DEVHOST
//                         --endpoints-tool TOOL [--runs N] [--only window|devhost|phases]
// --only phases runs the floor and the window once each with a second preload that writes a
// timeline of their start-up steps (process, GTK, web context, each asset served, page messages).
// --player returning seeds each fresh home with an offline account, a vanilla profile and a stand-in
// for the bundled Java, so the start-up ends on Home with its 3-D figure (a fresh home stops at the
// splash: the components cannot be fetched from the closed loopback port).
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { createRequire } from "node:module";

const options = { runs: "7" };
for (let i = 2; i < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
const runs = Number(options.runs);
const endpointsJson = execFileSync(options["endpoints-tool"]).toString();
const pageSize = Number(execFileSync("getconf", ["PAGESIZE"]).toString());
const clockTicks = Number(execFileSync("getconf", ["CLK_TCK"]).toString());

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const now = () => Number(process.hrtime.bigint()) / 1e6;
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const mb = (bytes) => (bytes / (1024 * 1024)).toFixed(1) + " MB";

// A fresh home per run, every outside host pointed at a closed loopback port.
function freshEnvironment(extra) {
  const home = mkdtempSync(join(tmpdir(), "skerry-bench-startup-"));
  for (const d of ["data", "config", "cache"]) mkdirSync(join(home, d));
  writeFileSync(join(home, "endpoints.json"), endpointsJson);
  if (options.player === "returning") seedReturningPlayer(join(home, "data", "SkerryClient"));
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, "data"), XDG_CONFIG_HOME: join(home, "config"),
    XDG_CACHE_HOME: join(home, "cache"), NO_AT_BRIDGE: "1", SKERRYCLIENT_ENDPOINTS: join(home, "endpoints.json"), ...extra };
  return { home, env };
}

function seedReturningPlayer(root) {
  const id = "offline-bench";
  mkdirSync(join(root, ".skerryclient", "profiles", "bench"), { recursive: true });
  writeFileSync(join(root, "accounts.json"), JSON.stringify({ activeAccountId: id, accounts: [
    { id, type: "OFFLINE", authState: "offline", profile: { username: "Bench_Player", uuid: "00000000-0000-3000-8000-000000000000" } },
  ] }));
  // The bootstrap finds Java 25 installed and downloads nothing; it only asks the version.
  const java = join(root, ".skerryclient", "runtimes", "Eclipse-Temurin-Bundle", "java-25", "bin");
  mkdirSync(java, { recursive: true });
  writeFileSync(join(java, "java"), `#!/bin/sh\necho 'openjdk version "25.0.1" 2025-10-21' >&2\n`, { mode: 0o755 });
  writeFileSync(join(root, ".skerryclient", "profiles", "bench", "profile.json"), JSON.stringify({
    id: "bench", name: "Bench", version: "1.21.1", javaPath: "", memory: 4096, memoryAuto: true, modLoader: "vanilla",
    createdAt: "2026-01-01T00:00:00.000Z",
  }));
}

function stat(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, "utf8");
    const close = text.lastIndexOf(")");
    const fields = text.slice(close + 2).split(" ");
    return { comm: text.slice(text.indexOf("(") + 1, close), ppid: Number(fields[1]),
      cpu: Number(fields[11]) + Number(fields[12]) };
  } catch { return null; }
}

function rss(pid) {
  try {
    const pages = Number(readFileSync(`/proc/${pid}/statm`, "utf8").split(" ")[1]);
    return pages * pageSize;
  } catch { return 0; }
}

function descendants(root) {
  const parents = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    const s = stat(name);
    if (s) parents.set(Number(name), s);
  }
  const out = [];
  const walk = (pid) => {
    for (const [child, s] of parents) if (s.ppid === pid) { out.push({ pid: child, comm: s.comm }); walk(child); }
  };
  walk(root);
  return out;
}

// Idle: the launcher and its helpers used no CPU for a whole second (or 15 s passed).
async function waitIdle(pid) {
  const total = () => [pid, ...descendants(pid).map((d) => d.pid)].reduce((n, p) => n + (stat(p)?.cpu ?? 0), 0);
  const until = now() + 15000;
  let last = total();
  while (now() < until) {
    await sleep(1000);
    const next = total();
    if (next - last <= clockTicks / 100) return;
    last = next;
  }
}

// Private memory against pages of shared libraries, which other processes may share.
function residentParts(pid) {
  const out = {};
  try {
    for (const line of readFileSync(`/proc/${pid}/status`, "utf8").split("\n")) {
      const m = /^(RssAnon|RssFile|RssShmem):\s+(\d+) kB/.exec(line);
      if (m) out[m[1]] = Number(m[2]) * 1024;
    }
  } catch {}
  return out;
}

async function memory(pid) {
  await waitIdle(pid);
  const helpers = descendants(pid).map((d) => ({ ...d, rss: rss(d.pid) })).filter((d) => d.rss > 0);
  return { own: rss(pid), parts: residentParts(pid), helpers };
}

function ended(child) {
  return new Promise((ok) => (child.exitCode !== null || child.signalCode !== null ? ok() : child.once("exit", ok)));
}

async function stop(child, home) {
  const running = () => child.exitCode === null && child.signalCode === null;
  const helpers = child.pid ? descendants(child.pid) : [];
  if (running()) child.kill("SIGTERM");
  await Promise.race([ended(child), sleep(3000)]);
  if (running()) child.kill("SIGKILL");
  await ended(child);
  // WebKit's helpers outlive the launcher for a while (writing their caches into the home); a
  // busy machine can keep them for seconds, so they get a moment to end, then are ended.
  // A pid counts only while it still names the same program, so a reused pid is never ended.
  const alive = () => helpers.filter((h) => stat(h.pid)?.comm === h.comm).map((h) => h.pid);
  for (const until = now() + 5000; alive().length && now() < until; ) await sleep(50);
  for (const pid of alive()) try { process.kill(pid, "SIGKILL"); } catch {}
  for (const until = now() + 2000; alive().length && now() < until; ) await sleep(50);
  rmSync(home, { recursive: true, force: true, maxRetries: 20, retryDelay: 50 });
}

async function withXvfb(body) {
  if (process.env.DISPLAY) return body(process.env.DISPLAY);
  // Xvfb picks a free display and writes its number to the pipe.
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
    { stdio: ["ignore", "ignore", "inherit", "pipe"] });
  const display = await new Promise((ok, fail) => {
    xvfb.stdio[3].once("data", (d) => ok(":" + d.toString().trim()));
    xvfb.once("exit", (code) => fail(new Error("Xvfb exited with " + code)));
  });
  try { return await body(display); } finally { xvfb.kill("SIGTERM"); await ended(xvfb); }
}

async function windowRun(display, sampleMemory, program = options.window, extra = {}, linger = 0) {
  const { home, env } = freshEnvironment({ DISPLAY: display, LD_PRELOAD: options.probe, SKERRY_BENCH_PROBE_FD: "3", ...extra });
  env.SKERRY_BENCH_T0_NS = String(process.hrtime.bigint());
  const started = now();
  const child = spawn(program, [], { env, stdio: ["ignore", "ignore", "inherit", "pipe"] });
  try {
    await new Promise((ok, fail) => {
      child.stdio[3].once("data", ok);
      child.once("exit", (code, signal) => fail(new Error("the window exited with " + (signal ?? code))));
      setTimeout(() => fail(new Error("no answered command within 30 s")), 30000);
    });
    const ms = now() - started;
    if (linger) await sleep(linger);
    return { ms, mem: sampleMemory ? await memory(child.pid) : null };
  } finally { await stop(child, home); }
}

async function devhostRun(browser, sampleMemory) {
  const { home, env } = freshEnvironment({});
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const answered = new Promise((ok) => page.on("requestfinished", (r) => r.url().includes("/__invoke/") && ok(now())));
  const started = now();
  const child = spawn(options.devhost, [], { env, stdio: ["ignore", "pipe", "inherit"] });
  try {
    const first = await new Promise((ok, fail) => {
      createInterface({ input: child.stdout }).once("line", ok);
      child.once("exit", (code) => fail(new Error("the devhost exited with " + code)));
    });
    const listening = now() - started;
    const address = /^devhost (\S+)$/.exec(first)?.[1];
    if (!address) throw new Error("unexpected first line: " + first);
    await page.goto(address);
    const ms = (await Promise.race([answered, sleep(30000).then(() => { throw new Error("no answer in 30 s"); })])) - started;
    return { ms, listening, mem: sampleMemory ? await memory(child.pid) : null };
  } finally { await context.close(); await stop(child, home); }
}

function report(name, results) {
  const times = results.map((r) => r.ms);
  console.log(`${name}: first answered command, median ${median(times).toFixed(0)} ms over ${times.length} runs` +
    ` (min ${Math.min(...times).toFixed(0)}, max ${Math.max(...times).toFixed(0)}; target < 500 ms)`);
  if (results[0].listening !== undefined)
    console.log(`${name}: of which the host printing its address, median ${median(results.map((r) => r.listening)).toFixed(0)} ms` +
      " (the rest is Chromium loading the page)");
  const mem = results.findLast((r) => r.mem)?.mem;
  if (!mem) return;
  const parts = Object.entries(mem.parts).map(([k, v]) => `${k} ${mb(v)}`).join(", ");
  console.log(`${name}: launcher process resident once idle ${mb(mem.own)} (${parts}; target < 60 MB)`);
  if (mem.parts.RssAnon !== undefined)
    console.log(`${name}: its own anonymous memory (RssAnon) ${mb(mem.parts.RssAnon)} (target < 40 MB)`);
  for (const h of mem.helpers) console.log(`${name}:   helper ${h.comm} (pid ${h.pid}) ${mb(h.rss)}`);
  if (mem.helpers.length)
    console.log(`${name}:   helpers together ${mb(mem.helpers.reduce((n, h) => n + h.rss, 0))}`);
}

// One unmeasured run first warms the page cache, as a user's second start would be.
async function series(run) {
  await run(false);
  const out = [];
  for (let i = 0; i < runs; ++i) out.push(await run(i === runs - 1));
  return out;
}

// Both timelines are in milliseconds since the process was spawned (node's clock is the monotonic one).
async function phases(display) {
  const dir = mkdtempSync(join(tmpdir(), "skerry-bench-phases-"));
  try {
    for (const [name, program] of [["floor", options.floor], ["window", options.window]]) {
      await windowRun(display, false, program);
      const log = join(dir, name + ".log");
      const extra = { LD_PRELOAD: `${options.probe}:${options.phases}`, SKERRY_BENCH_PHASES: log };
      const { ms } = await windowRun(display, false, program, extra, 1500);
      console.log(`${name}: first answered command after ${ms.toFixed(0)} ms`);
      for (const line of readFileSync(log, "utf8").split("\n").filter(Boolean)) console.log(`${name}: ${line}`);
    }
  } finally { rmSync(dir, { recursive: true, force: true }); }
}

if (options.only === "phases") {
  await withXvfb(phases);
} else if (options.only !== "devhost") {
  await withXvfb(async (display) => {
    // Runs alternate between the floor and the launcher so that both see the same machine load.
    const floor = [];
    const launcher = [];
    await windowRun(display, false, options.floor);
    await windowRun(display, false);
    for (let i = 0; i < runs; ++i) {
      floor.push(await windowRun(display, true, options.floor));
      launcher.push(await windowRun(display, true));
    }
    report("floor (minimal WebKitGTK program)", floor);
    report("window", launcher);
    // Every run's helpers, since a single sample of WebKit's processes varies by some 10 MB.
    const helpers = (rs) => rs.map((r) => r.mem.helpers.reduce((n, h) => n + h.rss, 0));
    const floorHelpers = median(helpers(floor));
    const windowHelpers = median(helpers(launcher));
    console.log(`helpers together, median over ${runs} runs: window ${mb(windowHelpers)} (${helpers(launcher).map(mb).join(", ")}),` +
      ` floor ${mb(floorHelpers)} (${helpers(floor).map(mb).join(", ")}): ${(windowHelpers / floorHelpers).toFixed(2)}x (target at most 1.5x)`);
    const ratio = median(launcher.map((r) => r.ms)) / median(floor.map((r) => r.ms));
    console.log(`window over floor: ${ratio.toFixed(2)}x (target at most 1.25x)`);
  });
}
if (options.only !== "window" && options.only !== "phases") {
  const require = createRequire(join(process.env.NODE_PATH || ".", "noop.js"));
  const { chromium } = require("playwright-core");
  const executablePath = execFileSync("sh", ["-c", "command -v chromium || command -v chromium-browser"]).toString().trim();
  const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await chromium.launch({ executablePath, headless: true, args });
  try { report("devhost", await series((mem) => devhostRun(browser, mem))); } finally { await browser.close(); }
}
