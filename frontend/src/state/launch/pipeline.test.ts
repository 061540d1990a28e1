import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { panelState } from "../../shell/progressPanelModel";
import { PROGRESS_EVENTS, adjustPayload } from "../events";
import type { ProgressRecord } from "../progressModel";
import { ProgressTracker } from "../progressTracker";
import { DEFAULT_SETTINGS } from "../settings";
import { LaunchRun, requiredJavaMajor } from "./launchRun";
import { LAUNCH_CANCELLED, launch, trackerProgress, type LaunchDeps, type Profile } from "./pipeline";

type Emit = (event: string, payload: Record<string, unknown>) => void;
/** The run's page tracker (tracked cases) and a model of the back-end's one transfer state. */
interface Controls {
  tracker: ProgressTracker | null;
  backend: TransferModel;
}
type Answer = unknown | ((args: Record<string, unknown>, call: number, run: LaunchRun, emit: Emit, controls: Controls) => unknown);

// The commands that open a transfer of their own: opening and closing one clears the pause.
const TRANSFER_COMMANDS = new Set([
  "setup_bundled_java_runtime", "download_version", "repair_profile_integrity", "install_fabric", "install_fabric_version",
  "install_forge", "install_forge_version", "install_neoforge", "install_neoforge_version", "install_quick_start_pack",
  "install_mod_preset", "repair_mod_preset_compatibility",
]);

/** The back-end's pause and cancel as the transfer commands and the three transfer-control commands move them. */
class TransferModel {
  paused = false;
  cancelled = false;
  running = 0;
  /** For each transfer command as it began: whether the page said "paused" then. */
  begunWhilePaused: Array<[string, boolean]> = [];
  open(name: string, pageSaysPaused: boolean) {
    this.cancelled = false;
    this.paused = false;
    this.running += 1;
    this.begunWhilePaused.push([name, pageSaysPaused]);
  }
  close() {
    this.cancelled = false;
    this.paused = false;
    this.running -= 1;
  }
  command(name: string, args: Record<string, unknown>): unknown {
    if (name === "set_transfer_paused") {
      if (!this.cancelled) this.paused = args.paused === true;
      return { paused: this.paused, cancelled: this.cancelled };
    }
    if (name === "cancel_transfer") {
      if (this.running > 0) this.cancelled = true;
      this.paused = false;
      return { paused: false, cancelled: true };
    }
    if (name === "get_transfer_status") return { paused: this.paused, cancelled: this.cancelled, downloaded: 0, total: 0 };
    return undefined;
  }
  /** The game start's own preparation waits while the transfers are paused, as the back-end's does. */
  async startGame(): Promise<null> {
    while (this.paused) await new Promise((wake) => setTimeout(wake, 90));
    return null;
  }
}

const OFFLINE = { id: "offline-1", type: "OFFLINE", profile: { username: "Alex" } };
const JAVA_ALL = [8, 17, 21, 25].map((majorVersion) => ({ majorVersion, installed: true, path: `/java/${majorVersion}` }));

interface Case {
  profile?: Partial<Profile> | null;
  accounts?: { accounts: unknown[]; activeAccountId?: string | null };
  installed?: string[];
  settings?: Record<string, unknown>;
  quickStarts?: unknown[];
  answers?: Record<string, Answer>;
  server?: { address: string; port: number | null };
  suppress?: boolean;
  twice?: boolean;
  /** Drive the provider's real progress tracker, with its events and transfer poll, instead of a plain record. */
  tracked?: boolean;
  /** Advance the fake clock until the run has ended. */
  drive?: boolean;
  /**
   * Commands that reach the back-end and answer when the test says: `apply` hands the command to
   * the model back-end and gives its answer, and what the function settles with is the page's answer.
   */
  deliver?: Record<string, (apply: () => unknown, controls: Controls) => Promise<unknown>>;
  /** A second Play once the first run has ended (driven), with these versions installed by then. */
  again?: { installed: string[]; before?: (controls: Controls) => Promise<void> | void };
}

interface BarView {
  percentage: number;
  message: string;
  running: boolean;
  stage: string;
  paused: boolean;
  downloaded?: number;
  total?: number;
}

interface PageState {
  launching: boolean;
  startingGame: boolean;
  started: unknown;
  installedVersions: unknown[];
}

/** What the provider hands a run, over a test's back-end, bar and page state. */
function launchDeps(o: {
  invoke: LaunchDeps["invoke"];
  run: LaunchRun;
  progress: LaunchDeps["progress"];
  state: PageState;
  profile: () => Profile | null;
  installed: () => string[];
  sleep: LaunchDeps["sleep"];
  settings?: Record<string, unknown>;
  quickStarts?: unknown[];
  accounts?: Case["accounts"];
}): LaunchDeps {
  const { state } = o;
  return {
    invoke: o.invoke,
    run: o.run,
    progress: o.progress,
    snapshot: () => ({
      selectedProfile: o.profile(),
      settings: { ...DEFAULT_SETTINGS, ...o.settings },
      installedVersions: o.installed().map((id) => ({ id, installed: true })),
      partners: [
        { name: "Alpha", serverIp: "alpha.example", serverPort: 25565 },
        { name: "Beta", serverIp: "beta.example" },
      ],
      quickStarts: o.quickStarts ?? [],
    }),
    currentAccounts: async () => (o.accounts ?? { accounts: [OFFLINE], activeAccountId: "offline-1" }) as never,
    publishAccounts: () => undefined,
    forgetAccountImages: () => undefined,
    setLaunching: (on) => {
      state.launching = on;
    },
    setStartingGame: (on) => {
      state.startingGame = on;
    },
    clearCrash: () => undefined,
    setInstalledVersions: (list) => {
      state.installedVersions = list;
    },
    gameStarted: (description) => {
      state.started = description;
    },
    apiBaseUrl: null,
    companionSupports: (version, loader) => version === "1.21.4" && loader === "fabric",
    android: false,
    callAndroid: async () => null,
    sleep: o.sleep,
    log: () => undefined,
  };
}

