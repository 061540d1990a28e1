// A new player's first run through the development host against loopback fakes: the first-run
// setup asks for an account, then makes a profile from a quick start of the control plane with its
// progress, the profile's content is browsed, installed, updated and removed through Mods & Packs,
// and a second profile whose provisioning fails is rolled back.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { basename, join } from "node:path";
import { hasInOrder, startDevhost, startFakes, startLine, temurinArchive } from "./newPlayer.mjs";

const PLAYER = "FirstRunner";
const GAME = "1.21.4"; // a version with an in-game UI target
const FAILING_GAME = "1.21.1"; // its Fabric API download answers 500
const LOADER = "0.16.10";
// The Fabric API builds the in-game UI targets of these versions ask for.
const FABRIC_API = { [GAME]: "0.119.4+1.21.4", [FAILING_GAME]: "0.116.7+1.21.1" };
const KIT_LIBRARIES = ["libUltralight", "libUltralightCore", "libWebCore", "libAppCore"];
const SERVED_ROLES = ["fabricMeta", "fabricMaven", "modrinthApi", "modrinthCdn", "adoptiumApi"];

const sha1 = (bytes) => createHash("sha1").update(bytes).digest("hex");
const sha512 = (bytes) => createHash("sha512").update(bytes).digest("hex");

// A Fabric mod JAR holding only its fabric.mod.json: enough for every check of the launcher,
// never run here.
function fabricJar(dir, name, id, version) {
  const tree = join(dir, "jars", name);
  mkdirSync(tree, { recursive: true });
  writeFileSync(join(tree, "fabric.mod.json"), JSON.stringify({ schemaVersion: 1, id, version, name: id, environment: "*" }));
  const jar = join(dir, name);
  execFileSync("jar", ["--create", "--file", jar, "-C", tree, "."]);
  return jar;
}

// The install layout the back-end finds its resources in: the program in prefix/bin and the
// in-game UI's companion JARs and web runtime under prefix/share/skerryclient/resources.
function stageProgram(root) {
  const bin = join(root, "prefix", "bin");
  const resources = join(root, "prefix", "share", "skerryclient", "resources");
  const companion = join(resources, "companion");
  const kit = join(resources, "webosr", "macos-x64");
  mkdirSync(bin, { recursive: true });
  mkdirSync(companion, { recursive: true });
  mkdirSync(join(kit, "resources"), { recursive: true });
  mkdirSync(join(kit, "bin"), { recursive: true });
  const program = join(bin, basename(process.env.SKERRY_DEVHOST));
  copyFileSync(process.env.SKERRY_DEVHOST, program);
  const targets = [];
  for (const version of [GAME, FAILING_GAME]) {
    const filename = `skerryclient-companion-fabric-${version}.jar`;
    copyFileSync(fabricJar(join(root, "made"), filename, "skerryclient_presence", "1.0.0"), join(companion, filename));
    targets.push({ id: `fabric-${version}`, minecraftVersion: version, loader: "fabric", filename, fabricApiVersion: FABRIC_API[version], javaVersion: 21 });
  }
  writeFileSync(join(companion, "targets.json"), JSON.stringify({ protocol: 1, targets }));
  writeFileSync(join(kit, "resources", "cacert.pem"), "test kit resource\n");
  for (const lib of KIT_LIBRARIES) writeFileSync(join(kit, "bin", `${lib}.dylib`), `${lib} stand-in\n`);
  return program;
}

// One Modrinth release with one primary file served by the CDN fake.
function release(dir, routes, { id, project, number, gameVersion, loaders, filename, bytes }) {
  writeFileSync(join(dir, filename), bytes);
  const path = `/data/${project}/versions/${id}/${filename}`;
  routes.push({ path, file: filename, contentType: "application/octet-stream" });
  return {
    id, project_id: project, name: number, version_number: number, version_type: "release", game_versions: [gameVersion], loaders,
    date_published: "2026-11-02T10:00:00Z", changelog: `Changes in ${number}`, dependencies: [],
    files: [{ url: `https://cdn.modrinth.com${path}`, filename, primary: true, size: bytes.length, hashes: { sha1: sha1(bytes), sha512: sha512(bytes) } }],
  };
}

const projectDoc = (id, slug, title, type, description) => ({
  id, slug, title, description, body: `## ${title}\n\n${description}`, project_type: type, team: "Loopback Makers", downloads: 12_500, followers: 310,
  game_versions: [GAME], loaders: type === "mod" ? ["fabric"] : ["minecraft"], icon_url: null, gallery: [], client_side: "required", server_side: "optional",
});

const hit = (p) => ({ project_id: p.id, slug: p.slug, title: p.title, description: p.description, author: p.team, downloads: p.downloads,
  follows: p.followers, project_type: p.project_type, icon_url: null, versions: [GAME], categories: p.project_type === "mod" ? ["fabric", "optimization"] : ["realistic"] });

// The project's release list under its id and its slug, newest first (the fake answers any filter).
const versionRoutes = (p, releases) => [p.id, p.slug].map((ref) => ({ path: `/v2/project/${ref}/version`, json: releases }));

