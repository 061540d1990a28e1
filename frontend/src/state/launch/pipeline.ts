import type { Account, AccountsData } from "../accounts";
import { refreshAccountTokens, refreshGameProfile, tokensExpiring } from "../accountRefresh";
import type { ProgressRecord } from "../progressModel";
import type { ProgressTracker } from "../progressTracker";
import type { LauncherSettings } from "../settings";
import { requiredJavaMajor, type LaunchRun, type LaunchStage } from "./launchRun";

type Invoke = (name: string, args?: Record<string, unknown>) => Promise<unknown>;
type Json = Record<string, unknown>;
export type Profile = Json & { id: string };

export interface LaunchServer {
  address: string;
  port: number | null;
}

export interface LaunchOptions {
  suppressProgress?: boolean;
}

export interface GameDescription {
  version: string;
  modLoader: string;
}

/** What the run needs to read of the launcher's state, taken when it is needed. */
export interface LaunchSnapshot {
  selectedProfile: Profile | null;
  settings: LauncherSettings;
  installedVersions: unknown[];
  partners: unknown[];
  quickStarts: unknown[];
}

/** The progress record as the run drives it; the tracker of the provider in the page. */
export interface LaunchProgress {
  readonly record: ProgressRecord | null;
  show(record: Omit<ProgressRecord, "startedAt" | "sampleAt">): void;
  update(patch: Partial<ProgressRecord>): void;
  /** Clears the record so that no delayed clear scheduled before can act later. */
  clear(): void;
  /** Whether the player's last press on the shown bar was Pause; only a shown bar can hold one. */
  readonly paused: boolean;
  /** Settles once the pause is over: resumed, cancelled or cleared. */
  unpaused(): Promise<void>;
  /** Ends the page's pause and lets the back-end's transfers go on, whatever answer is still to come. */
  releasePause(): void;
}

/** The page's progress tracker as a run's bar. */
export function trackerProgress(tracker: ProgressTracker): LaunchProgress {
  return {
    get record() {
      return tracker.current;
    },
    show: (record) => tracker.show(record),
    update: (patch) => tracker.update(patch),
    clear: () => tracker.clear(),
    get paused() {
      return tracker.isPaused;
    },
    unpaused: () => tracker.unpaused(),
    releasePause: () => tracker.releasePause(),
  };
}

export interface LaunchDeps {
  invoke: Invoke;
  run: LaunchRun;
  progress: LaunchProgress;
  snapshot(): LaunchSnapshot;
  currentAccounts(): Promise<AccountsData>;
  publishAccounts(doc: AccountsData): void;
  forgetAccountImages(accountId: string): void;
  setLaunching(on: boolean, startedAt?: number): void;
  setStartingGame(on: boolean): void;
  clearCrash(): void;
  setInstalledVersions(list: unknown[]): void;
  gameStarted(description: GameDescription): void;
  apiBaseUrl: string | null;
  companionSupports(version: unknown, loader: unknown): boolean;
  android: boolean;
  callAndroid(name: string, args: Json): Promise<unknown>;
  sleep(ms: number): Promise<void>;
  log(prefix: string, message: string): void;
}

export const LAUNCH_CANCELLED = "Launch cancelled";

const asObject = (value: unknown): Json => (value && typeof value === "object" && !Array.isArray(value) ? (value as Json) : {});
const text = (value: unknown) => (typeof value === "string" ? value : "");
const messageOf = (error: unknown) => (error instanceof Error ? error.message : typeof error === "string" ? error : "");
const failure = (error: unknown) => (error instanceof Error ? error : new Error(messageOf(error) || String(error ?? "")));

export function loaderOf(profile: Json): string {
  return text(profile.modLoader).toLowerCase() || "vanilla";
}

export function versionInstalled(installed: unknown[], version: unknown): boolean {
  return installed.some((entry) => asObject(entry).id === version && asObject(entry).installed === true);
}

export function pinnedLoaderVersion(profile: Json): string | null {
  const pinned = text(profile.loaderVersion);
  return pinned && pinned !== "latest" ? pinned : null;
}

