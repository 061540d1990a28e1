// Cancel and Pause pressed between Play's steps, against the development host and loopback fakes:
// a Cancel on "Preparing …" starts no Java download, a Pause that lands after a step's transfer
// has closed holds the next step until Resume, a Pause pressed while the Java archive unpacks
// keeps Resume and Cancel on the bar through the step's closing event, and a Pause on
// "Finalizing …" whose answer comes late neither strands the game's start nor stays behind it.
import { get } from "node:https";
import { mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { GAME_VERSION, roadWithFakes, startDevhost, temurinArchive, writeFixtures } from "./newPlayer.mjs";
import { seedPlayer, slowJava } from "./launchBar.mjs";

const JAVA_17 = "/v3/binary/latest/17/ga/mac/x64/jre/hotspot/normal/eclipse";
const ESTIMATE_DELAY_MS = 6_000;

// The launch bar's fakes, plus a log of what was asked for, and a version document whose first
// fetch (the plan estimate's) is slow, so that "Preparing …" lasts.
function describeFakes(dir) {
  const routesFile = slowJava(writeFixtures(dir));
  const description = JSON.parse(readFileSync(routesFile, "utf8"));
  const versionDocument = description.routes.find((route) => route.path.endsWith(`/${GAME_VERSION}.json`));
  versionDocument.fault = { delayMs: ESTIMATE_DELAY_MS, times: 1 };
  description.routes.push({ path: "/__requests", requests: true });
  writeFileSync(routesFile, JSON.stringify(description));
  return { routesFile, versionPath: versionDocument.path, clientPath: description.routes.find((r) => r.path.endsWith("/client.jar")).path };
}

const requestsOf = (base, caFile) =>
  new Promise((ok, fail) => {
    get(`${base}/__requests`, { ca: readFileSync(caFile) }, (res) => {
      let body = "";
      res.on("data", (chunk) => { body += chunk; });
      res.on("end", () => ok(JSON.parse(body)));
    }).on("error", fail);
  });

// Runs `body` on a devhost of the road's home over its fakes, with a player and a fresh profile of
// theirs; the game, the devhost and the fakes are stopped whatever happens.
async function seededDevhost({ home, fakes, caFile, stopFakes }, player, profileName, body) {
  let devhost = null;
  try {
    devhost = await startDevhost(process.env.SKERRY_DEVHOST, home, fakes.base, caFile);
    await seedPlayer(devhost, player, profileName);
    await body(devhost);
  } finally {
    await devhost?.invoke("kill_game").catch(() => undefined);
    await devhost?.stop();
    stopFakes();
  }
}

// Waits for Home and presses Play on the fresh profile; gives the Play button.
async function pressPlay(page) {
  await page.waitForFunction(() => !document.getElementById("splash"), null, { timeout: 60_000 });
  const button = page.locator(".main-play-button");
  await button.locator("text=Download & play").waitFor();
  await button.click();
  return button;
}

const deferred = () => {
  let resolve;
  const promise = new Promise((ok) => { resolve = ok; });
  return { promise, resolve };
};

export async function launchControlRoad(browser, { check, openPage, scratch }) {
  if (!process.env.SKERRY_FAKE_SERVICES) {
    console.log("     note: SKERRY_FAKE_SERVICES is not set; the launch control checks are not run");
    return;
  }
  let paths;
  const { caFile, home, fakes, stopFakes } = await roadWithFakes(scratch, "launch-control", (dir) => {
    paths = describeFakes(dir);
    return paths.routesFile;
  });
  const asked = async (path) => (await requestsOf(fakes.base, caFile)).filter((r) => r.method === "GET" && r.path === path).length;
  const waitAsked = async (path, what) => {
    for (const end = Date.now() + 30_000; Date.now() < end; await new Promise((r) => setTimeout(r, 50))) if (await asked(path)) return;
    throw new Error(`${what} was never asked for`);
  };
  await seededDevhost({ home, fakes, caFile, stopFakes }, { username: "Control", uuid: "3c4d5e6f-7a8b-4c9d-8e0f-1a2b3c4d5e6f" }, "Held Run", async (devhost) => {

    await check("launch control: Cancel on Preparing … asks for no Java bytes and gives Play back at once, with no bar left", async () => {
      const page = await openPage(browser, devhost.url);
      const button = await pressPlay(page);
      await page.locator(".global-progress", { hasText: "Preparing Held Run" }).waitFor();
      // The estimate has sized the Java archive and now waits on the slow version document.
      await waitAsked(paths.versionPath, "the version document");
      const javaBefore = await asked(JAVA_17);
      const pressedAt = Date.now();
      await page.locator('button[aria-label="Cancel download"]').click();
      // The estimate still has seconds to go; the run does not wait for it.
      await button.locator("text=Download & play").waitFor({ timeout: ESTIMATE_DELAY_MS / 2 });
      await page.locator(".toast", { hasText: "Download cancelled" }).waitFor();
      if (await page.locator(".global-progress").count()) throw new Error("a progress bar is left after the cancel");
      // Past the estimate's end, when a run that went on would have started the Java step.
      await page.waitForTimeout(Math.max(0, pressedAt + ESTIMATE_DELAY_MS + 2_000 - Date.now()));
      const javaAfter = await asked(JAVA_17);
      if (javaAfter !== javaBefore) throw new Error(`the Java archive was asked for ${javaAfter - javaBefore} more time(s) after the cancel`);
      if ((await devhost.invoke("list_bundled_java_runtimes")).some((r) => r.majorVersion === 17 && r.installed)) throw new Error("Java 17 was installed");
      await page.close();
    });

    await check("launch control: a Pause that lands after the Java step's transfer closed holds the game download until Resume, then the game runs", async () => {
      // The page hears no events here, as when a step's last events come after its answer; the
      // Java step's answer is held until the Pause is in, so the Pause lands after the back-end
      // closed the step's transfer.
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      await context.route("**/__events*", (route) => route.abort());
      const javaDone = deferred();
      const releaseJava = deferred();
      await context.route("**/__invoke/setup_bundled_java_runtime", async (route) => {
        const response = await route.fetch({ timeout: 90_000 });
        javaDone.resolve();
        await releaseJava.promise;
        await route.fulfill({ response });
      });
      const page = await openPage(browser, devhost.url, { context });
      try {
        const button = await pressPlay(page);
        await Promise.race([javaDone.promise, page.waitForTimeout(60_000).then(() => { throw new Error("the Java step never ended"); })]);
        await page.locator('button[aria-label="Pause download"]').click();
        await page.locator('button[aria-label="Resume download"]').waitFor();
        releaseJava.resolve();
        // Long enough for a next step that did not wait to have fetched the small game files.
        await page.waitForTimeout(2_000);
        if (await asked(paths.clientPath)) throw new Error("the game download ran while the page showed Paused");
        await button.locator("text=Paused").waitFor({ timeout: 1_000 });
        // The back-end's pause holds only work that ran when it was pressed; none did, and the
        // page itself holds the run before its next step.
        const status = await devhost.invoke("get_transfer_status");
        if (status.paused !== false) throw new Error(`the back-end holds a pause with no work running: ${JSON.stringify(status)}`);
        await page.locator('button[aria-label="Resume download"]').click();
        await page.locator(".game-runtime-timer").waitFor({ timeout: 90_000 });
        if (!(await asked(paths.clientPath))) throw new Error("the game started without its client download");
      } finally {
        releaseJava.resolve();
        await context.close();
      }
    });
  });
}

// The Java 17 archive holds some tens of thousands of small files, so that after its last byte
// the step spends seconds unpacking, with no transfer checkpoint left to hold at a pause.
function slowUnpackJava(routesFile) {
  const dir = join(dirname(routesFile), "unpack-java");
  const top = "jdk-17.0.15+6-jre";
  const filler = join(dir, "tree", top, "Contents", "Home", "lib", "filler");
  for (let d = 0; d < 80; d += 1) {
    mkdirSync(join(filler, `d${d}`), { recursive: true });
    for (let f = 0; f < 500; f += 1) writeFileSync(join(filler, `d${d}`, `f${f}`), "x");
  }
  const description = JSON.parse(readFileSync(routesFile, "utf8"));
  const java17 = description.routes.find((route) => route.path === JAVA_17);
  java17.file = temurinArchive(dir, top, "17.0.15", null);
  description.routes.push({ path: "/__requests", requests: true });
  writeFileSync(routesFile, JSON.stringify(description));
  return { routesFile, archive: java17.file, clientPath: description.routes.find((r) => r.path.endsWith("/client.jar")).path };
}

// When each Java setup event reached the page, from before the page's scripts run.
function recordJavaEvents() {
  window.__javaEvents = [];
  const Source = window.EventSource;
  window.EventSource = class extends Source {
    constructor(...args) {
      super(...args);
      this.addEventListener("message", (e) => {
        const message = JSON.parse(e.data);
        if (message.event === "java-setup-progress") window.__javaEvents.push({ stage: message.payload?.stage, at: Date.now() });
      });
    }
  };
}

export async function pauseWhileUnpackingRoad(browser, { check, openPage, saveArtifact, scratch }) {
  if (!process.env.SKERRY_FAKE_SERVICES) {
    console.log("     note: SKERRY_FAKE_SERVICES is not set; the pause-while-unpacking check is not run");
    return;
  }
  let paths;
  const { caFile, home, fakes, stopFakes } = await roadWithFakes(scratch, "launch-pause-unpack", (dir) => {
    paths = slowUnpackJava(writeFixtures(dir));
    return paths.routesFile;
  });
  const asked = async (path) => (await requestsOf(fakes.base, caFile)).filter((r) => r.method === "GET" && r.path === path).length;
  await seededDevhost({ home, fakes, caFile, stopFakes }, { username: "Unpack", uuid: "5e6f7a8b-9c0d-4e1f-8a2b-3c4d5e6f7a8b" }, "Unpacking Java", async (devhost) => {

    await check("launch control: a Pause pressed after the Java archive's last byte keeps Resume and Cancel through the step's end, and Resume starts the game", async () => {
      const page = await openPage(browser, devhost.url, { init: recordJavaEvents });
      const button = await pressPlay(page);
      await page.locator(".global-progress", { hasText: "Adding Java 17 to Eclipse Temurin Bundle" }).waitFor({ timeout: 30_000 });
      // The whole archive is in once the step's counters reach its size.
      const size = statSync(paths.archive).size;
      for (const end = Date.now() + 30_000; ; await new Promise((r) => setTimeout(r, 20))) {
        const status = await devhost.invoke("get_transfer_status");
        if (status.downloaded === size && status.total === size) break;
        if (Date.now() > end) throw new Error(`the Java archive never arrived whole: ${JSON.stringify(status)}`);
      }
      await page.locator('button[aria-label="Pause download"]').click();
      await page.locator('button[aria-label="Resume download"]').waitFor();
      const pausedAt = await page.evaluate(() => Date.now());
      if ((await page.answer("setup_bundled_java_runtime", 60_000)) === undefined) throw new Error("the Java step never answered");
      const closing = (await page.evaluate(() => window.__javaEvents)).find((e) => e.stage === "complete");
      if (!closing) throw new Error("the Java step answered without its closing event");
      if (closing.at <= pausedAt) throw new Error("the archive unpacked before the Pause was in; this check needs a slower archive");
      // The run now waits before the game download, and says so.
      await page.waitForTimeout(1_500);
      await saveArtifact(page, "launch-paused-after-unpack.png");
      const panel = page.locator(".global-progress");
      const offered = async (label) => {
        const control = panel.locator(`button[aria-label="${label}"]`);
        return (await control.count()) === 1 && (await control.isEnabled());
      };
      if (!(await offered("Resume download"))) throw new Error(`the waiting run offers no Resume: ${await panel.innerText()}`);
      if (!(await offered("Cancel download"))) throw new Error(`the waiting run offers no Cancel: ${await panel.innerText()}`);
      if (await panel.locator(".progress-icon.is-complete").count()) throw new Error("the waiting run's bar shows a finished mark");
      await button.locator("text=Paused").waitFor({ timeout: 1_000 });
      if (await asked(paths.clientPath)) throw new Error("the game download ran while the page showed Paused");
      await panel.locator('button[aria-label="Resume download"]').click();
      await page.locator(".game-runtime-timer").waitFor({ timeout: 90_000 });
      if (!(await asked(paths.clientPath))) throw new Error("the game started without its client download");
      await page.close();
    });
  });
}

// A Pause pressed on "Finalizing …" just before the run's last wait ends, whose answer comes only
// after the page asked for the game's start: the page must not wait for that answer, nor leave the
// back-end holding the pause once it comes.
export async function pauseOnFinalizingRoad(browser, { check, openPage, scratch }) {
  if (!process.env.SKERRY_FAKE_SERVICES) {
    console.log("     note: SKERRY_FAKE_SERVICES is not set; the late Pause check is not run");
    return;
  }
  const { caFile, home, fakes, stopFakes } = await roadWithFakes(scratch, "launch-late-pause", (dir) => writeFixtures(dir));
  await seededDevhost({ home, fakes, caFile, stopFakes }, { username: "Finale", uuid: "6f7a8b9c-0d1e-4f2a-9b3c-4d5e6f7a8b9c" }, "Late Pause", async (devhost) => {

    await check("launch control: a Pause on Finalizing whose answer comes after the game's start was asked: the game runs, or Resume is offered and starts it", async () => {
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      const pressed = deferred();
      const launchAsked = deferred();
      let downloadAsked = false;
      let reloads = 0;
      let pauses = 0;
      await context.route("**/__invoke/download_version", async (route) => {
        downloadAsked = true;
        await route.continue();
      });
      // After the game download the run reloads the installed versions twice: once after the
      // download, once on Finalizing. The second answer waits for the Pause, so that the press
      // lands on that step just before its last wait.
      await context.route("**/__invoke/get_installed_versions", async (route) => {
        const response = await route.fetch({ timeout: 90_000 });
        if (downloadAsked && ++reloads === 2) await pressed.promise;
        await route.fulfill({ response });
      });
      // The Pause reaches the back-end; its answer reaches the page once the game's start is asked.
      await context.route("**/__invoke/set_transfer_paused", async (route) => {
        const response = await route.fetch({ timeout: 90_000 });
        if (++pauses === 1) await launchAsked.promise;
        await route.fulfill({ response });
      });
      await context.route("**/__invoke/launch_game", async (route) => {
        launchAsked.resolve();
        await route.continue();
      });
      const page = await openPage(browser, devhost.url, { context });
      try {
        await pressPlay(page);
        await page.locator(".global-progress", { hasText: "Finalizing SkerryClient profile" }).waitFor({ timeout: 90_000 });
        await page.locator('button[aria-label="Pause download"]').click();
        pressed.resolve();
        const resume = page.locator('button[aria-label="Resume download"]');
        const first = await Promise.race([
          launchAsked.promise.then(() => "launch"),
          resume.waitFor({ timeout: 30_000 }).then(() => "resume", () => "nothing"),
        ]);
        if (first === "nothing") throw new Error("the page neither asked for the game's start nor offered Resume");
        if (first === "resume") await resume.click();
        await page.locator(".game-runtime-timer").waitFor({ timeout: 60_000 }).catch(async () => {
          const panel = (await page.locator(".global-progress").count()) ? await page.locator(".global-progress").innerText() : "no bar";
          const status = await devhost.invoke("get_transfer_status");
          throw new Error(`the game never ran (${first}): the panel shows ${JSON.stringify(panel)}, the back-end ${JSON.stringify(status)}`);
        });
        if ((await devhost.invoke("is_game_running")) !== true) throw new Error("the back-end does not see the game running");
        // The late answer changed nothing: no pause is left with the game running and no bar.
        for (const end = Date.now() + 10_000; (await devhost.invoke("get_transfer_status")).paused; await new Promise((r) => setTimeout(r, 100))) {
          if (Date.now() > end) throw new Error("the back-end still holds the late pause");
        }
        if (await page.locator('button[aria-label="Resume download"]').count()) throw new Error("a Resume is left after the game started");
      } finally {
        pressed.resolve();
        launchAsked.resolve();
        await context.close();
      }
    });
  });
}