function writeFixtures(dir) {
  mkdirSync(dir, { recursive: true });
  const routes = [];
  const jdk25 = temurinArchive(dir, "jdk-25.0.1+8", "25.0.1", "25.0.1");
  routes.push({ path: "/v3/binary/latest/25/ga/mac/x64/jdk/hotspot/normal/eclipse", file: basename(jdk25), contentType: "application/gzip" });

  // The Fabric loader of both versions; the profile document comes slowly enough for its stage to be drawn.
  for (const version of [GAME, FAILING_GAME]) {
    routes.push({ path: `/v2/versions/loader/${version}`, json: [
      { loader: { separator: ".", build: 10, maven: `net.fabricmc:fabric-loader:${LOADER}`, version: LOADER, stable: true },
        intermediary: { maven: `net.fabricmc:intermediary:${version}`, version, stable: true } },
      { loader: { separator: ".", build: 9, maven: "net.fabricmc:fabric-loader:0.16.9", version: "0.16.9", stable: true },
        intermediary: { maven: `net.fabricmc:intermediary:${version}`, version, stable: true } },
    ] });
    routes.push({ path: `/v2/versions/loader/${version}/${LOADER}/profile/json`, fault: { delayMs: 700 }, json: {
      id: `fabric-loader-${LOADER}-${version}`, inheritsFrom: version, type: "release", mainClass: "net.fabricmc.loader.impl.launch.knot.KnotClient",
      arguments: { game: [], jvm: [] }, libraries: [], releaseTime: "2026-11-01T00:00:00+00:00", time: "2026-11-01T00:00:00+00:00",
    } });
  }

  // Fabric API for the in-game UI of both versions; the failing version's file answers 500.
  const fabricApi = [GAME, FAILING_GAME].map((version) => {
    const number = FABRIC_API[version];
    const filename = `fabric-api-${number}.jar`;
    const bytes = readFileSync(fabricJar(join(dir, "made"), filename, "fabric-api", number));
    return release(dir, routes, { id: `fapi-${version.replaceAll(".", "")}`, project: "P7dR8mSH", number, gameVersion: version, loaders: ["fabric"], filename, bytes });
  });
  routes.push({ path: "/v2/project/fabric-api/version", json: fabricApi });
  const failingFile = fabricApi[1].files[0].url.replace("https://cdn.modrinth.com", "");
  routes.find((r) => r.path === failingFile).fault = { status: 500 };
  routes.find((r) => r.path === fabricApi[0].files[0].url.replace("https://cdn.modrinth.com", "")).fault = { delayMs: 700 };

  // The quick start's optimisation mod, pinned by release id.
  const swift = projectDoc("SwLt0001", "swiftlight", "Swiftlight", "mod", "Faster chunk lighting for every profile.");
  const swiftRelease = release(dir, routes, { id: "swl-100", project: swift.id, number: "1.0.0", gameVersion: GAME, loaders: ["fabric"],
    filename: "swiftlight-1.0.0.jar", bytes: readFileSync(fabricJar(join(dir, "made"), "swiftlight-1.0.0.jar", "swiftlight", "1.0.0")) });
  routes.find((r) => r.path === swiftRelease.files[0].url.replace("https://cdn.modrinth.com", "")).fault = { delayMs: 1500 };

  // Content to manage: a mod and a resource pack, each with a newer release the fake publishes later.
  const glow = projectDoc("GlwB0001", "glowberry", "Glowberry Lanterns", "mod", "Lanterns that glow like glow berries.");
  const crisp = projectDoc("CrsP0001", "crisp-pack", "Crisp Pack", "resourcepack", "Sharper textures for blocks and items.");
  const glowOld = release(dir, routes, { id: "gb-100", project: glow.id, number: "1.0.0", gameVersion: GAME, loaders: ["fabric"],
    filename: "glowberry-1.0.0.jar", bytes: readFileSync(fabricJar(join(dir, "made"), "glowberry-1.0.0.jar", "glowberry", "1.0.0")) });
  const glowNew = release(dir, routes, { id: "gb-110", project: glow.id, number: "1.1.0", gameVersion: GAME, loaders: ["fabric"],
    filename: "glowberry-1.1.0.jar", bytes: readFileSync(fabricJar(join(dir, "made"), "glowberry-1.1.0.jar", "glowberry", "1.1.0")) });
  const crispOld = release(dir, routes, { id: "cp-100", project: crisp.id, number: "1.0", gameVersion: GAME, loaders: ["minecraft"],
    filename: "crisp-pack-1.0.zip", bytes: Buffer.from("PK crisp pack 1.0 stand-in") });
  const crispNew = release(dir, routes, { id: "cp-200", project: crisp.id, number: "2.0", gameVersion: GAME, loaders: ["minecraft"],
    filename: "crisp-pack-2.0.zip", bytes: Buffer.from("PK crisp pack 2.0 stand-in, longer") });
  // A modpack that carries Glowberry's newer jar byte for byte beside jars of its own, in two releases.
  const lantern = { ...projectDoc("LnTp0001", "lantern-pack", "Lantern Pack", "modpack", "Glowberry's lanterns with a few extras."), loaders: ["fabric"] };
  const glowJar = { path: "mods/glowberry-1.1.0.jar", file: glowNew.files[0] };
  const lanternReleases = [["lp-100", "1.0", "lantern-extra-1.jar"], ["lp-110", "1.1", "lantern-extra-2.jar"]].map(([id, number, extra]) => {
    const extraBytes = Buffer.from(`${extra} stand-in`);
    const extraPath = `/data/${lantern.id}/files/${extra}`;
    writeFileSync(join(dir, extra), extraBytes);
    routes.push({ path: extraPath, file: extra, contentType: "application/octet-stream" });
    const extraFile = { url: `https://cdn.modrinth.com${extraPath}`, size: extraBytes.length, hashes: { sha1: sha1(extraBytes), sha512: sha512(extraBytes) } };
    const tree = join(dir, "packs", id);
    mkdirSync(join(tree, "overrides", "config"), { recursive: true });
    writeFileSync(join(tree, "overrides", "config", "lantern.json"), JSON.stringify({ release: number }));
    // The newer release also ships a settings file at a path where the player keeps their own.
    if (number === "1.1") writeFileSync(join(tree, "overrides", "config", "glowberry.json"), JSON.stringify({ from: "the pack" }));
    writeFileSync(join(tree, "modrinth.index.json"), JSON.stringify({
      formatVersion: 1, game: "minecraft", versionId: number, name: "Lantern Pack", dependencies: { minecraft: GAME, "fabric-loader": LOADER },
      files: [glowJar, { path: `mods/${extra}`, file: extraFile }].map(({ path, file }) => ({ path, hashes: file.hashes, downloads: [file.url], fileSize: file.size })),
    }));
    const archive = `lantern-pack-${number}.mrpack`;
    execFileSync("jar", ["--create", "--no-manifest", "--file", join(dir, archive), "-C", tree, "."]);
    return release(dir, routes, { id, project: lantern.id, number, gameVersion: GAME, loaders: ["fabric"], filename: archive, bytes: readFileSync(join(dir, archive)) });
  });

  for (const p of [swift, glow, crisp, lantern]) for (const ref of [p.id, p.slug]) routes.push({ path: `/v2/project/${ref}`, json: p });
  for (const r of [swiftRelease, glowOld, glowNew, crispOld, crispNew, ...lanternReleases]) routes.push({ path: `/v2/version/${r.id}`, json: r });
  routes.push(...versionRoutes(swift, [swiftRelease]), ...versionRoutes(glow, [glowOld]), ...versionRoutes(crisp, [crispOld]),
    ...versionRoutes(lantern, [lanternReleases[0]]));

  // Search: modpacks (before the mods, whose facet text they hold), most downloaded mods, the mods
  // matching "glow", and resource packs.
  routes.push({ path: "/v2/search", when: "project_type:modpack", json: { hits: [{ ...hit(lantern), categories: ["fabric", "adventure"] }], total_hits: 1, offset: 0, limit: 24 } });
  routes.push({ path: "/v2/search", when: ["query=glow", "project_type:mod"], json: { hits: [hit(glow)], total_hits: 1, offset: 0, limit: 24 } });
  routes.push({ path: "/v2/search", when: "project_type:mod", json: { hits: [hit(swift), hit(glow)], total_hits: 2, offset: 0, limit: 24 } });
  routes.push({ path: "/v2/search", when: "project_type:resourcepack", json: { hits: [hit(crisp)], total_hits: 1, offset: 0, limit: 24 } });
  writeFileSync(join(dir, "routes.json"), JSON.stringify({ routes }));

  const pack = (id, name, version, optimizationMode, mods) => ({
    id, databaseId: 40 + mods.length, name, minecraftVersion: version, loader: "fabric", loaderVersion: LOADER, skerryClientHud: true,
    optimizationMode, revision: 3, mods, settings: { maxFps: 240 },
  });
  const quickStarts = [
    pack("qs-swift-1214", "Swift 1.21.4", GAME, "performance", [{ slug: "swiftlight", name: "Swiftlight", versionId: swiftRelease.id, required: true }]),
    pack("qs-plain-1211", "Plain 1.21.1", FAILING_GAME, "none", []),
    // Without the in-game UI: never offered.
    { ...pack("qs-bare-1211", "Bare 1.21.1", FAILING_GAME, "none", []), skerryClientHud: false },
  ];
  // The control plane answers the page from another origin, and the back-end's patch check.
  const open = { "Access-Control-Allow-Origin": "*" };
  const control = [
    { path: "/api/v1/quick-start", headers: open, json: { presets: quickStarts } },
    { path: "/api/v1/partners", headers: open, json: [] },
    { path: "/api/v1/home", headers: open, json: {} },
    { path: "/api/v1/hud/manifest", json: { targets: [] } },
    { path: "/api/v1/hud", json: { available: false } },
  ];
  mkdirSync(join(dir, "control"), { recursive: true });
  writeFileSync(join(dir, "control", "routes.json"), JSON.stringify({ routes: control }));
  return {
    services: join(dir, "routes.json"), control: join(dir, "control", "routes.json"), quickStarts,
    newer: [...versionRoutes(glow, [glowNew, glowOld]), ...versionRoutes(crisp, [crispNew, crispOld])],
    newerPack: versionRoutes(lantern, [...lanternReleases].reverse()),
  };
}