/** A run against a scripted back-end: every command answers from the table (or null), in order. */
async function runCase(c: Case) {
  const calls: Array<{ name: string; args: Record<string, unknown> }> = [];
  const shown: ProgressRecord[] = [];
  const counts = new Map<string, number>();
  const sleeps: number[] = [];
  const answers: Record<string, Answer> = {
    list_bundled_java_runtimes: JAVA_ALL,
    verify_profile_integrity: { missing: 0, corrupted: 0 },
    is_mod_loader_version_installed: true,
    is_game_running: true,
    get_installed_versions: [],
    ...c.answers,
  };
  const run = new LaunchRun();
  let installedIds = c.installed ?? [];
  let record: ProgressRecord | null = null;
  let tracker: ProgressTracker | null = null;
  const views: BarView[] = [];
  const emit: Emit = (event, payload) => tracker!.handleEvent(PROGRESS_EVENTS[event], adjustPayload(event, payload));
  const state: PageState = { launching: false, startingGame: false, started: null, installedVersions: [] };
  const backend = new TransferModel();
  const controls: Controls = { tracker: null, backend };
  const invoke = vi.fn(async (name: string, args: Record<string, unknown> = {}) => {
    calls.push({ name, args });
    const call = (counts.get(name) ?? 0) + 1;
    counts.set(name, call);
    const delivered = c.deliver?.[name];
    if (delivered) return (await delivered(() => backend.command(name, args), controls)) ?? null;
    const answer = answers[name] ?? (name === "launch_game" ? () => backend.startGame() : undefined);
    const modelled = backend.command(name, args);
    const transfer = TRANSFER_COMMANDS.has(name);
    if (transfer) backend.open(name, tracker?.view.progressPaused ?? false);
    try {
      const value = typeof answer === "function"
        ? await (answer as (a: Record<string, unknown>, n: number, r: LaunchRun, e: Emit, c: Controls) => unknown)(args, call, run, emit, controls)
        : answer === undefined ? modelled : answer;
      if (value instanceof Error) throw value;
      return value ?? null;
    } finally {
      if (transfer) backend.close();
    }
  });
  const profile: Profile | null =
    c.profile === null ? null : ({ id: "p1", name: "Survival", version: "1.21.4", modLoader: "vanilla", memory: 4096, javaPath: "auto", ...c.profile } as Profile);
  if (c.tracked) {
    tracker = new ProgressTracker(({ progress, progressPaused }) => {
      record = progress;
      if (progress) {
        views.push({
          percentage: progress.percentage, message: progress.message, running: run.running, stage: progress.stage, paused: progressPaused,
          downloaded: progress.downloaded, total: progress.total,
        });
      }
    }, invoke, run);
    controls.tracker = tracker;
  }
  const plain: LaunchDeps["progress"] = {
    get record() {
      return record;
    },
    show: (r) => {
      record = { ...r, startedAt: 1, sampleAt: 1 };
      shown.push(record);
    },
    update: (patch) => {
      if (record) record = { ...record, ...patch };
    },
    clear: () => {
      record = null;
    },
    paused: false,
    unpaused: async () => undefined,
    releasePause: () => undefined,
  };
  const tracked = tracker;
  if (tracked) {
    // Every record the run shows, as the tracker stored it.
    const show = tracked.show.bind(tracked);
    tracked.show = (r) => {
      show(r);
      shown.push(tracked.current!);
    };
  }
  const deps = launchDeps({
    invoke, run, progress: tracked ? trackerProgress(tracked) : plain, state, profile: () => profile,
    installed: () => installedIds, settings: c.settings, quickStarts: c.quickStarts, accounts: c.accounts,
    sleep: async (ms) => {
      sleeps.push(ms);
    },
  });
  // A driven run that has not ended after a minute of the fake clock never will: it waits on
  // something nothing offers to end.
  const play = async (runs: Array<Promise<void>>) => {
    let error: unknown = null;
    let settled = false;
    const ended = Promise.all(runs)
      .catch((e) => {
        error = e;
      })
      .finally(() => {
        settled = true;
      });
    for (let beat = 0; c.drive && !settled && beat < 600; beat += 1) await vi.advanceTimersByTimeAsync(100);
    if (c.drive && !settled) return new Error("the run never ended");
    await ended;
    return error as Error | null;
  };
  const error = await play([launch(deps, c.server, { suppressProgress: c.suppress }), c.twice ? launch(deps, c.server) : Promise.resolve()]);
  let againError: Error | null = null;
  const startedFirst = state.started;
  if (c.again) {
    await c.again.before?.(controls);
    installedIds = c.again.installed;
    state.started = null;
    againError = await play([launch(deps, c.server)]);
  }
  tracker?.dispose();
  const names = calls.map((x) => x.name);
  return {
    calls, names, shown, views, record: () => record, error, againError, startedFirst, state, run, sleeps, invoke, deps, backend, tracker,
  };
}

const arg = (r: Awaited<ReturnType<typeof runCase>>, name: string, n = 0) => r.calls.filter((c) => c.name === name)[n]?.args;
const stages = (r: Awaited<ReturnType<typeof runCase>>) => r.shown.map((s) => s.stage);

/** Presses the panel's Pause or Resume as a player would: only when the bar offers it. */
function press(tracker: ProgressTracker, button: "Pause" | "Resume"): Promise<void> | null {
  const { progress, progressPaused } = tracker.view;
  if (!progress || panelState(progress.stage, progressPaused).actions !== "transfer") return null;
  if (progressPaused !== (button === "Resume")) return null;
  return button === "Pause" ? tracker.pause() : tracker.resume();
}

/** A finished mark stands only beside a finished figure: 100 %, and the whole size or no count. */
const readsHonestly = (v: BarView) =>
  panelState(v.stage, v.paused).mark !== "complete" || (v.percentage === 100 && (v.downloaded === undefined || v.downloaded === v.total));

describe("requiredJavaMajor", () => {
  it.each([
    ["1.8.9", 8], ["1.16.5", 8], ["1.17.1", 17], ["1.20.4", 17], ["1.20.5", 21], ["1.21.11", 21], ["26.1.2", 25],
    ["25w14a", 21], ["26w37a", 25], ["1.20.5-pre1", 21], ["2.0", 21],
  ])("%s needs Java %i", (version, major) => expect(requiredJavaMajor(version)).toBe(major));
});

describe("the overall bar", () => {
  it("maps a step's percentage into its band and never moves backwards", () => {
    const run = new LaunchRun();
    run.currentStage = "minecraft";
    expect(run.stagePercent(50)).toBe(44);
    expect(run.stagePercent(10)).toBe(44);
    expect(run.stagePercent(Number.NaN, "repair")).toBe(72);
    expect(run.stagePercent(500, "launch")).toBe(100);
  });

  it.each([
    // [event, payload, plan total, step base, polled, expected percentage, expected downloaded]
    ["download-progress", { percentage: 10, downloaded: 400_000 }, 1_000_000, 300_000, 0, 70, 700_000],
    ["download-progress", { percentage: 10 }, 1_000_000, 300_000, 250_000, 55, 550_000],
    ["download-progress", { percentage: 10, downloaded: 5_000_000 }, 1_000_000, 300_000, 0, 99, 1_000_000],
    ["download-progress", { percentage: 50 }, 0, 0, 0, 44, undefined],
    ["mod-install-progress", { percentage: 40 }, 1_000_000, 500_000, 100_000, 60, 600_000],
    ["mod-install-progress", { percentage: 40 }, 0, 0, 0, 91, undefined],
    ["java-setup-progress", { percentage: 40, downloaded: 200_000, javaVersion: 21 }, 1_000_000, 0, 0, 20, 200_000],
    ["java-setup-progress", { percentage: 50, javaVersion: 21 }, 0, 0, 0, 9, undefined],
  ])("%s %j with plan %i maps to the run's bar", (event, payload, total, base, polled, percentage, downloaded) => {
    const run = new LaunchRun();
    run.running = true;
    run.currentStage = event === "java-setup-progress" ? "java" : "minecraft";
    run.openStep = run.currentStage;
    run.plannedTotalBytes = total;
    run.stepBaseBytes = base;
    run.stepPolledBytes = polled;
    const tracker = new ProgressTracker(() => undefined, async () => null, run);
    tracker.handleEvent(PROGRESS_EVENTS[event], adjustPayload(event, payload));
    expect(Math.round(tracker.current!.percentage)).toBe(percentage);
    expect(tracker.current!.downloaded).toBe(downloaded);
    if (event === "java-setup-progress") expect(tracker.current!.message).toBe("Adding Java 21 to Eclipse Temurin Bundle");
    tracker.dispose();
  });

  it("ignores install events of a quiet run, but not content installs", () => {
    const run = new LaunchRun();
    run.running = true;
    run.suppressProgress = true;
    const tracker = new ProgressTracker(() => undefined, async () => null, run);
    tracker.handleEvent(PROGRESS_EVENTS["download-progress"], { percentage: 30 });
    expect(tracker.current).toBeNull();
    tracker.handleEvent(PROGRESS_EVENTS["content-install-progress"], { percentage: 30 });
    expect(tracker.current?.kind).toBe("content");
    tracker.dispose();
  });

  it("a cancel during a run marks the run and leaves the clearing to it", async () => {
    const run = new LaunchRun();
    run.running = true;
    const invoke = vi.fn(async () => null);
    const tracker = new ProgressTracker(() => undefined, invoke, run);
    tracker.show({ kind: "download", stage: "downloading", message: "x", percentage: 30 });
    await tracker.cancel();
    expect(run.cancelRequested).toBe(true);
    expect(tracker.current?.stage).toBe("cancelling");
    expect(invoke).toHaveBeenCalledWith("cancel_transfer");
    tracker.dispose();
  });
});

