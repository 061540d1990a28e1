// A new player's road through the development host against loopback fakes: the first start
// downloads Java and reaches Home, a second start downloads nothing, and Play walks a fresh
// profile through every stage to a running game whose log shows in the console.
import { spawn, execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdirSync, readFileSync, realpathSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { writeEndpoints } from "./endpoints.mjs";

// The roles the fakes serve; the rest point at a closed loopback port. The page of a build without a
// control plane names none to the bootstrap, so its road is "not configured".
const SERVED_ROLES = ["gameMeta", "libraries", "assets", "adoptiumApi"];

export const GAME_VERSION = "1.20.1"; // needs Java 17, the machine's own
const BROKEN_VERSION = "1.20.2"; // its version document answers 500
const MARKER = "NewPlayerGame is running";

const GAME_SOURCE = `public class NewPlayerGame {
  public static void main(String[] args) throws Exception {
    String user = "";
    for (int i = 0; i + 1 < args.length; i++) if (args[i].equals("--username")) user = args[i + 1];
    System.out.println("${MARKER} for " + user);
    System.out.flush();
    while (true) Thread.sleep(1000);
  }
}
`;

const sha1 = (bytes) => createHash("sha1").update(bytes).digest("hex");

// A macOS Temurin archive whose java runs the machine's own Java. `claims` makes "-version" answer
// as that release (the bootstrap's Java 25 is only asked its version, never runs a game).
export function temurinArchive(dir, top, release, claims) {
  const realJava = realpathSync(execFileSync("sh", ["-c", "command -v java"]).toString().trim());
  const home = join(dir, "tree", top, "Contents", "Home");
  mkdirSync(join(home, "bin"), { recursive: true });
  const answer = claims
    ? `if [ "$1" = "-version" ]; then\n  echo 'openjdk version "${claims}" 2025-10-21' >&2\n  exit 0\nfi\n`
    : "";
  writeFileSync(join(home, "bin", "java"), `#!/bin/sh\n${answer}exec '${realJava}' "$@"\n`, { mode: 0o755 });
  writeFileSync(join(home, "release"), `JAVA_VERSION="${release}"\n`);
  const archive = join(dir, `${top}.tar.gz`);
  execFileSync("tar", ["-czf", archive, "-C", join(dir, "tree"), top]);
  return archive;
}

function buildGameJar(dir) {
  const src = join(dir, "game-src");
  mkdirSync(join(src, "classes"), { recursive: true });
  writeFileSync(join(src, "NewPlayerGame.java"), GAME_SOURCE);
  execFileSync("javac", ["-d", join(src, "classes"), join(src, "NewPlayerGame.java")]);
  const jar = join(dir, "client.jar");
  execFileSync("jar", ["cf", jar, "-C", join(src, "classes"), "."]);
  return jar;
}

// The documents the fakes serve: two Temurin archives, a manifest of two versions, one version
// whose client is the small game above, and an empty asset index.
export function writeFixtures(dir) {
  mkdirSync(dir, { recursive: true });
  const jdk25 = temurinArchive(dir, "jdk-25.0.1+8", "25.0.1", "25.0.1");
  const jre17 = temurinArchive(dir, "jdk-17.0.15+6-jre", "17.0.15", null);
  const jar = buildGameJar(dir);
  const jarBytes = readFileSync(jar);
  const index = JSON.stringify({ objects: {} });
  writeFileSync(join(dir, "index.json"), index);
  const version = {
    id: GAME_VERSION, type: "release", mainClass: "NewPlayerGame", javaVersion: { component: "java-runtime-gamma", majorVersion: 17 },
    assetIndex: { id: "new-player", sha1: sha1(index), size: index.length, totalSize: 0,
      url: `https://piston-meta.mojang.com/v1/packages/${sha1(index)}/new-player.json` },
    assets: "new-player",
    downloads: { client: { url: `https://piston-data.mojang.com/v1/objects/${sha1(jarBytes)}/client.jar`, sha1: sha1(jarBytes), size: jarBytes.length } },
    libraries: [],
    arguments: {
      game: ["--username", "${auth_player_name}", "--version", "${version_name}", "--gameDir", "${game_directory}", "--assetsDir", "${assets_root}",
        "--assetIndex", "${assets_index_name}", "--uuid", "${auth_uuid}", "--accessToken", "${auth_access_token}", "--userType", "${user_type}"],
      jvm: ["-Djava.library.path=${natives_directory}", "-cp", "${classpath}"],
    },
    releaseTime: "2023-06-12T13:25:51+00:00", time: "2023-06-12T13:25:51+00:00",
  };
  const versionText = JSON.stringify(version);
  writeFileSync(join(dir, "version.json"), versionText);
  const entry = (id, path, text) => ({ id, type: "release", url: `https://piston-meta.mojang.com${path}`, time: version.time,
    releaseTime: version.releaseTime, sha1: sha1(text), size: text.length });
  const manifest = { latest: { release: BROKEN_VERSION, snapshot: BROKEN_VERSION },
    versions: [entry(BROKEN_VERSION, `/v1/packages/broken/${BROKEN_VERSION}.json`, "{}"), entry(GAME_VERSION, `/v1/packages/np/${GAME_VERSION}.json`, versionText)] };
  const temurin = (major, image) => `/v3/binary/latest/${major}/ga/mac/x64/${image}/hotspot/normal/eclipse`;
  const routes = [
    // Java 25 arrives slowly enough for its stage to be drawn.
    { path: temurin(25, "jdk"), file: jdk25, contentType: "application/gzip", fault: { trickleBytes: 64, trickleEveryMs: 150 } },
    { path: temurin(17, "jre"), file: jre17, contentType: "application/gzip" },
    { path: "/mc/game/version_manifest_v2.json", json: manifest },
    { path: `/v1/packages/np/${GAME_VERSION}.json`, file: "version.json", contentType: "application/json" },
    { path: `/v1/packages/broken/${BROKEN_VERSION}.json`, text: "{}", fault: { status: 500 } },
    { path: version.assetIndex.url.replace("https://piston-meta.mojang.com", ""), file: "index.json", contentType: "application/json" },
    { path: version.downloads.client.url.replace("https://piston-data.mojang.com", ""), file: "client.jar", contentType: "application/java-archive" },
  ];
  writeFileSync(join(dir, "routes.json"), JSON.stringify({ routes }));
  return join(dir, "routes.json");
}

// Starts a program and resolves with its first line of output once `pattern` matches it.
export function startLine(program, args, env, pattern) {
  const child = spawn(program, args, { stdio: ["pipe", "pipe", "inherit"], env });
  return new Promise((ok, fail) => {
    let buffer = "";
    child.stdout.on("data", (chunk) => {
      buffer += chunk;
      if (!buffer.includes("\n")) return;
      const line = buffer.split("\n")[0];
      const match = pattern.exec(line);
      match ? ok({ child, match }) : fail(new Error(`${program}: unexpected first line: ${line}`));
    });
    child.on("exit", (code) => fail(new Error(`${program} exited with ${code}`)));
  });
}

export async function startFakes(program, description, caFile) {
  const { child, match } = await startLine(program, ["--ca-out", caFile, description], process.env, /^(https:\/\/127\.0\.0\.1:\d+)/);
  return { child, base: match[1] };
}

// A road's own home and fakes under the run's scratch folder; `describe` writes the fakes'
// description into the folder it is given and returns its path.
export async function roadWithFakes(scratch, name, describe) {
  const root = join(scratch, name);
  const caFile = join(root, "ca.pem");
  const home = join(root, "home");
  mkdirSync(home, { recursive: true });
  const fakes = await startFakes(process.env.SKERRY_FAKE_SERVICES, describe(join(root, "fakes")), caFile);
  const stopFakes = () => {
    fakes.child.stdin.end();
    fakes.child.kill();
  };
  return { caFile, home, fakes, stopFakes };
}

// `served` names the roles the fakes answer; every other role is closed.
export async function startDevhost(program, home, fakesBase, caFile, served = SERVED_ROLES) {
  const data = join(home, "data");
  mkdirSync(data, { recursive: true });
  const endpoints = writeEndpoints(join(home, "endpoints.json"), Object.fromEntries(served.map((role) => [role, fakesBase])));
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: data, XDG_CONFIG_HOME: join(home, "config"), XDG_CACHE_HOME: join(home, "cache"),
    SKERRYCLIENT_ENDPOINTS: endpoints, SKERRYCLIENT_CA_FILE: caFile, DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(home, "no-session-bus")}` };
  const { child, match } = await startLine(program, ["--port", "0"], env, /^devhost (http:\/\/127\.0\.0\.1:\d+)\/#token=(\S+)/);
  const origin = match[1];
  const token = match[2];
  const invoke = async (name, args = {}) => {
    const res = await fetch(`${origin}/__invoke/${name}`, {
      method: "POST", headers: { "X-Devhost-Token": token, Origin: origin, "Content-Type": "application/json" }, body: JSON.stringify(args),
    });
    const answer = await res.json();
    if (!answer.ok) throw new Error(`${name}: ${answer.error}`);
    return answer.result;
  };
  const stop = () => new Promise((ok) => {
    if (child.exitCode !== null) return ok();
    child.once("exit", () => ok());
    child.kill();
  });
  return { child, url: `${origin}/#token=${token}`, data, invoke, stop };
}

