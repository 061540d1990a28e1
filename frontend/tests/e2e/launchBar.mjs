// The launch bar of a fresh profile whose Java arrives slowly, sampled at every change the page
// draws: one overall bar that never moves back and stays below 100 % until the game runs.
import { randomBytes } from "node:crypto";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { GAME_VERSION, roadWithFakes, startDevhost, temurinArchive, writeFixtures } from "./newPlayer.mjs";

// Every drawn state of the progress panel, and when the game was first shown as running.
function sampleBar() {
  window.__bar = { samples: [], runningAt: null };
  const note = () => {
    if (window.__bar.runningAt === null && document.querySelector(".game-runtime-timer")) window.__bar.runningAt = window.__bar.samples.length;
    const panel = document.querySelector(".global-progress");
    if (!panel) return;
    const text = panel.querySelector(".progress-percentage")?.textContent ?? "";
    const width = panel.querySelector(".progress-fill")?.style.width ?? "";
    const message = panel.querySelector(".progress-copy strong")?.textContent ?? "";
    const last = window.__bar.samples.at(-1);
    if (last && last.text === text && last.width === width && last.message === message) return;
    window.__bar.samples.push({ text, width, message, percent: parseFloat(text), fill: parseFloat(width) });
  };
  new MutationObserver(note).observe(document, { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ["style"] });
}

// The Java 17 archive grows by a filler to several of the installer's 64 KB progress pieces and is
// sent slowly, so its stage lasts a while and its events, the transfer poll and the step's own
// updates interleave.
export function slowJava(routesFile) {
  const dir = join(dirname(routesFile), "slow-java");
  const top = "jdk-17.0.15+6-jre";
  mkdirSync(join(dir, "tree", top), { recursive: true });
  writeFileSync(join(dir, "tree", top, "filler.bin"), randomBytes(448 * 1024));
  const description = JSON.parse(readFileSync(routesFile, "utf8"));
  const java17 = description.routes.find((route) => route.path.includes("/17/ga/"));
  java17.file = temurinArchive(dir, top, "17.0.15", null);
  java17.fault = { trickleBytes: 32 * 1024, trickleEveryMs: 100 };
  writeFileSync(routesFile, JSON.stringify(description));
  return routesFile;
}

// An offline player, active, and a fresh vanilla profile of the game version, selected.
export async function seedPlayer(devhost, { username, uuid }, profileName) {
  const id = `offline-${username.toLowerCase()}`;
  await devhost.invoke("save_accounts", { accountsData: { activeAccountId: id, accounts: [{ id, type: "OFFLINE", profile: { username, uuid } }] } });
  const created = await devhost.invoke("create_profile", { name: profileName, version: GAME_VERSION, javaPath: "auto", memory: 1024, memoryAuto: false, modLoader: "vanilla" });
  await devhost.invoke("set_selected_profile", { id: created.id });
}

export async function launchBarRoad(browser, { check, openPage, saveArtifact, scratch }) {
  if (!process.env.SKERRY_FAKE_SERVICES) {
    console.log("     note: SKERRY_FAKE_SERVICES is not set; the launch bar check is not run");
    return;
  }
  const { caFile, home, fakes, stopFakes } = await roadWithFakes(scratch, "launch-bar", (dir) => slowJava(writeFixtures(dir)));
  let devhost = null;
  try {
    await check("launch bar: over a slow Java download the bar never moves back and stays below 100 % until the game runs", async () => {
      devhost = await startDevhost(process.env.SKERRY_DEVHOST, home, fakes.base, caFile);
      await seedPlayer(devhost, { username: "BarWatch", uuid: "0b1c2d3e-4f50-4a6b-8c7d-9e0f1a2b3c4d" }, "Slow Java");
      const page = await openPage(browser, devhost.url, { init: sampleBar });
      await page.waitForFunction(() => !document.getElementById("splash"), null, { timeout: 60_000 });
      const button = page.locator(".main-play-button");
      await button.locator("text=Download & play").waitFor();
      // The start-up's own bar came before; the run's begins with the click.
      await page.evaluate(() => { window.__bar.samples = []; });
      await button.click();
      await page.locator(".game-runtime-timer").waitFor({ timeout: 90_000 });
      const { samples, runningAt } = await page.evaluate(() => window.__bar);
      const seen = samples.map((s) => `${s.text} ${s.message}`).join(" / ");
      const java = samples.filter((s) => s.message === "Adding Java 17 to Eclipse Temurin Bundle");
      if (new Set(java.map((s) => s.text)).size < 2) throw new Error(`the Java stage was not seen moving: ${seen}`);
      for (let i = 1; i < samples.length; i += 1) {
        if (samples[i].percent < samples[i - 1].percent || samples[i].fill < samples[i - 1].fill) throw new Error(`the bar moved back at ${i}: ${seen}`);
      }
      const beforeGame = runningAt === null ? samples : samples.slice(0, runningAt);
      if (beforeGame.some((s) => s.percent >= 100 || s.fill >= 100)) throw new Error(`100 % before the game ran: ${seen}`);
      if ((await devhost.invoke("is_game_running")) !== true) throw new Error("the back-end does not see the game running");
      await saveArtifact(page, "launch-bar-running.png");
      await page.close();
    });
  } finally {
    await devhost?.invoke("kill_game").catch(() => undefined);
    await devhost?.stop();
    stopFakes();
  }
}