describe("the launch pipeline", () => {
  it.each([
    ["no profile", { profile: null }, "Create or select a profile first."],
    ["no active account", { accounts: { accounts: [OFFLINE], activeAccountId: null } }, "Choose an active account before launching Minecraft."],
    ["a vanished account", { accounts: { accounts: [OFFLINE], activeAccountId: "offline-2" } }, "The active account no longer exists. Choose an account before launching."],
  ])("%s fails before anything changes", async (_label, c, message) => {
    const r = await runCase(c as Case);
    expect(r.error?.message).toBe(message);
    expect(r.names).toEqual([]);
    expect(r.state.launching).toBe(false);
  });

  it("a ready vanilla profile goes straight to the game, with no bar", async () => {
    const r = await runCase({ installed: ["1.21.4"], profile: { modPreset: "performance" } });
    expect(r.error).toBeNull();
    expect(r.names).toEqual(["list_bundled_java_runtimes", "verify_profile_integrity", "get_installed_versions", "launch_game", "is_game_running"]);
    expect(r.shown).toEqual([]);
    expect(arg(r, "launch_game")).toEqual({
      profileId: "p1", version: "1.21.4", javaPath: "auto", memory: 4096, modLoader: null, serverAddress: null, serverPort: null,
      multiplayerServers: [{ name: "Alpha", ip: "alpha.example", port: 25565 }, { name: "Beta", ip: "beta.example", port: null }],
      clientApiBaseUrl: null, quickStartSkerryui: false,
    });
    expect(r.state.started).toEqual({ version: "1.21.4", modLoader: "vanilla" });
    expect(r.state.launching).toBe(false);
  });

  it("a game that closes at once after nothing was installed fails without a second try", async () => {
    const r = await runCase({ installed: ["1.21.4"], answers: { is_game_running: false } });
    expect(r.error?.message).toBe("Minecraft closed during startup. Check the game log for details.");
    expect(r.names.filter((n) => n === "launch_game")).toHaveLength(1);
  });

  it("a fresh Fabric profile walks every step in order, on one bar across the plan", async () => {
    let transferred = 0;
    const r = await runCase({
      profile: { version: "1.21.4", modLoader: "Fabric", modPreset: "performance" },
      answers: {
        estimate_launch_download_plan: { total: 1_000_000 },
        list_bundled_java_runtimes: [{ majorVersion: 25, installed: true }],
        is_mod_loader_version_installed: false,
        get_profile_custom_mods: [],
        get_transfer_status: () => ({ downloaded: (transferred += 100_000), total: 1 }),
      },
    });
    expect(r.error).toBeNull();
    expect(r.names).toEqual([
      "estimate_launch_download_plan",
      "list_bundled_java_runtimes", "setup_bundled_java_runtime", "get_transfer_status",
      "download_version", "get_transfer_status", "get_installed_versions",
      "verify_profile_integrity",
      "is_mod_loader_version_installed", "install_fabric", "get_transfer_status",
      "get_profile_custom_mods", "install_mod_preset", "get_transfer_status", "repair_mod_preset_compatibility",
      "get_installed_versions", "launch_game", "is_game_running",
    ]);
    expect(stages(r)).toEqual(["Calculating download size", "preparing", "downloading", "downloading", "installing", "installing"]);
    expect(r.shown.map((s) => s.message)).toEqual([
      "Preparing Survival", "Preparing Survival", "Adding Java 21 to Eclipse Temurin Bundle", "Preparing Minecraft 1.21.4",
      "Installing Fabric loader", "Installing optimization pack",
    ]);
    // Each step starts where the bytes counted so far leave the bar.
    expect(r.shown.slice(2).map((s) => s.percentage)).toEqual([0, 10, 30, 60]);
    expect(arg(r, "setup_bundled_java_runtime")).toEqual({ majorVersion: 21, forceRedownload: false });
    expect(arg(r, "install_fabric")).toEqual({ minecraftVersion: "1.21.4" });
    expect(arg(r, "install_mod_preset")).toEqual({ profileId: "p1", presetId: "performance", minecraftVersion: "1.21.4", modLoader: "fabric" });
    expect(arg(r, "launch_game")?.modLoader).toBe("Fabric");
    expect(r.sleeps).toEqual([250]);
    expect(r.record()).toBeNull();
  });

  it.each([
    ["a pinned loader", "0.16.9", "install_fabric_version", { minecraftVersion: "1.21.4", loaderVersion: "0.16.9" }, "0.16.9"],
    ["the latest loader", "latest", "install_fabric", { minecraftVersion: "1.21.4" }, null],
  ])("%s is checked and installed with its own command", async (_label, loaderVersion, command, args, asked) => {
    const r = await runCase({ installed: ["1.21.4"], profile: { modLoader: "fabric", loaderVersion }, answers: { is_mod_loader_version_installed: false } });
    expect(arg(r, "is_mod_loader_version_installed")).toEqual({ minecraftVersion: "1.21.4", modLoader: "fabric", loaderVersion: asked });
    expect(arg(r, command)).toEqual(args);
  });

  it("a NeoForge profile on 1.20.1 with automatic Java needs Java 21", async () => {
    const r = await runCase({ installed: ["1.20.1"], profile: { version: "1.20.1", modLoader: "neoforge" }, answers: { list_bundled_java_runtimes: [{ majorVersion: 17, installed: true }] } });
    expect(arg(r, "setup_bundled_java_runtime")).toEqual({ majorVersion: 21, forceRedownload: false });
    expect(r.shown[0].message).toBe("Adding Java 21 to Eclipse Temurin Bundle");
    expect(r.shown[0].percentage).toBe(2);
  });

  it("a profile's own Java path skips the runtime check", async () => {
    const r = await runCase({ installed: ["1.21.4"], profile: { javaPath: "/opt/jdk/bin/java" } });
    expect(r.names).not.toContain("list_bundled_java_runtimes");
    expect(arg(r, "launch_game")?.javaPath).toBe("/opt/jdk/bin/java");
  });

  it("damaged files are repaired only with automatic repair on", async () => {
    const damaged = { verify_profile_integrity: { missing: 2, corrupted: 1 } };
    const on = await runCase({ installed: ["1.21.4"], answers: damaged });
    expect(on.names).toContain("repair_profile_integrity");
    expect(on.shown.map((s) => [s.stage, s.message, s.percentage])).toEqual([["repairing", "Repairing missing game files", 72]]);
    const off = await runCase({ installed: ["1.21.4"], answers: damaged, settings: { autoRepair: false } });
    expect(off.names).not.toContain("verify_profile_integrity");
  });

  it("a quick-start pack that is not ready is installed, then the companion is checked", async () => {
    const r = await runCase({
      installed: ["1.21.4"],
      profile: { modLoader: "fabric", quickStart: { id: "qs-1", name: "Boost", skerryClientHud: false } },
      quickStarts: [{ id: "qs-1", minecraftVersion: "1.21.4", loader: "fabric", skerryClientHud: true }],
      answers: { validate_quick_start_pack: { installed: false }, install_hud_mod: { installed: false } },
    });
    expect(r.names).toContain("install_quick_start_pack");
    expect(r.shown.map((s) => s.message)).toContain("Installing Boost pack");
    expect(arg(r, "install_hud_mod")).toEqual({ profileId: "p1", minecraftVersion: "1.21.4", modLoader: "fabric", apiBaseUrl: null, quickStartSkerryui: true });
    // The companion was not installed, so the game starts without it.
    expect(arg(r, "launch_game")?.quickStartSkerryui).toBe(false);
  });

  it("a vanilla profile skips loader, mods and companion even with a preset and a quick start", async () => {
    const r = await runCase({ installed: ["1.21.4"], profile: { modPreset: "performance", quickStart: { id: "q", skerryClientHud: true } } });
    for (const name of ["validate_quick_start_pack", "is_mod_loader_version_installed", "get_profile_custom_mods", "install_hud_mod"]) {
      expect(r.names).not.toContain(name);
    }
  });

  it("after an install, a first start that fails is tried once more 650 ms later", async () => {
    const r = await runCase({
      answers: { launch_game: (_a: unknown, n: number) => (n === 1 ? new Error("Java exited") : null) },
      server: { address: "alpha.example", port: 25565 },
    });
    expect(r.error).toBeNull();
    expect(r.names.filter((n) => n === "launch_game")).toHaveLength(2);
    expect(r.sleeps).toEqual([250, 650]);
    expect(arg(r, "launch_game", 1)).toEqual(arg(r, "launch_game", 0));
    expect(arg(r, "launch_game")?.serverAddress).toBe("alpha.example");
  });

  it("without an install, a failing start fails with the back-end's error", async () => {
    const r = await runCase({ installed: ["1.21.4"], answers: { launch_game: new Error("Java not found") } });
    expect(r.error?.message).toBe("Java not found");
    expect(r.names.filter((n) => n === "launch_game")).toHaveLength(1);
  });

  it("a failing step stops the run, and its bar shows the failure until dismissed", async () => {
    const r = await runCase({ answers: { download_version: new Error("HTTP status 503 for https://example/1.21.4.json") } });
    expect(r.error?.message).toBe("HTTP status 503 for https://example/1.21.4.json");
    expect(r.names.at(-1)).toBe("download_version");
    expect(r.record()).toMatchObject({ kind: "download", stage: "failed", message: "HTTP status 503 for https://example/1.21.4.json" });
    expect(r.state).toMatchObject({ launching: false, startingGame: false });
  });

  it("a cancel during the game download ends the run as cancelled and clears the bar", async () => {
    const r = await runCase({
      answers: {
        download_version: (_a: unknown, _n: number, run: LaunchRun) => {
          run.cancelRequested = true;
          return new Error("Transfer cancelled");
        },
      },
    });
    expect(r.error?.message).toBe("Launch cancelled");
    expect(r.record()).toBeNull();
    expect(r.names).not.toContain("launch_game");
  });

  it("two quick calls start one run", async () => {
    const r = await runCase({ installed: ["1.21.4"], twice: true });
    expect(r.error).toBeNull();
    expect(r.names.filter((n) => n === "launch_game")).toHaveLength(1);
  });

  it("a quiet run shows nothing and makes no download plan", async () => {
    const r = await runCase({ suppress: true, answers: { estimate_launch_download_plan: { total: 5 } } });
    expect(r.names).not.toContain("estimate_launch_download_plan");
    expect(r.shown).toEqual([]);
  });

  it("a Microsoft account's game profile is refreshed and saved before the run goes on", async () => {
    const account = { id: "microsoft-9f", type: "MICROSOFT", profile: { username: "Old" }, tokens: { accessToken: "t", expiresAt: 4_000_000_000 } };
    const r = await runCase({
      installed: ["1.21.4"],
      accounts: { accounts: [account], activeAccountId: "microsoft-9f" },
      answers: { fetch_minecraft_profile: { id: "9f", name: "Notch", skins: [], capes: [] } },
    });
    expect(r.names.slice(0, 2)).toEqual(["fetch_minecraft_profile", "save_accounts"]);
    const saved = arg(r, "save_accounts")?.accountsData as { accounts: Array<{ profile: { username: string } }> };
    expect(saved.accounts[0].profile.username).toBe("Notch");
  });
});