export function loaderTitle(loader: string): string {
  return loader === "neoforge" ? "NeoForge" : loader.charAt(0).toUpperCase() + loader.slice(1);
}

const INSTALL_COMMANDS: Record<string, [string, string]> = {
  fabric: ["install_fabric", "install_fabric_version"],
  forge: ["install_forge", "install_forge_version"],
  neoforge: ["install_neoforge", "install_neoforge_version"],
};

/** The companion wish of a profile: the cached quick start's word first, then the profile's own. */
export function companionWish(profile: Json, quickStarts: unknown[], loader: string): boolean {
  const own = asObject(profile.quickStart);
  if (!profile.quickStart || typeof profile.quickStart !== "object") return false;
  const byDatabase = own.databaseId !== undefined && own.databaseId !== null && own.databaseId !== "";
  const entry = quickStarts.map(asObject).find(
    (q) =>
      (byDatabase ? q.databaseId === own.databaseId : q.id === own.id) &&
      q.minecraftVersion === profile.version &&
      text(q.loader).toLowerCase() === loader,
  );
  const value = entry && "skerryClientHud" in entry ? entry.skerryClientHud : own.skerryClientHud;
  return value === true;
}

export function partnerServers(partners: unknown[]) {
  return partners.slice(0, 5).map((p) => {
    const partner = asObject(p);
    return { name: partner.name, ip: partner.serverIp, port: partner.serverPort ?? null };
  });
}