// Sends routes to a running fake-services (its first line already read), each answered "ok" once served.
function publisher(child) {
  const lines = [];
  let buffer = "";
  child.stdout.on("data", (chunk) => {
    buffer += chunk;
    for (let at = buffer.indexOf("\n"); at >= 0; at = buffer.indexOf("\n")) {
      lines.push(buffer.slice(0, at));
      buffer = buffer.slice(at + 1);
    }
  });
  return async (routes) => {
    for (const route of routes) {
      const seen = lines.length;
      child.stdin.write(`${JSON.stringify(route)}\n`);
      for (const end = Date.now() + 10_000; lines.length === seen && Date.now() < end;) await new Promise((r) => setTimeout(r, 20));
      if (lines[seen] !== "ok") throw new Error(`fake-services refused ${route.path}: ${lines[seen]}`);
    }
  };
}

// The creation progress block's stage label and message, in the order shown, from before the page's scripts run.
function recordCreateProgress() {
  window.__createLines = [];
  const note = () => {
    const head = document.querySelector(".profile-create-progress-head");
    if (!head) return;
    const label = head.querySelector("strong");
    if (!label) return;
    const line = `${label.textContent} | ${label.parentElement.textContent.slice(label.textContent.length).trim()}`;
    if (window.__createLines.at(-1) !== line) window.__createLines.push(line);
  };
  new MutationObserver(note).observe(document, { subtree: true, childList: true, characterData: true });
}