// One beat of what reaches the page while a command runs: an event, the transfer counters moving
// (the poll reads them), or time passing long enough for one poll.
type Beat = ["event", string, Record<string, unknown>] | ["counters", number] | ["poll"];

/** Plays what reaches the page while a command runs, on the fake clock. */
async function playBeats(beats: Beat[], emit: Emit, setCounters: (bytes: number) => void) {
  for (const beat of beats) {
    if (beat[0] === "event") emit(beat[1], beat[2]);
    else if (beat[0] === "counters") setCounters(beat[1]);
    await vi.advanceTimersByTimeAsync(beat[0] === "poll" ? 650 : 100);
  }
}

const javaEvent = (stage: string, percentage: number, bytes?: number): Beat =>
  ["event", "java-setup-progress", { stage, percentage, javaVersion: "21", ...(bytes === undefined ? {} : { downloaded: bytes, total: 750_000 }) }];
const gameEvent = (percentage: number, bytes?: number): Beat =>
  ["event", "download-progress", { stage: "downloading", percentage, ...(bytes === undefined ? {} : { downloaded: bytes, total: 250_000 }) }];

// The Java archive is three quarters of a 1,000,000-byte plan, the game the rest.
const JAVA_DOWNLOAD: Beat[] = [
  javaEvent("starting", 0), ["counters", 300_000], ["poll"], javaEvent("downloading", 40, 300_000),
  ["counters", 750_000], javaEvent("downloading", 100, 750_000),
];
const GAME_DOWNLOAD: Beat[] = [["counters", 0], gameEvent(40, 100_000), ["counters", 250_000], ["poll"], gameEvent(100, 250_000)];

interface Interleaving {
  plan: number;
  /** What the counters hold from an earlier transfer when the run begins. */
  before?: number;
  java: Beat[];
  game: Beat[];
  starting?: Beat[];
  /** The whole percentages the bar goes through, each once. */
  shows: string;
}

describe("the run's one bar under interleaved updates", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(1_000_000);
  });
  afterEach(() => vi.useRealTimers());

  it.each<[string, Interleaving]>([
    ["Java's last events before its answer", {
      plan: 1_000_000, java: [...JAVA_DOWNLOAD, javaEvent("complete", 100), ["poll"]], game: GAME_DOWNLOAD,
      shows: "0 30 75 85 99",
    }],
    ["Java's answer before its last event", {
      plan: 1_000_000, java: JAVA_DOWNLOAD, game: [javaEvent("complete", 100), ...GAME_DOWNLOAD],
      shows: "0 30 75 85 99",
    }],
    ["a retried Java download that restarts the counters", {
      plan: 1_000_000, java: [["counters", 600_000], ["poll"], ["counters", 200_000], ["poll"], javaEvent("downloading", 30, 200_000), ...JAVA_DOWNLOAD],
      game: GAME_DOWNLOAD, shows: "0 60 75 85 99",
    }],
    ["an earlier transfer's counters when the run begins", {
      plan: 1_000_000, before: 600_000, java: [["counters", 0], ["poll"], ...JAVA_DOWNLOAD], game: GAME_DOWNLOAD,
      shows: "0 30 75 85 99",
    }],
    ["a content install finishing during the run", {
      plan: 1_000_000, java: JAVA_DOWNLOAD,
      game: [["event", "content-install-progress", { stage: "complete", percentage: 100 }], ...GAME_DOWNLOAD],
      shows: "0 30 75 85 99",
    }],
    ["no plan total, and Java's last event while the game starts", {
      plan: 0, java: [javaEvent("starting", 0), javaEvent("downloading", 50), javaEvent("downloading", 100)],
      game: [gameEvent(50), gameEvent(100)], starting: [javaEvent("complete", 100)],
      shows: "0 1 2 9 16 17 44 72 99",
    }],
  ])("%s: never backwards, below 100 until the game runs", async (_label, c) => {
    let counters = c.before ?? 0;
    const play = (beats: Beat[], emit: Emit) => playBeats(beats, emit, (n) => {
      counters = n;
    });
    const r = await runCase({
      tracked: true,
      answers: {
        estimate_launch_download_plan: { total: c.plan },
        list_bundled_java_runtimes: [],
        get_transfer_status: () => ({ downloaded: counters, total: Math.max(counters, 1) }),
        setup_bundled_java_runtime: (_a: unknown, _n: number, _r: LaunchRun, emit: Emit) => play(c.java, emit),
        download_version: (_a: unknown, _n: number, _r: LaunchRun, emit: Emit) => play(c.game, emit),
        launch_game: (_a: unknown, _n: number, _r: LaunchRun, emit: Emit) => play(c.starting ?? [], emit),
      },
    });
    expect(r.error).toBeNull();
    const bar = r.views.filter((v) => v.running).map((v) => v.percentage);
    for (let i = 1; i < bar.length; i += 1) expect(bar[i], `bar ${bar.join(" → ")}`).toBeGreaterThanOrEqual(bar[i - 1]);
    expect(Math.max(...bar)).toBeLessThan(100);
    expect(bar.map(Math.round).filter((v, i, all) => v !== all[i - 1]).join(" ")).toBe(c.shows);
    // Once the game download is under way the Java step's record does not come back.
    const messages = r.views.map((v) => v.message);
    expect(messages.slice(messages.indexOf("Preparing Minecraft 1.21.4"))).not.toContain("Adding Java 21 to Eclipse Temurin Bundle");
    // A step's closing event does not put a finished mark beside the run's part-way figure.
    expect(r.views.filter((v) => !readsHonestly(v)), "finished marks beside part-way figures").toEqual([]);
    // The game runs with no bar left over.
    expect(r.record()).toBeNull();
  });
});