/** The Play action: brings the selected profile into a playable state step by step, then starts the game. */
export async function launch(deps: LaunchDeps, server?: LaunchServer | null, options: LaunchOptions = {}): Promise<void> {
  const { run } = deps;
  if (run.running) return;
  if (deps.android) return launchOnAndroid(deps, server);

  const state = deps.snapshot();
  const profile = state.selectedProfile;
  if (!profile) throw new Error("Create or select a profile first.");
  const loader = loaderOf(profile);
  const wish = companionWish(profile, state.quickStarts, loader);
  let quickStartSkerryui = wish && deps.companionSupports(profile.version, loader);
  const multiplayerServers = partnerServers(state.partners);
  const accounts = await deps.currentAccounts();
  if (!accounts.activeAccountId) throw new Error("Choose an active account before launching Minecraft.");
  let account = accounts.accounts.find((a) => a.id === accounts.activeAccountId);
  if (!account) throw new Error("The active account no longer exists. Choose an account before launching.");
  // Another call may have started a run while the accounts were read.
  if (run.running) return;

  const version = String(profile.version ?? "");
  const name = String(profile.name ?? "");
  const installed = versionInstalled(state.installedVersions, version);
  const suppress = options.suppressProgress === true;

  run.reset();
  run.running = true;
  run.suppressProgress = suppress;
  // A run holds only its own pause, pressed on its own bar: one left from before it is void.
  deps.progress.releasePause();
  deps.setLaunching(true, Date.now());
  deps.setStartingGame(true);
  deps.clearCrash();
  if (suppress) deps.progress.clear();
  else if (!installed) deps.progress.show({ kind: "download", stage: "Calculating download size", message: `Preparing ${name}`, percentage: 0 });

  let installedSomething = false;
  const cancellationCheck = () => {
    if (run.cancelRequested) throw new Error(LAUNCH_CANCELLED);
  };
  // Opening a transfer clears the back-end's pause, so a pause pressed between two commands would
  // not hold the next one: the run waits here instead, and a cancelled run sends nothing more. It
  // goes on unpaused, so the back-end is asked to hold no pause either: one whose answer is still
  // to come, or came after its Resume or Cancel, would hold the next step or the game's start
  // with no bar offering Resume.
  const hold = async () => {
    while (deps.progress.paused && !run.cancelRequested) await Promise.race([deps.progress.unpaused(), run.cancelled()]);
    cancellationCheck();
    deps.progress.releasePause();
  };
  // A cancel stops the run at once; the answer of what it was waiting for no longer matters.
  const untilCancelled = <T,>(work: Promise<T>): Promise<T> =>
    new Promise<T>((resolve, reject) => {
      work.then(resolve, reject);
      void run.cancelled().then(() => reject(new Error(LAUNCH_CANCELLED)));
    });
  const call = async (name: string, args?: Json) => {
    await hold();
    return untilCancelled(deps.invoke(name, args));
  };
  // A transfer is waited for even when cancelled: the cancel makes it answer soon, and none of this
  // run's downloads may go on under the next run's.
  const transfer = async (name: string, args: Json) => {
    await hold();
    run.transferOpen = true;
    try {
      return await deps.invoke(name, args);
    } finally {
      run.transferOpen = false;
    }
  };
  // The step's own starting percentage counts only on a bar without a plan total: taken on a plan's
  // bar it would raise the run's high mark past what the bytes show.
  const stepStart = (band: LaunchStage, kind: string, stage: string, message: string, start: number) => {
    run.beginStep();
    if (suppress) return;
    if (run.plannedTotalBytes > 0) {
      deps.progress.show({
        kind, stage, message, percentage: run.planPercent(run.countedBytes), downloaded: run.countedBytes, total: run.plannedTotalBytes,
      });
    } else {
      deps.progress.show({ kind, stage, message, percentage: run.stagePercent(start, band) });
    }
  };
  const afterStepPoll = async () => {
    try {
      const status = asObject(await deps.invoke("get_transfer_status"));
      const downloaded = Number(status.downloaded ?? 0);
      const own = run.ownCounters(downloaded, Number(status.total ?? 0));
      const t = Math.max(run.stepPolledBytes, own ? downloaded : 0);
      if (!Number.isFinite(t) || t <= 0) return;
      run.countedBytes = Math.max(run.countedBytes, run.stepBaseBytes + t);
      if (run.plannedTotalBytes > 0) {
        run.countedBytes = Math.min(run.countedBytes, run.plannedTotalBytes);
        if (!suppress && deps.progress.record) {
          deps.progress.update({ downloaded: run.countedBytes, total: run.plannedTotalBytes, percentage: run.planPercent(run.countedBytes) });
        }
      }
    } catch {
      // the counters are only for the bar
    }
  };
  const installStep = async (stage: LaunchStage, kind: string, stageId: string, message: string, start: number, command: string, args: Json) => {
    await hold();
    run.currentStage = stage;
    stepStart(stage, kind, stageId, message, start);
    run.openStep = stage;
    let answer: unknown;
    try {
      answer = await transfer(command, args);
    } finally {
      run.openStep = null;
    }
    cancellationCheck();
    await afterStepPoll();
    return answer;
  };

  try {
    try {
      const hasQuickStart = !!profile.quickStart && typeof profile.quickStart === "object";
      const packReady =
        !hasQuickStart || loader === "vanilla"
          ? true
          : asObject(await call("validate_quick_start_pack", { profileId: profile.id })).installed === true;

      if (!suppress && (!installed || !packReady)) {
        let total = 0;
        try {
          total = Number(asObject(await call("estimate_launch_download_plan", { profileId: profile.id })).total);
        } catch (error) {
          cancellationCheck();
          deps.log("Could not pre-calculate the full launch download size:", messageOf(error));
        }
        if (Number.isFinite(total) && total > 0) {
          run.plannedTotalBytes = total;
          deps.progress.show({ kind: "download", stage: "preparing", message: `Preparing ${name}`, percentage: 0, downloaded: 0, total });
        } else if (!installed) {
          deps.progress.show({ kind: "download", stage: "preparing", message: `Preparing ${name}`, percentage: 1 });
        }
      }

      if (account.type === "MICROSOFT") {
        await hold();
        const signedIn = account;
        // Once begun, the refresh runs to its save even when the run is cancelled meanwhile: the
        // old refresh token may be spent.
        const refreshing = (async () => {
          const fresh = tokensExpiring(signedIn) ? await refreshAccountTokens(deps.invoke, signedIn) : await refreshGameProfile(deps.invoke, signedIn);
          const latest = await deps.currentAccounts();
          const doc: AccountsData = { ...latest, accounts: latest.accounts.map((a) => (a.id === fresh.id ? fresh : a)) };
          await deps.invoke("save_accounts", { accountsData: doc });
          deps.forgetAccountImages(fresh.id);
          deps.publishAccounts(doc);
          return fresh;
        })();
        account = await untilCancelled(refreshing);
      }

      const ownJava = text(profile.javaPath);
      const javaPath = ownJava && ownJava !== "auto" ? ownJava : text(state.settings.javaPath);
      if (!javaPath || javaPath === "auto") {
        const major = Math.max(requiredJavaMajor(version), loader === "neoforge" ? 21 : 0);
        const runtimes = await call("list_bundled_java_runtimes");
        const ready = Array.isArray(runtimes) && runtimes.some((r) => asObject(r).majorVersion === major && asObject(r).installed === true);
        if (!ready) {
          await installStep("java", "java", "downloading", `Adding Java ${major} to Eclipse Temurin Bundle`, 1,
            "setup_bundled_java_runtime", { majorVersion: major, forceRedownload: false });
          installedSomething = true;
        }
      }

      if (!installed) {
        await installStep("minecraft", "download", "downloading", `Preparing Minecraft ${version}`, 1, "download_version", { versionId: version });
        installedSomething = true;
        await reloadInstalled(call, deps);
      }

      if (state.settings.autoRepair) {
        const report = asObject(await call("verify_profile_integrity", { versionId: version }));
        const damaged = (Number(report.missing) || 0) + (Number(report.corrupted) || 0);
        if (damaged > 0) {
          await installStep("repair", "download", "repairing", "Repairing missing game files", 2, "repair_profile_integrity", { versionId: version });
          installedSomething = true;
        }
      }

      if (loader !== "vanilla") {
        const pinned = pinnedLoaderVersion(profile);
        const commands = INSTALL_COMMANDS[loader];
        if (commands) {
          const present = await call("is_mod_loader_version_installed", { minecraftVersion: version, modLoader: loader, loaderVersion: pinned });
          if (present === false) {
            await installStep("loader", "download", "installing", `Installing ${loaderTitle(loader)} loader`, 8,
              pinned ? commands[1] : commands[0], pinned ? { minecraftVersion: version, loaderVersion: pinned } : { minecraftVersion: version });
            installedSomething = true;
          }
        }

        const quickStart = asObject(profile.quickStart);
        const preset = text(profile.modPreset);
        if (hasQuickStart && !packReady) {
          await installStep("mods", "mods", "installing", `Installing ${text(quickStart.name) || "Quick Start"} pack`, 5,
            "install_quick_start_pack", { profileId: profile.id });
          installedSomething = true;
        } else if (!hasQuickStart && preset && preset !== "none") {
          const presetArgs = { profileId: profile.id, presetId: preset, minecraftVersion: version, modLoader: loader };
          const custom = await call("get_profile_custom_mods", { profileId: profile.id });
          if (!Array.isArray(custom) || custom.length === 0) {
            await installStep("mods", "mods", "installing", "Installing optimization pack", 5, "install_mod_preset", presetArgs);
            installedSomething = true;
          }
          await transfer("repair_mod_preset_compatibility", presetArgs);
        }

        if (quickStartSkerryui) {
          const answer = await installStep("companion", "mods", "checking", "Checking SkerryClient patches", 1, "install_hud_mod", {
            profileId: profile.id, minecraftVersion: version, modLoader: loader, apiBaseUrl: deps.apiBaseUrl, quickStartSkerryui,
          });
          if (asObject(answer).installed === false) quickStartSkerryui = false;
        }
      }

      await hold();
      run.currentStage = "launch";
      const shown = deps.progress.record;
      if (!suppress && shown) {
        deps.progress.update({
          stage: "finalizing", message: "Finalizing SkerryClient profile", percentage: Math.max(99, shown.percentage),
          bytesPerSecond: undefined, etaSeconds: undefined,
        });
      }
      await reloadInstalled(call, deps);
      await untilCancelled(deps.sleep(250));
      await hold();
    } catch (error) {
      markFailed(deps, error, suppress);
      throw error;
    }

    deps.progress.clear();
    deps.setStartingGame(!suppress);
    const args = {
      profileId: profile.id,
      version,
      javaPath: text(profile.javaPath) || "auto",
      memory: profile.memory,
      modLoader: loader === "vanilla" ? null : profile.modLoader,
      serverAddress: server?.address ?? null,
      serverPort: server?.port ?? null,
      multiplayerServers,
      clientApiBaseUrl: deps.apiBaseUrl,
      quickStartSkerryui,
    };
    let firstError: unknown = null;
    let started = false;
    try {
      await deps.invoke("launch_game", args);
      started = true;
    } catch (error) {
      firstError = error;
    }
    let running = started ? (await deps.invoke("is_game_running")) === true : false;
    if (!running && installedSomething) {
      await deps.sleep(650);
      await deps.invoke("launch_game", args);
      running = (await deps.invoke("is_game_running")) === true;
      firstError = null;
    }
    if (firstError !== null) throw failure(firstError);
    if (!running) throw new Error("Minecraft closed during startup. Check the game log for details.");

    deps.setStartingGame(false);
    deps.gameStarted({ version, modLoader: loader });
    run.shownPercent = 100;
    const settings = deps.snapshot().settings;
    if (settings.closeOnLaunch && !settings.autoOpenConsole) {
      await deps.invoke("hide_launcher_while_game_running").catch((error) =>
        deps.log("Could not hide SkerryClient while Minecraft is running:", messageOf(error)),
      );
    }
  } catch (error) {
    deps.setStartingGame(false);
    throw isCancel(run, error) ? new Error(LAUNCH_CANCELLED) : failure(error);
  } finally {
    const clearRecord = run.suppressProgress || run.cancelRequested;
    deps.progress.releasePause();
    run.reset();
    deps.setLaunching(false);
    deps.setStartingGame(false);
    if (clearRecord) deps.progress.clear();
  }
}