const files = (dir) => (existsSync(dir) ? readdirSync(dir).sort() : []);

function expectFiles(dir, wanted, what) {
  const have = files(dir);
  if (JSON.stringify(have) !== JSON.stringify([...wanted].sort())) throw new Error(`${what}: ${JSON.stringify(have)} in ${dir}`);
}

async function snapshot(saveArtifact, page, name) {
  await page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished.catch(() => undefined))));
  await saveArtifact(page, name);
}

export async function firstRunRoad(browser, t) {
  const { check, openPage, saveArtifact, scratch } = t;
  if (!process.env.SKERRY_FAKE_SERVICES) {
    console.log("     note: SKERRY_FAKE_SERVICES is not set; the first run is not run");
    return;
  }
  const root = join(scratch, "first-run");
  const caFile = join(root, "ca.pem");
  const home = join(root, "home");
  mkdirSync(home, { recursive: true });
  const fixtures = writeFixtures(join(root, "fakes"));
  const program = stageProgram(root);
  const services = await startFakes(process.env.SKERRY_FAKE_SERVICES, fixtures.services, caFile);
  const control = await startLine(process.env.SKERRY_FAKE_SERVICES, ["--http", fixtures.control], process.env, /^(http:\/\/127\.0\.0\.1:\d+)/);
  const apiBaseUrl = control.match[1];
  const publish = publisher(services.child);
  const devhost = await startDevhost(program, home, services.base, caFile, SERVED_ROLES);
  // The deployment's configuration script names the control-plane fake.
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.route("**/skerryclient-config.js", (route) => route.fulfill({
    contentType: "text/javascript", body: `window.__SKERRYCLIENT_CONFIG__ = Object.freeze(${JSON.stringify({ apiBaseUrl })});`,
  }));
  let page = null;
  // Every command the page sent with its arguments.
  const sent = [];
  const profileDir = async (id) => devhost.invoke("get_profile_game_dir", { profileId: id });
  try {
    await check("first run: a fresh home asks for an account, then lists the control plane's quick starts", async () => {
      page = await openPage(browser, devhost.url, { context, init: recordCreateProgress });
      page.on("request", (request) => {
        const at = request.url().indexOf("/__invoke/");
        if (at < 0) return;
        let args = null;
        try {
          args = request.postDataJSON();
        } catch {
          // a command without a JSON body
        }
        sent.push({ name: decodeURIComponent(request.url().slice(at + 10)), args });
      });
      await page.waitForFunction(() => !document.getElementById("splash"), null, { timeout: 60_000 });
      const step = page.locator(".fast-account-modal");
      await step.locator(".modal-header h2", { hasText: "Add Account" }).waitFor();
      await snapshot(saveArtifact, page, "first-run-account.png");
      await step.getByPlaceholder("Enter Username").fill("no");
      await step.getByText("Username must be 3–16 characters and use only letters, numbers, or underscores.").waitFor();
      if (await step.getByRole("button", { name: "Add offline account" }).isEnabled()) throw new Error("offline button enabled for an invalid name");
      await step.getByPlaceholder("Enter Username").fill(`  ${PLAYER} `);
      await step.getByRole("button", { name: "Add offline account" }).click();
      await step.waitFor({ state: "detached" });
      if (await page.locator(".toast").count()) throw new Error("the first-run account step showed a toast");
      const accounts = await devhost.invoke("get_accounts");
      if (accounts?.accounts?.length !== 1 || accounts.accounts[0].profile?.username !== PLAYER) throw new Error(`accounts: ${JSON.stringify(accounts)}`);

      const chooser = page.locator(".profile-chooser-modal.first-run-setup");
      await chooser.waitFor();
      const cards = chooser.locator(".quick-start-card:not(.custom-setup-card)");
      await cards.first().waitFor();
      const shown = await cards.locator(".quick-start-version").allInnerTexts();
      if (JSON.stringify(shown.map((s) => s.replace(/\s+/g, " ").trim())) !== JSON.stringify(["Swift 1.21.4 Latest", "Plain 1.21.1"])) {
        throw new Error(`quick-start cards: ${JSON.stringify(shown)}`);
      }
      await chooser.locator(".custom-setup-card", { hasText: "2 supported versions, all with SkerryClient's setup." }).waitFor();
      const swift = cards.filter({ hasText: "Swift 1.21.4" });
      await swift.locator(".quick-start-badges", { hasText: "Fabric" }).locator(".profile-feature-badge-optimization").waitFor();
      await cards.filter({ hasText: "Plain 1.21.1" }).locator(".profile-feature-badge-no-optimization").waitFor();
      if (await chooser.getByRole("button", { name: /close/i }).count()) throw new Error("the first-run setup can be closed");
      await snapshot(saveArtifact, page, "first-run-chooser.png");
    });

    let created = null;
    await check("first run: a quick start's profile is created with its progress and the setup gives way to a ready profile", async () => {
      const chooser = page.locator(".first-run-setup");
      await chooser.locator(".quick-start-card", { hasText: "Swift 1.21.4" }).click();
      const details = page.locator(".profile-setup-modal.first-run-setup");
      await details.getByText(`Minecraft ${GAME} Setup`).waitFor();
      const name = details.getByPlaceholder("My Profile");
      if ((await name.inputValue()) !== "Swift 1.21.4") throw new Error(`profile name: ${await name.inputValue()}`);
      await details.locator(".optimization-pack-status", { hasText: "Swift 1.21.4 Pack" }).waitFor();
      await details.locator(".profile-summary", { hasText: LOADER }).waitFor();
      await details.getByRole("button", { name: "Create Profile" }).click();
      // Taken while the pack's files come in (the fakes answer them slowly).
      await details.locator(".profile-create-progress-head strong", { hasText: /^Dependencies$/ }).waitFor();
      await saveArtifact(page, "first-run-progress.png");
      await details.waitFor({ state: "detached", timeout: 60_000 }).catch(async (error) => {
        await saveArtifact(page, "first-run-create-stuck.png");
        throw new Error(`${error.message.split("\n")[0]}; provision: ${JSON.stringify(await page.answer("provision_profile_dependencies", 0))}`);
      });
      const lines = await page.evaluate(() => window.__createLines);
      if (!hasInOrder(lines, ["Loader | Preparing Fabric loader", "Dependencies | ", "SkerryUI | Preparing SkerryUI"])) {
        throw new Error(`progress lines: ${lines.join(" / ")}`);
      }
      const provisioned = await page.answer("provision_profile_dependencies");
      if (!provisioned?.ok) throw new Error(`provision_profile_dependencies: ${JSON.stringify(provisioned)}`);
      const r = provisioned.result;
      if (r.loaderVersion !== LOADER || r.loaderPrepared !== true || r.optimizationPackInstalled !== true || r.skerryUiInstalled !== true) {
        throw new Error(`provisioned: ${JSON.stringify(r)}`);
      }
      const asked = sent.find((s) => s.name === "provision_profile_dependencies");
      if (asked?.args?.apiBaseUrl !== apiBaseUrl) throw new Error(`provisioning was given ${JSON.stringify(asked?.args)}`);
      if (page.invokes.includes("delete_profile")) throw new Error("a good profile was rolled back");

      // The back-end's own record: the quick start kept on the profile, the staged components in place.
      const profiles = await devhost.invoke("get_profiles");
      if (profiles.length !== 1) throw new Error(`profiles: ${JSON.stringify(profiles)}`);
      created = profiles[0];
      if (created.name !== "Swift 1.21.4" || created.version !== GAME || created.modLoader?.toLowerCase() !== "fabric" || created.quickStart?.id !== "qs-swift-1214"
        || created.quickStart?.mods?.[0]?.versionId !== "swl-100") {
        throw new Error(`profile: ${JSON.stringify(created)}`);
      }
      const prepared = await page.answer("prepare_launcher_components");
      const appData = prepared?.result?.appData;
      if (!appData) throw new Error(`prepare_launcher_components: ${JSON.stringify(prepared)}`);
      const ui = join(appData, "components", "game-ui", GAME);
      for (const file of [join(appData, "components", "companion", `skerryclient-companion-fabric-${GAME}.jar`),
        join(ui, "fabric-api-0.119.4-1.21.4.jar"), join(ui, "webosr", "resources", "cacert.pem"),
        ...KIT_LIBRARIES.map((lib) => join(ui, "webosr", "bin", `${lib}.dylib`))]) {
        if (!existsSync(file)) throw new Error(`not staged: ${file}`);
      }
      const game = await profileDir(created.id);
      expectFiles(join(game, "mods"), ["swiftlight-1.0.0.jar"], "the pack's mods");
      const states = await devhost.invoke("get_profile_feature_states");
      const state = states[created.id];
      if (state?.loaderVersion !== LOADER || state.skerryUiInstalled !== true || state.optimizationPackInstalled !== true) {
        throw new Error(`feature states: ${JSON.stringify(states)}`);
      }

      await page.locator(".launcher-dock button", { hasText: "Profiles" }).click();
      const card = page.locator(".fast-profile-card", { hasText: "Swift 1.21.4" });
      await card.waitFor();
      await card.locator(".profile-card-badges", { hasText: `Fabric ${LOADER}` }).waitFor();
      await card.locator(".profile-feature-badge-skerryui").waitFor();
      await card.locator(".profile-feature-badge-optimization").waitFor();
      await card.getByText("ACTIVE").waitFor();
      await snapshot(saveArtifact, page, "first-run-profiles.png");
    });

    await check("first run: Mods & Packs browses, installs, updates and removes a mod and a resource pack", async () => {
      if (!created) throw new Error("no profile from the check before");
      const game = await profileDir(created.id);
      await page.locator(".fast-profile-card", { hasText: "Swift 1.21.4" }).getByRole("button", { name: "Mods & Packs" }).click();
      const manager = page.locator(".content-manager-modal");
      await manager.getByText(`Compatible installs for Swift 1.21.4 • Minecraft ${GAME} • Fabric`).waitFor();
      const cards = manager.locator(".content-card");
      // The most downloaded mods, the quick start's own already marked installed.
      await cards.filter({ hasText: "Glowberry Lanterns" }).waitFor();
      await cards.filter({ hasText: "Swiftlight" }).getByRole("button", { name: "Installed" }).waitFor();

      const searchesBefore = sent.filter((s) => s.name === "search_modrinth_content").length;
      await manager.getByPlaceholder("Search mods on SkerryClient…").pressSequentially("glow", { delay: 40 });
      await manager.locator(".content-card", { hasText: "Swiftlight" }).waitFor({ state: "detached" });
      const searches = sent.filter((s) => s.name === "search_modrinth_content").slice(searchesBefore);
      if (searches.length !== 1 || searches[0].args.query !== "glow" || searches[0].args.sortBy !== "relevance" || searches[0].args.modLoader !== "fabric") {
        throw new Error(`searches while typing: ${JSON.stringify(searches.map((s) => s.args))}`);
      }
      const glow = cards.filter({ hasText: "Glowberry Lanterns" });
      await glow.getByRole("button", { name: "Install" }).click();
      await page.locator(".toast", { hasText: "Glowberry Lanterns installed" }).waitFor({ timeout: 30_000 });
      await glow.getByRole("button", { name: "Installed" }).waitFor();
      expectFiles(join(game, "mods"), ["glowberry-1.0.0.jar", "swiftlight-1.0.0.jar"], "mods after install");
      await manager.locator(".content-toolbar").getByRole("button", { name: /^Installed/ }).click();
      await cards.filter({ hasText: "Glowberry Lanterns" }).getByText("v1.0.0").waitFor();

      await manager.getByRole("tab", { name: /Resource packs/ }).click();
      await manager.locator(".content-toolbar").getByRole("button", { name: "Browse" }).click();
      const crisp = cards.filter({ hasText: "Crisp Pack" });
      await crisp.getByRole("button", { name: "Install" }).click();
      await page.locator(".toast", { hasText: "Crisp Pack installed" }).waitFor({ timeout: 30_000 });
      expectFiles(join(game, "resourcepacks"), ["crisp-pack-1.0.zip"], "resource packs after install");
      await manager.locator(".content-toolbar").getByRole("button", { name: /^Installed/ }).click();
      await cards.filter({ hasText: "Crisp Pack" }).getByText("v1.0").waitFor();
      await snapshot(saveArtifact, page, "first-run-content-installed.png");

      // The catalogue publishes newer releases; the installed lists offer them as updates.
      await publish(fixtures.newer);
      await manager.getByRole("tab", { name: /Mods/ }).first().click();
      const glowInstalled = cards.filter({ hasText: "Glowberry Lanterns" });
      await glowInstalled.getByText("Update available").waitFor();
      await glowInstalled.getByText("New 1.1.0").waitFor();
      await cards.filter({ hasText: "Swiftlight" }).getByText("Installed", { exact: true }).first().waitFor();
      await snapshot(saveArtifact, page, "first-run-content-update.png");
      await glowInstalled.getByRole("button", { name: "Update" }).click();
      await page.locator(".toast", { hasText: "Glowberry Lanterns updated" }).waitFor({ timeout: 30_000 });
      await glowInstalled.getByText("v1.1.0").waitFor();
      expectFiles(join(game, "mods"), ["glowberry-1.1.0.jar", "swiftlight-1.0.0.jar"], "mods after update");

      await manager.getByRole("tab", { name: /Resource packs/ }).click();
      const crispInstalled = cards.filter({ hasText: "Crisp Pack" });
      await crispInstalled.getByRole("button", { name: "Update" }).click();
      await page.locator(".toast", { hasText: "Crisp Pack updated" }).waitFor({ timeout: 30_000 });
      await crispInstalled.getByText("v2.0").waitFor();
      expectFiles(join(game, "resourcepacks"), ["crisp-pack-2.0.zip"], "resource packs after update");

      // Removing goes through the details dialog.
      await crispInstalled.locator("strong").first().click();
      const dialog = page.getByRole("dialog", { name: "Crisp Pack" });
      await dialog.getByRole("button", { name: "Remove" }).click();
      await page.locator(".toast", { hasText: "Crisp Pack removed" }).waitFor({ timeout: 30_000 });
      await manager.getByText("Nothing installed here").waitFor();
      expectFiles(join(game, "resourcepacks"), [], "resource packs after remove");

      await manager.getByRole("tab", { name: /Mods/ }).first().click();
      await cards.filter({ hasText: "Glowberry Lanterns" }).locator("strong").first().click();
      await page.getByRole("dialog", { name: "Glowberry Lanterns" }).getByRole("button", { name: "Remove" }).click();
      await page.locator(".toast", { hasText: "Glowberry Lanterns removed" }).waitFor({ timeout: 30_000 });
      await cards.filter({ hasText: "Glowberry Lanterns" }).waitFor({ state: "detached" });
      expectFiles(join(game, "mods"), ["swiftlight-1.0.0.jar"], "mods after remove");
      const left = await devhost.invoke("get_installed_content", { profileId: created.id, contentType: "mod", worldName: null });
      const slugs = (left?.items ?? []).map((i) => i.slug);
      if (JSON.stringify(slugs) !== JSON.stringify(["swiftlight"])) throw new Error(`installed mods: ${JSON.stringify(left)}`);
      await page.keyboard.press("Escape");
      await manager.waitFor({ state: "detached" });
    });

    await check("first run: a modpack and a mod from the browser that share a jar keep it until the last of them goes", async () => {
      if (!created) throw new Error("no profile from the check before");
      const game = await profileDir(created.id);
      await page.locator(".fast-profile-card", { hasText: "Swift 1.21.4" }).getByRole("button", { name: "Mods & Packs" }).click();
      const manager = page.locator(".content-manager-modal");
      const cards = manager.locator(".content-card");
      const toolbar = manager.locator(".content-toolbar");
      const tab = (name) => manager.getByRole("tab", { name }).first().click({ timeout: 30_000 });

      await tab(/Modpacks/);
      await toolbar.getByRole("button", { name: "Browse" }).click();
      await cards.filter({ hasText: "Lantern Pack" }).getByRole("button", { name: "Install" }).click();
      await page.locator(".toast", { hasText: "Lantern Pack installed" }).waitFor({ timeout: 30_000 });
      expectFiles(join(game, "mods"), ["glowberry-1.1.0.jar", "lantern-extra-1.jar", "swiftlight-1.0.0.jar"], "mods after the pack");

      // The same jar from the browser: the mod is installed beside the pack.
      await tab(/^Mods/);
      await toolbar.getByRole("button", { name: "Browse" }).click();
      await cards.filter({ hasText: "Glowberry Lanterns" }).getByRole("button", { name: "Install" }).click();
      await page.locator(".toast", { hasText: "Glowberry Lanterns installed" }).waitFor({ timeout: 30_000 });
      const mods = async () => (await devhost.invoke("get_installed_content", { profileId: created.id, contentType: "mod", worldName: null }))?.items ?? [];
      if (!(await mods()).some((i) => i.slug === "glowberry" && i.version === "1.1.0")) throw new Error(`installed mods: ${JSON.stringify(await mods())}`);

      // The player's own settings for the mod, which the pack's next release also ships.
      const own = join(game, "config", "glowberry.json");
      writeFileSync(own, "the player's glowberry settings");
      // The pack's next release: the shared jar stays, its own jar is swapped.
      await publish(fixtures.newerPack);
      await tab(/Modpacks/);
      await toolbar.getByRole("button", { name: /^Installed/ }).click();
      const packCard = cards.filter({ hasText: "Lantern Pack" });
      await packCard.getByRole("button", { name: "Update" }).click();
      await page.locator(".toast", { hasText: "Lantern Pack updated" }).waitFor({ timeout: 30_000 });
      await packCard.getByText("v1.1").waitFor({ timeout: 30_000 });
      expectFiles(join(game, "mods"), ["glowberry-1.1.0.jar", "lantern-extra-2.jar", "swiftlight-1.0.0.jar"], "mods after the pack's update");
      if (readFileSync(own, "utf8") !== "the player's glowberry settings") throw new Error(`the update wrote over the player's settings: ${readFileSync(own, "utf8")}`);
      await snapshot(saveArtifact, page, "first-run-shared-jar-pack-updated.png");

      await packCard.locator("strong").first().click({ timeout: 30_000 });
      await page.getByRole("dialog", { name: "Lantern Pack" }).getByRole("button", { name: "Remove" }).click({ timeout: 30_000 });
      await page.locator(".toast", { hasText: "Lantern Pack removed" }).waitFor({ timeout: 30_000 });
      expectFiles(join(game, "mods"), ["glowberry-1.1.0.jar", "swiftlight-1.0.0.jar"], "mods after the pack's removal");
      if (existsSync(join(game, "config", "lantern.json"))) throw new Error("the pack's own config file stayed");
      if (!existsSync(own) || readFileSync(own, "utf8") !== "the player's glowberry settings") throw new Error("the pack's removal took the player's settings");

      await tab(/^Mods/);
      const glow = cards.filter({ hasText: "Glowberry Lanterns" });
      await glow.getByText("v1.1.0").waitFor({ timeout: 30_000 });
      await glow.locator("strong").first().click({ timeout: 30_000 });
      await page.getByRole("dialog", { name: "Glowberry Lanterns" }).getByRole("button", { name: "Remove" }).click({ timeout: 30_000 });
      await page.locator(".toast", { hasText: "Glowberry Lanterns removed" }).waitFor({ timeout: 30_000 });
      await glow.waitFor({ state: "detached", timeout: 30_000 });
      expectFiles(join(game, "mods"), ["swiftlight-1.0.0.jar"], "mods after the mod's removal");

      // The player's own jar at the mod's file name: the install leaves it and names it.
      const theirs = join(game, "mods", "glowberry-1.1.0.jar");
      writeFileSync(theirs, "the player's own build");
      await toolbar.getByRole("button", { name: "Browse" }).click({ timeout: 10_000 });
      await cards.filter({ hasText: "Glowberry Lanterns" }).getByRole("button", { name: "Install" }).click({ timeout: 10_000 });
      await page.locator(".toast", { hasText: "glowberry-1.1.0.jar" }).waitFor({ timeout: 30_000 });
      // Not `snapshot`: the card's own spinner may still turn, and it waits for every animation to end.
      await saveArtifact(page, "first-run-players-jar-in-the-way.png");
      if (readFileSync(theirs, "utf8") !== "the player's own build") throw new Error("the install wrote over the player's jar");
      if ((await mods()).some((i) => i.slug === "glowberry")) throw new Error(`the refused mod is listed: ${JSON.stringify(await mods())}`);
      rmSync(theirs);
      await page.keyboard.press("Escape");
      await manager.waitFor({ state: "detached", timeout: 30_000 });
    });

    await check("first run: a second profile whose provisioning fails shows the error on its details step and is rolled back", async () => {
      if (!created) throw new Error("no profile from the check before");
      // A fresh page, whatever the check before left open.
      await page.reload();
      await page.waitForFunction(() => !document.getElementById("splash"), null, { timeout: 60_000 });
      await page.locator(".launcher-dock button", { hasText: "Profiles" }).click();
      await page.locator(".profiles-page").getByRole("button", { name: "New Profile" }).click();
      const dialog = page.locator(".profile-chooser-modal");
      await dialog.locator(".quick-start-card", { hasText: "Plain 1.21.1" }).click();
      const details = page.locator(".profile-setup-modal");
      await details.getByText(`Minecraft ${FAILING_GAME} Setup`).waitFor();
      await details.getByRole("button", { name: "Create Profile" }).click();
      // The latest answer, once it is this profile's failure (the earlier profile's success came first).
      let failed = null;
      for (const end = Date.now() + 60_000; Date.now() < end && failed?.ok !== false;) {
        failed = await page.answer("provision_profile_dependencies");
        await new Promise((r) => setTimeout(r, 50));
      }
      if (failed?.ok !== false || !failed.error?.includes("500")) throw new Error(`provision_profile_dependencies: ${JSON.stringify(failed)}`);
      await details.locator(".status-line.status-red", { hasText: failed.error }).waitFor();
      await details.getByRole("button", { name: "Create Profile" }).waitFor();
      await snapshot(saveArtifact, page, "first-run-create-failed.png");
      const made = sent.filter((s) => s.name === "create_profile").length;
      if (made !== 2) throw new Error(`create_profile sent ${made} times`);
      const removed = await page.answer("delete_profile");
      if (!removed?.ok) throw new Error(`delete_profile: ${JSON.stringify(removed)}`);
      const doomed = sent.filter((s) => s.name === "delete_profile").map((s) => s.args.id);
      if (doomed.length !== 1 || doomed[0] === created.id) throw new Error(`deleted: ${JSON.stringify(doomed)}`);
      const profiles = await devhost.invoke("get_profiles");
      if (profiles.length !== 1 || profiles[0].id !== created.id) throw new Error(`profiles after rollback: ${JSON.stringify(profiles)}`);
      const profilesDir = join(await profileDir(created.id), "..", "..");
      const folders = files(profilesDir);
      if (folders.length !== 1) throw new Error(`profile folders after rollback: ${JSON.stringify(folders)}`);
      const selected = await devhost.invoke("get_selected_profile");
      if ((selected?.id ?? selected) !== created.id) throw new Error(`selected after rollback: ${JSON.stringify(selected)}`);
      await page.keyboard.press("Escape");
      await page.locator(".fast-profile-card").first().waitFor();
      if ((await page.locator(".fast-profile-card").count()) !== 1) throw new Error("the rolled-back profile is still listed");
    });
  } finally {
    await page?.close().catch(() => undefined);
    await context.close().catch(() => undefined);
    await devhost.stop();
    for (const fake of [services.child, control.child]) {
      fake.stdin.end();
      fake.kill();
    }
  }
}