const FRESH_FABRIC: Partial<Profile> = { version: "1.21.4", modLoader: "fabric" };
const transfersAfter = (r: Awaited<ReturnType<typeof runCase>>, from: number) => r.names.slice(from).filter((n) => TRANSFER_COMMANDS.has(n));

describe("Cancel and Pause pressed between the run's steps", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(1_000_000);
  });
  afterEach(() => vi.useRealTimers());

  const cancelIn = (answer: unknown) => async (_a: unknown, _n: number, _r: LaunchRun, _e: Emit, c: Controls) => {
    await c.tracker!.cancel();
    return answer;
  };

  it.each<[string, Record<string, Answer>]>([
    ["during the plan estimate", { estimate_launch_download_plan: cancelIn({ total: 1_000_000 }) }],
    ["during a plan estimate that has not answered yet", { estimate_launch_download_plan: cancelIn(new Promise(() => undefined)) }],
    ["between the game download and the loader", { get_installed_versions: cancelIn([]) }],
    ["during the Java check", { list_bundled_java_runtimes: cancelIn([]) }],
  ])("a cancel %s starts no further step and ends the run with no bar", async (_label, answers) => {
    const r = await runCase({ tracked: true, profile: FRESH_FABRIC, answers: { is_mod_loader_version_installed: false, ...answers } });
    expect(r.error?.message).toBe("Launch cancelled");
    const pressed = r.names.indexOf("cancel_transfer");
    expect(pressed).toBeGreaterThanOrEqual(0);
    expect(transfersAfter(r, pressed)).toEqual([]);
    expect(r.names).not.toContain("launch_game");
    expect(r.record()).toBeNull();
    expect(r.state).toMatchObject({ launching: false, startingGame: false });
  });

  const pauseIn = (answer: unknown, resumeAfterMs = 3_000) => async (_a: unknown, _n: number, _r: LaunchRun, _e: Emit, c: Controls) => {
    await c.tracker!.pause();
    setTimeout(() => void c.tracker!.resume(), resumeAfterMs);
    return answer;
  };

  it.each<[string, Record<string, Answer>]>([
    // Pressed before the first transfer opens, which clears the back-end's pause.
    ["on the Preparing bar", { estimate_launch_download_plan: pauseIn({ total: 1_000_000 }) }],
    // Pressed after the step's last checkpoint: closing its transfer clears the pause.
    ["as the Java step ends", { list_bundled_java_runtimes: [], setup_bundled_java_runtime: pauseIn(null) }],
    ["as the game download ends", { download_version: pauseIn(null) }],
  ])("a pause %s holds the whole run until Resume, then it completes", async (_label, answers) => {
    const r = await runCase({ tracked: true, drive: true, profile: FRESH_FABRIC, answers: { is_mod_loader_version_installed: false, ...answers } });
    expect(r.error).toBeNull();
    // No transfer began while the page said "paused": the next step waited for Resume.
    expect(r.backend.begunWhilePaused.filter(([, paused]) => paused)).toEqual([]);
    const resumed = r.calls.findIndex((c) => c.name === "set_transfer_paused" && c.args.paused === false);
    expect(resumed).toBeGreaterThan(r.names.indexOf("set_transfer_paused"));
    expect(transfersAfter(r, resumed).length).toBeGreaterThan(0);
    expect(r.names).toContain("launch_game");
    expect(r.record()).toBeNull();
  });

  it.each<[string, (c: Controls) => Promise<void>, (backend: TransferModel) => boolean, string | null]>([
    ["pause", (c) => c.tracker!.pause(), (backend) => backend.paused, null],
    ["cancel", (c) => c.tracker!.cancel(), (backend) => backend.cancelled, "Launch cancelled"],
  ])("a %s that reached the back-end before the step's transfer opened is put back while the step runs", async (_label, press, held, error) => {
    let heldDuringStep = false;
    const r = await runCase({
      tracked: true,
      drive: true,
      answers: {
        download_version: async (_a: unknown, _n: number, _r: LaunchRun, _e: Emit, c: Controls) => {
          // The step's transfer opens just after the press landed, and clears it.
          c.backend.close();
          await press(c);
          c.backend.open("download_version", false);
          await vi.advanceTimersByTimeAsync(1_500);
          heldDuringStep = held(c.backend);
          if (c.tracker!.view.progressPaused) await c.tracker!.resume();
          return c.backend.cancelled ? new Error("Transfer cancelled") : null;
        },
      },
    });
    expect(heldDuringStep).toBe(true);
    expect(r.error?.message ?? null).toBe(error);
    expect(r.record()).toBeNull();
  });

  it("a poll answered while a Resume is on its way does not pause the back-end again", async () => {
    const run = new LaunchRun();
    run.running = true;
    run.transferOpen = true;
    let answerResume: (() => void) | null = null;
    const invoke = vi.fn(async (name: string, args?: Record<string, unknown>) => {
      if (name === "get_transfer_status") return { paused: false, cancelled: false, downloaded: 0, total: 0 };
      if (name === "set_transfer_paused" && args?.paused === false) await new Promise<void>((ok) => { answerResume = ok; });
      return null;
    });
    const tracker = new ProgressTracker(() => undefined, invoke, run);
    tracker.show({ kind: "download", stage: "downloading", message: "Preparing Minecraft 1.21.4", percentage: 30 });
    await tracker.pause();
    const resuming = tracker.resume();
    const asked = invoke.mock.calls.length;
    await vi.advanceTimersByTimeAsync(1_400);
    answerResume!();
    await resuming;
    expect(invoke.mock.calls.slice(asked).filter(([name, args]) => name === "set_transfer_paused" && args?.paused === true)).toEqual([]);
    expect(tracker.view.progressPaused).toBe(false);
    tracker.dispose();
  });
});

const deferred = () => {
  let resolve = () => undefined as void;
  const promise = new Promise<void>((ok) => {
    resolve = ok;
  });
  return { promise, resolve };
};