function isCancel(run: LaunchRun, error: unknown): boolean {
  return run.cancelRequested || /cancelled/i.test(messageOf(error));
}

function markFailed(deps: LaunchDeps, error: unknown, suppress: boolean) {
  const shown = deps.progress.record;
  if (suppress || !shown) return;
  if (isCancel(deps.run, error)) deps.progress.update({ stage: "cancelled", message: "Download cancelled" });
  else deps.progress.update({ stage: "failed", message: messageOf(error) || "Launch preparation failed" });
}

async function reloadInstalled(invoke: Invoke, deps: LaunchDeps) {
  const list = await invoke("get_installed_versions");
  deps.setInstalledVersions(Array.isArray(list) ? list : []);
}

async function launchOnAndroid(deps: LaunchDeps, server?: LaunchServer | null): Promise<void> {
  const { run } = deps;
  const state = deps.snapshot();
  const profile = state.selectedProfile;
  if (!profile) throw new Error("Create or select a profile first.");
  const wish = companionWish(profile, state.quickStarts, loaderOf(profile));
  const multiplayerServers = partnerServers(state.partners);
  run.reset();
  run.running = true;
  deps.setLaunching(true, Date.now());
  deps.progress.clear();
  try {
    const accounts = await deps.currentAccounts();
    let account = accounts.accounts.find((a) => a.id === accounts.activeAccountId);
    if (!account) throw new Error("Choose an active account before launching Minecraft.");
    if (account.type === "MICROSOFT") {
      if (tokensExpiring(account)) account = await refreshAccountTokens(deps.invoke, account);
      else account = await refreshGameProfile(deps.invoke, account).catch(() => account as Account);
      if (account.authState !== "authenticated") throw new Error("Sign in to Microsoft again before launching Minecraft.");
      const refreshed = account;
      const doc: AccountsData = { ...accounts, accounts: accounts.accounts.map((a) => (a.id === refreshed.id ? refreshed : a)) };
      await deps.invoke("save_accounts", { accountsData: doc });
      deps.publishAccounts(doc);
    }
    await deps.callAndroid("launch_game", {
      profileId: profile.id,
      accountId: account.id,
      skerryClientHud: wish,
      serverAddress: server?.address ?? null,
      serverPort: server?.port ?? null,
      multiplayerServers,
    });
  } finally {
    run.reset();
    deps.setLaunching(false);
    deps.progress.clear();
  }
}