// Splash titles and status lines in the order shown, from before the page's scripts run.
function recordSplash() {
  window.__splashLines = [];
  const note = () => {
    const title = document.getElementById("splash-title")?.textContent;
    const status = document.getElementById("splash-status")?.textContent;
    if (title === undefined) return;
    const line = `${title} | ${status}`;
    if (window.__splashLines.at(-1) !== line) window.__splashLines.push(line);
  };
  new MutationObserver(note).observe(document, { subtree: true, childList: true, characterData: true });
}

// Whether `wanted` appear in `list` in this order, each as part of a line.
export function hasInOrder(list, wanted) {
  let from = 0;
  for (const want of wanted) {
    const at = list.findIndex((line, i) => i >= from && line.includes(want));
    if (at < 0) return false;
    from = at + 1;
  }
  return true;
}

// Which file the bundled Java is: a new download would put a new file in its place.
const javaStamp = async (devhost) => {
  const bundled = await devhost.invoke("check_bundled_java");
  if (!bundled?.path) throw new Error(`no bundled Java: ${JSON.stringify(bundled)}`);
  const { ino, mtimeMs } = statSync(bundled.path);
  return `${bundled.path}:${ino}:${mtimeMs}`;
};

export async function newPlayerRoad(browser, t) {
  const { check, openPage, recordProgressPanel, saveArtifact, scratch } = t;
  if (!process.env.SKERRY_FAKE_SERVICES) {
    console.log("     note: SKERRY_FAKE_SERVICES is not set; the new player's road is not run");
    return;
  }
  const { caFile, home, fakes, stopFakes } = await roadWithFakes(scratch, "new-player", writeFixtures);
  let devhost = null;
  const start = async () => {
    await devhost?.stop();
    devhost = await startDevhost(process.env.SKERRY_DEVHOST, home, fakes.base, caFile);
    return devhost;
  };
  const openHome = async () => {
    const page = await openPage(browser, devhost.url, { init: recordSplash });
    await page.waitForFunction(() => !document.getElementById("splash"), null, { timeout: 60_000 });
    await page.locator(".home-page").waitFor();
    return page;
  };
  try {
    await check("new player: a fresh home downloads Java from the fakes, the splash shows its stages and Home follows", async () => {
      await start();
      const page = await openHome();
      const prepared = await page.answer("prepare_launcher_components");
      if (!prepared?.ok || prepared.result?.ready !== true || prepared.result?.java25 !== true) {
        throw new Error(`prepare_launcher_components: ${JSON.stringify(prepared)}`);
      }
      const update = prepared.result.companion?.startupUpdate;
      if (update?.checked !== false || update?.reason !== "SkerryClient API is not configured") throw new Error(`start-up update: ${JSON.stringify(update)}`);
      const lines = await page.evaluate(() => window.__splashLines);
      if (!hasInOrder(lines, ["Checking for Updates |", "Starting SkerryClient | Installing Eclipse Temurin Bundle · Java 25", "SkerryClient is ready",
        "Almost Ready |", "Ready | SkerryClient is ready"])) {
        throw new Error(`splash lines: ${lines.join(" / ")}`);
      }
      const bundled = await devhost.invoke("check_bundled_java");
      if (bundled?.version !== "25.0.1") throw new Error(`bundled Java: ${JSON.stringify(bundled)}`);
      // A fresh home has no account: the first-run setup asks for one over Home and cannot be put aside.
      const setup = page.locator(".first-run-setup.fast-account-modal");
      await setup.locator(".modal-header h2", { hasText: "Add Account" }).waitFor();
      await setup.locator(".microsoft-method button", { hasText: "Sign in with Microsoft" }).waitFor();
      if (await setup.getByLabel("Close").count()) throw new Error("the account step offers a close button");
      await snapshot(saveArtifact, page, "new-player-home.png");
      await page.close();
    });

    await check("new player: a second start finds Java ready and downloads nothing", async () => {
      const before = await javaStamp(devhost);
      await start();
      const page = await openHome();
      const lines = await page.evaluate(() => window.__splashLines);
      const prepared = await page.answer("prepare_launcher_components");
      if (!prepared?.ok || prepared.result?.ready !== true) throw new Error(`prepare_launcher_components: ${JSON.stringify(prepared)}`);
      if (lines.some((l) => l.includes("Installing Eclipse Temurin"))) throw new Error(`installed Java again: ${lines.join(" / ")}`);
      if (lines.at(-1) !== "Ready | SkerryClient is ready") throw new Error(`splash lines: ${lines.join(" / ")}`);
      if ((await javaStamp(devhost)) !== before) throw new Error("the bundled Java was replaced on a second start");
      await page.close();
    });

    // From here on the player has an account and a profile (the first-run setup is checked on its own):
    // they are made through the same commands the setup and the screens call.
    const accountsData = {
      activeAccountId: "offline-newplayer",
      accounts: [{ id: "offline-newplayer", type: "OFFLINE", profile: { username: "NewPlayer", uuid: "6f1d2a34-5b6c-4d7e-8f90-a1b2c3d4e5f6" } }],
    };
    const profileFor = async (name, version) => {
      const created = await devhost.invoke("create_profile", { name, version, javaPath: "auto", memory: 1024, memoryAuto: false, modLoader: "vanilla" });
      await devhost.invoke("set_selected_profile", { id: created.id });
      return created;
    };

    await check("new player: Play on a fresh profile walks every stage to a running game, and the console shows its log", async () => {
      await devhost.invoke("save_accounts", { accountsData });
      await profileFor("First World", GAME_VERSION);
      const page = await openPage(browser, devhost.url, { init: recordProgressPanel });
      await page.waitForFunction(() => !document.getElementById("splash"), null, { timeout: 60_000 });
      const button = page.locator(".main-play-button");
      await button.locator("text=Download & play").waitFor();
      await page.locator(".home-page", { hasText: "First World" }).waitFor();
      await snapshot(saveArtifact, page, "new-player-home-profile.png");
      await button.click();
      await page.locator(".game-runtime-timer").waitFor({ timeout: 60_000 }).catch(async (error) => {
        await saveArtifact(page, "new-player-launch-stuck.png");
        const lines = await page.evaluate(() => window.__panelLines);
        throw new Error(`${error.message.split("\n")[0]}; panel: ${lines.join(" / ")}; launch: ${JSON.stringify(await page.answer("launch_game", 0))?.slice(0, 600)}; asked: ${page.invokes.filter((n) => n !== "is_game_running").slice(-25).join(", ")}`);
      });
      await page.locator(".toast", { hasText: "Minecraft launched" }).waitFor();
      const lines = await page.evaluate(() => window.__panelLines.map((l) => l.split(" | ")[0]));
      const stages = ["Preparing First World", "Adding Java 17 to Eclipse Temurin Bundle", `Preparing Minecraft ${GAME_VERSION}`, "Finalizing SkerryClient profile"];
      if (!hasInOrder(lines, stages)) throw new Error(`panel lines: ${lines.join(" / ")}`);
      await expectAnswered(page, ["setup_bundled_java_runtime", "download_version", "verify_profile_integrity", "launch_game"]);
      if ((await devhost.invoke("is_game_running")) !== true) throw new Error("the back-end does not see the game running");
      if (await page.locator(".global-progress").count()) throw new Error("progress bar still shown once the game runs");
      await snapshot(saveArtifact, page, "new-player-launch-running.png");

      await page.locator(".session-tool", { hasText: "Game console" }).click();
      const dialog = page.getByRole("dialog", { name: "Minecraft Console" });
      await dialog.locator(".console-live").waitFor();
      await dialog.locator(".console-output", { hasText: `${MARKER} for NewPlayer` }).waitFor({ timeout: 15_000 });
      await snapshot(saveArtifact, page, "new-player-console.png");
      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "detached" });

      await button.click();
      await page.locator(".toast", { hasText: "Minecraft stopped" }).waitFor({ timeout: 15_000 });
      await button.locator("text=Play Minecraft").waitFor();
      if ((await devhost.invoke("is_game_running")) !== false) throw new Error("the game still runs after Stop");
      await page.locator(".launcher-dock button", { hasText: "Settings" }).click();
      await page.locator(".settings-tab", { hasText: "General" }).waitFor();
      await page.locator(".toggle-row", { hasText: "Repair missing game files" }).waitFor();
      await snapshot(saveArtifact, page, "new-player-settings.png");
      await page.close();
    });

    await check("new player: a version document answering 500 fails its stage in place and the page stays usable", async () => {
      await profileFor("Broken World", BROKEN_VERSION);
      const page = await openPage(browser, devhost.url);
      await page.waitForFunction(() => !document.getElementById("splash"), null, { timeout: 60_000 });
      await page.locator(".main-play-button", { hasText: "Download & play" }).click();
      // The stage's own error, as the back-end words it, is what the player reads.
      await page.waitForFunction(() => document.querySelector(".toast.toast-error"), null, { timeout: 30_000 });
      const failed = await page.answer("download_version");
      if (failed?.ok !== false || !failed.error) throw new Error(`download_version: ${JSON.stringify(failed)}`);
      await page.locator(".toast.toast-error", { hasText: failed.error }).waitFor();
      const panel = page.locator(".global-progress");
      await panel.waitFor();
      if ((await panel.locator(".progress-copy span").innerText()).split(" · ")[0] !== "failed") throw new Error("panel not marked failed");
      if (!(await panel.innerText()).includes(failed.error)) throw new Error(`panel: ${await panel.innerText()}`);
      if (page.invokes.includes("launch_game")) throw new Error("the game was started after a failed step");
      if ((await devhost.invoke("is_game_running")) !== false) throw new Error("a game runs after a failed step");
      await page.getByRole("button", { name: "Dismiss failed task" }).click();
      await panel.waitFor({ state: "detached" });
      await page.locator(".main-play-button:not([disabled])", { hasText: "Download & play" }).waitFor();
      await page.locator(".launcher-dock button", { hasText: "Settings" }).click();
      await page.locator(".settings-tab", { hasText: "Storage" }).waitFor();
      await page.close();
    });
  } finally {
    // A check that failed half-way must not leave its game behind.
    await devhost?.invoke("kill_game").catch(() => undefined);
    await devhost?.stop();
    stopFakes();
  }
}

// Screenshots are taken once the screen's own transitions have ended.
async function snapshot(saveArtifact, page, name) {
  await page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished.catch(() => undefined))));
  await saveArtifact(page, name);
}

async function expectAnswered(page, names) {
  for (const name of names) {
    const answer = await page.answer(name);
    if (!answer?.ok) throw new Error(`${name}: ${JSON.stringify(answer)}`);
  }
}