describe("Pause and Cancel whose answers come after the run moved on", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(1_000_000);
  });
  afterEach(() => vi.useRealTimers());

  it("a Pause pressed on Finalizing, its answer held until the game start is asked: the game runs, or Resume is offered and starts it", async () => {
    const launchAsked = deferred();
    let pressed = false;
    let sent = 0;
    let pausedAtLaunch: boolean | null = null;
    const r = await runCase({
      tracked: true,
      drive: true,
      answers: {
        get_installed_versions: (_a: unknown, n: number, _r: LaunchRun, _e: Emit, c: Controls) => {
          // The second reload is the Finalizing step's, just before the run's last wait.
          if (n === 2) {
            expect(c.tracker!.view.progress?.message).toBe("Finalizing SkerryClient profile");
            const pausing = press(c.tracker!, "Pause");
            pressed = pausing !== null;
            void pausing?.catch(() => undefined);
            // Some seconds on the player looks for Resume, and presses it if it is there.
            setTimeout(() => void press(c.tracker!, "Resume")?.catch(() => undefined), 3_000);
          }
          return [];
        },
        launch_game: (_a: unknown, _n: number, _r: LaunchRun, _e: Emit, c: Controls) => {
          pausedAtLaunch = c.backend.paused;
          launchAsked.resolve();
          return c.backend.startGame();
        },
      },
      deliver: {
        set_transfer_paused: async (apply) => {
          sent += 1;
          const answer = apply();
          if (sent === 1) await launchAsked.promise;
          return answer;
        },
      },
    });
    expect(pressed).toBe(true);
    expect(r.error).toBeNull();
    expect(r.state.started).toEqual({ version: "1.21.4", modLoader: "vanilla" });
    expect(pausedAtLaunch).toBe(false);
    expect(r.backend.paused).toBe(false);
    expect(r.tracker!.view).toEqual({ progress: null, progressPaused: false });
  });

  it.each([
    ["before the next Play", "before"],
    ["after the next Play asked for the game start", "launch"],
  ])("a Pause then Cancel on Preparing …, the Pause reaching the back-end after the Cancel's answer, %s: the run ends cancelled and Play of an installed profile starts the game", async (_label, when) => {
    const pauseArrives = deferred();
    let pauses = 0;
    const r = await runCase({
      tracked: true,
      drive: true,
      answers: {
        estimate_launch_download_plan: async (_a: unknown, _n: number, _r: LaunchRun, _e: Emit, c: Controls) => {
          expect(press(c.tracker!, "Pause")).not.toBeNull();
          await c.tracker!.cancel();
          return { total: 1_000_000 };
        },
        launch_game: (_a: unknown, _n: number, _r: LaunchRun, _e: Emit, c: Controls) => {
          if (when === "launch") pauseArrives.resolve();
          return c.backend.startGame();
        },
      },
      deliver: {
        // The Pause is still on its way when the Cancel lands; it reaches the back-end, and
        // answers, only later.
        set_transfer_paused: async (apply) => {
          pauses += 1;
          if (pauses === 1) await pauseArrives.promise;
          return apply();
        },
      },
      again: {
        installed: ["1.21.4"],
        before: async () => {
          if (when === "before") pauseArrives.resolve();
          await vi.advanceTimersByTimeAsync(1_000);
        },
      },
    });
    expect(r.error?.message).toBe("Launch cancelled");
    expect(r.startedFirst).toBeNull();
    expect(r.againError).toBeNull();
    expect(r.state.started).toEqual({ version: "1.21.4", modLoader: "vanilla" });
    expect(r.backend.paused).toBe(false);
    expect(r.tracker!.view).toEqual({ progress: null, progressPaused: false });
  });
});

describe("what the run's bar counts", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(1_000_000);
  });
  afterEach(() => vi.useRealTimers());

  it.each<[string, number, Record<string, unknown>, number]>([
    // [label, plan total, the game download's late event, the highest the bar may show before the game starts]
    ["with a plan total", 1_000_000, { stage: "downloading", percentage: 100, downloaded: 250_000, total: 250_000 }, 35],
    ["without a plan total", 0, { stage: "complete", percentage: 100 }, 77],
  ])("a late event of the finished game download is not counted in the repair after it, %s", async (_label, plan, late, highest) => {
    let counters = 0;
    const play = (beats: Beat[], emit: Emit) => playBeats(beats, emit, (n) => {
      counters = n;
    });
    const r = await runCase({
      tracked: true,
      answers: {
        estimate_launch_download_plan: { total: plan },
        verify_profile_integrity: { missing: 1, corrupted: 0 },
        get_transfer_status: () => ({ downloaded: counters, total: Math.max(counters, 1) }),
        download_version: (_a: unknown, _n: number, _r: LaunchRun, emit: Emit) =>
          play([["counters", 0], gameEvent(50, 125_000), ["counters", 250_000], ["poll"]], emit),
        repair_profile_integrity: (_a: unknown, _n: number, _r: LaunchRun, emit: Emit) =>
          play([["event", "download-progress", late], ["counters", 0], ["poll"], ["counters", 100_000],
            ["event", "download-progress", { stage: "repairing", percentage: 50 }], ["poll"]], emit),
      },
    });
    expect(r.error).toBeNull();
    const bar = r.views.filter((v) => v.running && v.stage !== "finalizing").map((v) => Math.round(v.percentage));
    expect(Math.max(...bar), bar.join(" ")).toBe(highest);
  });

  it("a new run's bar does not show the bytes an earlier run left in the counters", async () => {
    const r = await runCase({
      tracked: true,
      drive: true,
      answers: {
        get_transfer_status: { downloaded: 128_000, total: 769_000, paused: false, cancelled: false },
        estimate_launch_download_plan: () => new Promise((answer) => setTimeout(() => answer({ total: 0 }), 1_500)),
        download_version: () => new Promise((answer) => setTimeout(() => answer(null), 1_500)),
      },
    });
    expect(r.error).toBeNull();
    expect(r.names.filter((n) => n === "get_transfer_status").length).toBeGreaterThan(1);
    expect(r.views.filter((v) => v.downloaded === 128_000 || v.total === 769_000)).toEqual([]);
  });
});

type ClosingStep = [label: string, profile: Partial<Profile>, answers: Record<string, Answer>, command: string, event: string,
  last: Record<string, unknown>, closing: Record<string, unknown>];

// Each step whose command sends a closing event of its own, with the last event before it: all of
// the Java archive in, or the pack's last mod.
const CLOSING_STEPS: ClosingStep[] = [
  ["Java", {}, { list_bundled_java_runtimes: [] }, "setup_bundled_java_runtime", "java-setup-progress",
    { stage: "downloading", javaVersion: "21", downloaded: 750_000, total: 750_000, percentage: 100 },
    { stage: "complete", javaVersion: "21", percentage: 100 }],
  ["the performance pack", { modLoader: "fabric", modPreset: "performance" }, { get_profile_custom_mods: [] }, "install_mod_preset",
    "mod-install-progress", { stage: "installing", percentage: 80, message: "Installing Sodium" },
    { stage: "complete", percentage: 100, message: "Performance pack ready" }],
  ["the quick-start pack", { modLoader: "fabric", quickStart: { id: "qs-1", name: "Boost", skerryClientHud: false } },
    { validate_quick_start_pack: { installed: false } }, "install_quick_start_pack", "mod-install-progress",
    { stage: "installing", percentage: 80, message: "Installing Boost" },
    { stage: "complete", percentage: 100, message: "Quick Start pack ready" }],
];

describe("a Pause pressed after a step's last piece of work, before its closing event", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(1_000_000);
  });
  afterEach(() => vi.useRealTimers());

  it.each(CLOSING_STEPS.flatMap(([label, ...rest]) => [0, 1_000_000].map((plan) => [label, plan, ...rest] as const)))(
    "%s, plan total %i: the waiting run offers Resume and Cancel throughout, and Resume goes on to the game",
    async (_label, plan, profile, answers, command, event, last, closing) => {
      let pressedPause = false;
      let stuck = false;
      const r = await runCase({
        tracked: true,
        drive: true,
        profile: { ...FRESH_FABRIC, modLoader: "vanilla", ...profile },
        answers: {
          estimate_launch_download_plan: { total: plan },
          ...answers,
          [command]: async (_a: unknown, _n: number, _r: LaunchRun, emit: Emit, c: Controls) => {
            emit(event, last);
            await vi.advanceTimersByTimeAsync(100);
            // Nothing of the step waits at a checkpoint any more: the archive unpacks, the pack's
            // files are written.
            const pausing = press(c.tracker!, "Pause");
            pressedPause = pausing !== null;
            await pausing;
            await vi.advanceTimersByTimeAsync(2_000);
            emit(event, closing);
            // Some seconds after the step answered the player looks for Resume; with none offered
            // the run is stuck, and only a cancel (a restart, for the player) would end it.
            setTimeout(() => {
              const resuming = press(c.tracker!, "Resume");
              stuck = resuming === null;
              void (resuming ?? c.tracker!.cancel());
            }, 3_000);
            return null;
          },
        },
      });
      expect(pressedPause).toBe(true);
      const waiting = r.views.filter((v) => v.paused);
      expect(waiting.length).toBeGreaterThan(0);
      expect(waiting.filter((v) => panelState(v.stage, true).actions !== "transfer"), "paused bars without Resume and Cancel").toEqual([]);
      // Whatever the closing event said, the bar says why the run waits.
      expect(waiting.map((v) => v.stage).filter((stage) => stage !== "paused")).toEqual([]);
      expect(stuck).toBe(false);
      expect(r.error).toBeNull();
      // No transfer began while the page said "paused"; after Resume the run went on.
      expect(r.backend.begunWhilePaused.filter(([, paused]) => paused)).toEqual([]);
      const resumed = r.calls.findIndex((c) => c.name === "set_transfer_paused" && c.args.paused === false);
      expect(resumed).toBeGreaterThan(r.calls.findIndex((c) => c.name === command));
      expect(r.names.slice(resumed)).toContain("launch_game");
      expect(r.views.filter((v) => !readsHonestly(v)), "finished marks beside part-way figures").toEqual([]);
      expect(r.record()).toBeNull();
    },
  );
});

/** A small seeded generator: one seed plays the same delays and presses every time. */
function seeded(seed: number) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    int: (lo: number, hi: number) => lo + Math.floor(next() * (hi - lo + 1)),
    chance: (p: number) => next() < p,
    pick: <T,>(list: readonly T[]): T => list[Math.floor(next() * list.length)],
  };
}
type Rng = ReturnType<typeof seeded>;

/**
 * How the back-end's transfer state may behave: one cancel flag that every transfer's open and
 * close clear with the pause; a cancel that stops only the work running when it came, with one
 * pause that opening a transfer clears or keeps; or the back-end's own today, where the pause too
 * holds only the work running when it was pressed, until a resume, a cancel or its end.
 */
type CancelModel = "flag" | "work-clears-pause" | "work-keeps-pause" | "work-holds-pause";
const CANCEL_MODELS: readonly CancelModel[] = ["flag", "work-clears-pause", "work-keeps-pause", "work-holds-pause"];

interface Work {
  name: string;
  cancelled: boolean;
  /** Held by a pause pressed while it ran (the work-holds-pause model). */
  held: boolean;
  /** Since when it has waited at a checkpoint for the pause to end. */
  waitingSince: number | null;
}

/** What a profile needs when Play is pressed. */
interface Scenario {
  label: string;
  profile: Partial<Profile>;
  installed: string[];
  java: boolean;
  loader: boolean;
}

const SCENARIOS: Scenario[] = [
  { label: "fresh vanilla", profile: {}, installed: [], java: false, loader: true },
  { label: "installed vanilla", profile: {}, installed: ["1.21.4"], java: true, loader: true },
  { label: "fresh Fabric", profile: { modLoader: "fabric" }, installed: [], java: true, loader: false },
  { label: "installed Fabric, loader missing", profile: { modLoader: "fabric" }, installed: ["1.21.4"], java: true, loader: false },
];

const EVENTS: Record<string, [event: string, stage: string, closing: string | null]> = {
  setup_bundled_java_runtime: ["java-setup-progress", "downloading", "complete"],
  download_version: ["download-progress", "downloading", null],
  repair_profile_integrity: ["download-progress", "repairing", null],
  install_fabric: ["mod-install-progress", "installing", "complete"],
};

/**
 * The back-end as the page meets it: each command travels to it and its answer back after a
 * random delay, transfers and the game start run a while and wait at their checkpoints while
 * paused, and their progress events arrive after delays of their own, before or after the answer.
 */
class SeededBackend {
  paused = false;
  private flag = false;
  readonly works = new Set<Work>();
  /** Commands not yet answered and events not yet delivered. */
  travelling = 0;
  gameStarts = 0;
  gameRunning = false;
  scenario: Scenario = SCENARIOS[0];
  emit: Emit = () => undefined;

  constructor(private readonly rng: Rng, readonly model: CancelModel) {}

  get cancelled(): boolean {
    return this.model === "flag" ? this.flag && this.works.size > 0 : [...this.works].some((w) => w.cancelled);
  }

  /** Whether a pause holds work: what the back-end answers as "paused". */
  get holding(): boolean {
    return this.model === "work-holds-pause" ? [...this.works].some((w) => w.held) : this.paused;
  }

  private isHeld(work: Work) {
    return this.model === "work-holds-pause" ? work.held : this.paused;
  }

  private isCancelled(work: Work) {
    return this.model === "flag" ? this.flag : work.cancelled;
  }

  private travel<T>(ms: number, arrive: () => T): Promise<T> {
    this.travelling += 1;
    return new Promise((ok) =>
      setTimeout(() => {
        this.travelling -= 1;
        ok(arrive());
      }, ms),
    );
  }

  invoke = async (name: string, args: Record<string, unknown> = {}): Promise<unknown> => {
    this.travelling += 1;
    try {
      await this.travel(this.rng.int(0, 400), () => undefined);
      let outcome: { value: unknown } | { error: Error };
      try {
        outcome = { value: await this.apply(name, args) };
      } catch (error) {
        outcome = { error: error as Error };
      }
      await this.travel(this.rng.int(0, 400), () => undefined);
      if ("error" in outcome) throw outcome.error;
      return outcome.value ?? null;
    } finally {
      this.travelling -= 1;
    }
  };

  private async apply(name: string, args: Record<string, unknown>): Promise<unknown> {
    const s = this.scenario;
    switch (name) {
      case "set_transfer_paused":
        if (this.model === "work-holds-pause") for (const work of this.works) work.held = args.paused === true && !work.cancelled;
        else if (!this.cancelled) this.paused = args.paused === true;
        return { paused: this.holding, cancelled: this.cancelled };
      case "cancel_transfer":
        if (this.model === "flag") this.flag = this.works.size > 0;
        else for (const work of this.works) {
          work.cancelled = true;
          work.held = false;
        }
        this.paused = false;
        return { paused: false, cancelled: true };
      case "get_transfer_status":
        return { paused: this.holding, cancelled: this.cancelled, downloaded: 0, total: 0 };
      case "estimate_launch_download_plan":
        return { total: this.rng.chance(0.5) ? 1_000_000 : 0 };
      case "list_bundled_java_runtimes":
        return s.java ? JAVA_ALL : [];
      case "verify_profile_integrity":
        return { missing: 0, corrupted: 0 };
      case "is_mod_loader_version_installed":
        return s.loader;
      case "get_installed_versions":
        return [];
      case "is_game_running":
        return this.gameRunning;
      case "launch_game":
        await this.work(name, this.rng.int(1, 3), false);
        this.gameStarts += 1;
        this.gameRunning = true;
        return null;
      default:
        if (TRANSFER_COMMANDS.has(name)) await this.work(name, this.rng.int(2, 6), true);
        return null;
    }
  }

  private sendEvent(event: string, payload: Record<string, unknown>) {
    void this.travel(this.rng.int(0, 600), () => this.emit(event, payload));
  }

  /** A transfer (opened and closed as the back-end does) or a download outside one (the game start's). */
  private async work(name: string, pieces: number, transfer: boolean) {
    const work: Work = { name, cancelled: false, held: false, waitingSince: null };
    if (this.model === "flag") this.flag = false;
    const clears = transfer && (this.model === "flag" || this.model === "work-clears-pause");
    if (clears) this.paused = false;
    this.works.add(work);
    const [event, stage, closing] = EVENTS[name] ?? [null, "", null];
    const payload = (percentage: number, at: string) => ({ stage: at, percentage, javaVersion: "21", message: `Working on ${name}` });
    try {
      for (let piece = 1; piece <= pieces; piece += 1) {
        while (this.isHeld(work) && !this.isCancelled(work)) {
          work.waitingSince ??= Date.now();
          await new Promise((wake) => setTimeout(wake, 90));
        }
        work.waitingSince = null;
        if (this.isCancelled(work)) throw new Error("Transfer cancelled");
        await new Promise((wake) => setTimeout(wake, this.rng.int(50, 400)));
        if (this.rng.chance(0.02)) throw new Error(`HTTP status 503 for https://example/${name}`);
        if (event) this.sendEvent(event, payload(Math.round((piece / pieces) * 100), stage));
      }
      if (event && closing) this.sendEvent(event, payload(100, closing));
    } finally {
      this.works.delete(work);
      if (this.model === "flag" && this.works.size === 0) this.flag = false;
      if (clears) this.paused = false;
    }
  }
}

type Outcome = "started" | "cancelled" | "failed";

/** Plays one seed: several Plays in a row, a player pressing what the panel offers, every answer late. */
async function playSeed(seed: number): Promise<string[]> {
  const rng = seeded(seed);
  const model = rng.pick<CancelModel>(CANCEL_MODELS);
  const backend = new SeededBackend(rng, model);
  const run = new LaunchRun();
  const tracker = new ProgressTracker(() => undefined, backend.invoke, run);
  backend.emit = (event, payload) => tracker.handleEvent(PROGRESS_EVENTS[event], adjustPayload(event, payload));
  const state: PageState = { launching: false, startingGame: false, started: null, installedVersions: [] };
  const log: string[] = [`seed ${seed}, ${model}`];
  const problems: string[] = [];
  const at = () => `${((Date.now() - 1_000_000) / 1000).toFixed(2)} s`;
  const note = (text: string) => log.push(`${at()} ${text}`);
  const fail = (text: string) => problems.push(`${at()} ${text}`);
  const offered = () => {
    const { progress, progressPaused } = tracker.view;
    if (!progress || progress.stage === "cancelling" || panelState(progress.stage, progressPaused).actions !== "transfer") return [];
    return [progressPaused ? "Resume" : "Pause", "Cancel"] as const;
  };
  const deps = launchDeps({
    invoke: backend.invoke, run, progress: trackerProgress(tracker), state, profile: () => ({
      id: "p1", name: "Survival", version: "1.21.4", modLoader: "vanilla", memory: 4096, javaPath: "auto", ...backend.scenario.profile,
    }),
    installed: () => backend.scenario.installed, sleep: (ms) => new Promise((wake) => setTimeout(wake, ms)),
  });

  const runs = rng.int(1, 3);
  for (let n = 1; n <= runs && problems.length === 0; n += 1) {
    backend.scenario = rng.pick(SCENARIOS);
    backend.gameRunning = false;
    state.started = null;
    let budget = rng.int(0, 4);
    let cancelled = false;
    const startsBefore = backend.gameStarts;
    note(`Play ${n}: ${backend.scenario.label}, ${budget} presses`);
    let outcome: Outcome | null = null;
    void launch(deps).then(
      () => {
        outcome = "started";
      },
      (error: Error) => {
        outcome = error.message === LAUNCH_CANCELLED ? "cancelled" : "failed";
      },
    );
    // The player looks at the panel now and then; once done pressing, they only undo their pause.
    let lastPress = Date.now();
    let unshownSince: number | null = null;
    const look = () => {
      if (outcome) return;
      const choices = offered();
      const choice = budget > 0 ? (rng.chance(0.6) && choices.length ? rng.pick(choices) : null) : choices.find((c) => c === "Resume") ?? null;
      if (choice) {
        if (budget > 0) budget -= 1;
        lastPress = Date.now();
        note(`${choice} on "${tracker.view.progress?.message}" (${tracker.view.progress?.stage})`);
        if (choice === "Cancel") cancelled = true;
        const pressed = choice === "Pause" ? tracker.pause() : choice === "Resume" ? tracker.resume() : tracker.cancel();
        void pressed.catch(() => undefined);
      }
      if (tracker.view.progressPaused && choices.length === 0) fail("the page is paused with no Resume on the panel");
      setTimeout(look, rng.int(30, 1_500));
    };
    setTimeout(look, rng.int(0, 800));
    while (!outcome) {
      await vi.advanceTimersToNextTimerAsync();
      // The page may take a few answers' time to end a pause it no longer shows, not longer.
      const unshown = [...backend.works].some((work) => work.waitingSince !== null) && !tracker.view.progressPaused;
      unshownSince = unshown ? unshownSince ?? Date.now() : null;
      if (unshownSince !== null && Date.now() - unshownSince > 5_000) fail("the back-end's work waits on a pause the panel does not show");
      if (problems.length) break;
      if (Date.now() - lastPress > 180_000) {
        fail(`the run never ended; the panel offers [${offered().join(", ")}] on ${JSON.stringify(tracker.view.progress?.message ?? null)}`);
        break;
      }
    }
    if (problems.length) break;
    note(`run ${n} ${outcome}`);
    const startedHere = backend.gameStarts - startsBefore;
    if (outcome === "started" && !state.started) fail("the run answered without the game");
    if (cancelled && outcome !== "cancelled") fail(`a Cancel was pressed, yet the run ${outcome}`);
    if (cancelled && startedHere > 0) fail("the game started after a Cancel");
    // The player presses Play again at once or after a while; between, what travelled has arrived.
    if (n === runs || rng.chance(0.5)) {
      for (let i = 0; i < 400 && (backend.travelling > 0 || backend.works.size > 0); i += 1) await vi.advanceTimersToNextTimerAsync();
      await vi.advanceTimersByTimeAsync(2_000);
      for (let i = 0; i < 400 && (backend.travelling > 0 || backend.works.size > 0); i += 1) await vi.advanceTimersToNextTimerAsync();
      if (backend.holding) fail("the back-end holds a pause no run holds");
      if (backend.cancelled) fail("the back-end holds a cancel no run holds");
      if (tracker.view.progressPaused) fail("the page is paused with no run");
    } else {
      await vi.advanceTimersByTimeAsync(rng.int(0, 800));
    }
  }
  tracker.dispose();
  return problems.length ? [...problems, ...log] : [];
}

describe("Play under presses in many orders", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(1_000_000);
  });
  afterEach(() => vi.useRealTimers());

  // Fixed seeds in CI; SKERRY_PLAY_SEEDS=first:count tries others.
  const [first, count] = (process.env.SKERRY_PLAY_SEEDS ?? "1:400").split(":").map(Number);
  it(`${count} seeded runs end as pressed and leave no pause or cancel behind`, async () => {
    for (let seed = first; seed < first + count; seed += 1) {
      // Each seed on a clock of its own, with nothing left of the one before.
      vi.useRealTimers();
      vi.useFakeTimers();
      vi.setSystemTime(1_000_000);
      const problems = await playSeed(seed);
      expect(problems, problems.join("\n")).toEqual([]);
    }
  }, 120_000);
});
