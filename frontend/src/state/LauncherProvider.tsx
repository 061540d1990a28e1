import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { appConfig } from "../lib/appConfig";
import { callAndroidBridge, invokeCommand, isAndroidRuntime, listenOrWarn, toErrorMessage, type Unsubscribe } from "../lib/bridge";
import { companionSupports } from "../lib/gameVersions";
import { cachedControlPlane, refreshControlPlaneOnce, type ControlPlaneContent } from "../lib/controlPlane";
import { EMPTY_ACCOUNTS, loadAccounts, type Account, type AccountsData } from "./accounts";
import { forgetAccountImages, preloadAccountImages } from "../skins/images";
import { useAccountOperations, type AccountOperations } from "./useAccountOperations";
import { BOOT, updateOutcome, type UpdateAnswer } from "./bootRecords";
import { PROGRESS_EVENTS, adjustPayload } from "./events";
import type { ProgressRecord } from "./progressModel";
import { ProgressTracker, type ProgressView } from "./progressTracker";
import { LaunchRun } from "./launch/launchRun";
import { launch as runLaunch, trackerProgress, type GameDescription, type LaunchOptions, type LaunchServer, type Profile } from "./launch/pipeline";
import { PresenceCycle } from "./presence";
import { createProfileWithRollback, storedLoaderVersion, type ProfileForm } from "./profileOps";
import { DEFAULT_SETTINGS, normaliseRendererMode, settingsFromAnswer, type LauncherSettings } from "./settings";

export type { Profile };
export type CrashInfo = Record<string, unknown> & { message?: string; exitCode?: number | null };

export interface LauncherValue extends ProgressView, AccountOperations {
  booting: boolean;
  bootError: string | null;
  accountsReady: boolean;
  accountsData: AccountsData;
  accounts: Account[];
  activeAccount: Account | null;
  profiles: Profile[];
  selectedProfile: Profile | null;
  settings: LauncherSettings;
  versions: unknown[];
  versionsLoading: boolean;
  installedVersions: unknown[];
  presets: unknown[];
  partners: unknown[];
  discordUrl: string;
  homeContent: ControlPlaneContent["homeContent"];
  quickStarts: ControlPlaneContent["quickStarts"];
  hardware: unknown;
  gameRunning: boolean;
  gameStartedAt: number | null;
  crashInfo: CrashInfo | null;
  launching: boolean;
  launchAnimationStartedAt: number;
  startingGame: boolean;
  reloadCore: () => Promise<void>;
  refreshPartners: () => Promise<void>;
  setActiveAccount: (id: string) => Promise<void>;
  createProfile: (form: ProfileForm) => Promise<Profile>;
  updateProfile: (id: string, form: ProfileForm) => Promise<Profile>;
  selectProfile: (id: string) => Promise<void>;
  deleteProfile: (id: string) => Promise<void>;
  launch: (server?: LaunchServer | null, options?: LaunchOptions) => Promise<void>;
  stopGame: () => Promise<void>;
  saveSettings: (settings: LauncherSettings) => Promise<void>;
  dismissCrash: () => void;
  clearProgress: () => void;
  pauseProgress: () => Promise<void>;
  resumeProgress: () => Promise<void>;
  cancelProgress: () => Promise<void>;
}

const LauncherContext = createContext<LauncherValue | null>(null);

export function useLauncher(): LauncherValue {
  const value = useContext(LauncherContext);
  if (!value) throw new Error("useLauncher must be used inside LauncherProvider");
  return value;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
const logFailure = (prefix: string) => (error: unknown) => console.warn(prefix, toErrorMessage(error));

export function LauncherProvider({ children }: { children: ReactNode }) {
  const initialContent = useMemo(() => cachedControlPlane(), []);
  const [booting, setBooting] = useState(true);
  const [bootError, setBootError] = useState<string | null>(null);
  const [accountsReady, setAccountsReady] = useState(false);
  const [accountsData, setAccountsData] = useState<AccountsData>(EMPTY_ACCOUNTS);
  const [profiles, setProfiles] = useState<Profile[]>([]);
  const [selectedProfile, setSelectedProfile] = useState<Profile | null>(null);
  const [settings, setSettings] = useState<LauncherSettings>({ ...DEFAULT_SETTINGS });
  const [versions, setVersions] = useState<unknown[]>([]);
  const [versionsLoading, setVersionsLoading] = useState(false);
  const [installedVersions, setInstalledVersions] = useState<unknown[]>([]);
  const [presets, setPresets] = useState<unknown[]>([]);
  const [content, setContent] = useState(initialContent);
  const [hardware, setHardware] = useState<unknown>(null);
  const [gameRunning, setGameRunning] = useState(false);
  const [gameStartedAt, setGameStartedAt] = useState<number | null>(null);
  const [crashInfo, setCrashInfo] = useState<CrashInfo | null>(null);
  const [progressView, setProgressView] = useState<ProgressView>({ progress: null, progressPaused: false });

  const [launching, setLaunching] = useState(false);
  const [launchAnimationStartedAt, setLaunchAnimationStartedAt] = useState(0);
  const [startingGame, setStartingGame] = useState(false);

  const launchRun = useMemo(() => new LaunchRun(), []);
  const tracker = useMemo(
    () => new ProgressTracker(setProgressView, (name, args) => invokeCommand(name, args), launchRun, isAndroidRuntime()),
    [launchRun],
  );
  const presence = useMemo(() => new PresenceCycle((name, args) => invokeCommand(name, args)), []);
  const gameDescription = useRef<GameDescription | null>(null);
  const latestAccounts = useRef<AccountsData>(EMPTY_ACCOUNTS);
  const accountsGeneration = useRef(0);
  const accountsLoad = useRef<Promise<AccountsData | null> | null>(null);
  const bootRun = useRef(0);
  const gameRunningRef = useRef(false);
  const shownHome = useRef(JSON.stringify(initialContent.homeContent));

  const refreshPartners = useCallback(async () => {
    const next = await refreshControlPlaneOnce();
    const homeText = JSON.stringify(next.homeContent);
    const homeChanged = homeText !== shownHome.current;
    shownHome.current = homeText;
    setContent((old) => ({ ...old, partners: next.partners, discordUrl: next.discordUrl, homeContent: homeChanged ? next.homeContent : old.homeContent }));
    const assets = next.homeContent.panorama.map((face) => ({ index: face.index, hash: face.imageHash, url: face.image }));
    await invokeCommand("preload_panorama_assets", { assets }).catch(logFailure("Could not preload SkerryClient panorama:"));
    setContent((old) => ({ ...old, quickStarts: next.quickStarts }));
  }, []);

  const reloadCore = useCallback(async () => {
    const run = ++bootRun.current;
    const current = () => run === bootRun.current;
    setBooting(true);
    setBootError(null);
    tracker.clear();
    const generation = accountsGeneration.current;
    setAccountsReady(false);

    let loaded: LauncherSettings | null = null;
    try {
      loaded = settingsFromAnswer(await invokeCommand("get_settings"));
      setSettings(loaded);
    } catch (error) {
      logFailure("Launcher settings are unavailable during bootstrap:")(error);
    }
    if (!current()) return;

    if (!isAndroidRuntime()) {
      tracker.show(BOOT.checking());
      const answer = await invokeCommand<UpdateAnswer | null>("check_launcher_update").catch((error) => {
        logFailure("Launcher update check is unavailable:")(error);
        return null;
      });
      if (!current()) return;
      const automatic = loaded !== null && loaded.autoUpdate === true;
      const outcome = updateOutcome(answer, String((loaded ?? DEFAULT_SETTINGS).ignoredLauncherBuild ?? ""), automatic);
      if (outcome.install && answer) {
        tracker.show(outcome.record!);
        try {
          await invokeCommand("install_launcher_update");
          return; // the launcher replaces itself and restarts
        } catch (error) {
          try {
            sessionStorage.setItem("skerryclient-update-deferred", JSON.stringify({ buildId: answer.buildId, message: toErrorMessage(error) }));
          } catch {
            // Without the note the banner only loses the failure text; the start-up must still go on.
          }
        }
        if (!current()) return;
      } else if (outcome.record) {
        tracker.show(outcome.record);
      }
    }

    tracker.show(BOOT.starting());
    try {
      await tracker.startupStep(() => invokeCommand("prepare_launcher_components", { apiBaseUrl: appConfig.apiBaseUrl || null }));
    } catch (error) {
      if (!current()) return;
      setBootError(toErrorMessage(error));
      tracker.show(BOOT.failed());
      return;
    }
    if (!current()) return;

    tracker.show(BOOT.loading());
    const load = loadAccounts()
      .then((data) => {
        if (accountsGeneration.current === generation) {
          latestAccounts.current = data;
          setAccountsData(data);
        }
        return data;
      })
      .catch((error) => {
        logFailure("Accounts are unavailable:")(error);
        return null;
      })
      .finally(() => {
        setAccountsReady(true);
        if (accountsLoad.current === load) accountsLoad.current = null;
      });
    accountsLoad.current = load;

    const refresh = refreshPartners().catch(logFailure("SkerryClient control API is unavailable; using cache:"));
    void invokeCommand<unknown[]>("get_installed_versions").then((v) => setInstalledVersions(Array.isArray(v) ? v : []), () => undefined);
    void invokeCommand<unknown[]>("get_presets").then((v) => setPresets(Array.isArray(v) ? v : []), () => undefined);
    void invokeCommand<boolean>("is_game_running").then((v) => {
      gameRunningRef.current = v === true;
      setGameRunning(v === true);
      if (v === true) setGameStartedAt((at) => at ?? Date.now());
    }, () => undefined);
    await Promise.allSettled([
      invokeCommand<Profile[]>("get_profiles").then((v) => setProfiles(Array.isArray(v) ? v : [])),
      invokeCommand<Profile | null>("get_selected_profile").then((v) => setSelectedProfile(v ?? null)),
      Promise.race([refresh, sleep(800)]),
    ]);
    if (!current()) return;

    tracker.show(BOOT.player());
    await Promise.race([load, sleep(3200)]);
    if (!current()) return;
    const shown = latestAccounts.current;
    const player = shown.accounts.find((a) => a.id === shown.activeAccountId) ?? shown.accounts[0];
    if (player) await Promise.race([preloadAccountImages([player]), sleep(2600)]);
    if (!current()) return;

    tracker.show(BOOT.home());
    setBooting(false);
    tracker.scheduleClear(tracker.advanceGeneration(), { stage: "complete", percentage: 100 });
  }, [refreshPartners, tracker]);

  const loadVersionManifest = useCallback(async () => {
    setVersionsLoading(true);
    try {
      const manifest = await invokeCommand<{ versions?: unknown }>("get_version_manifest");
      setVersions(Array.isArray(manifest?.versions) ? manifest.versions : []);
    } catch (error) {
      logFailure("Version manifest is unavailable:")(error);
    } finally {
      setVersionsLoading(false);
    }
  }, []);

  const reloadAccounts = useCallback(() => {
    loadAccounts().then((data) => {
      latestAccounts.current = data;
      setAccountsData(data);
    }, logFailure("Accounts are unavailable:"));
  }, []);

  const publishAccounts = useCallback((doc: AccountsData) => {
    accountsGeneration.current += 1;
    latestAccounts.current = doc;
    setAccountsData(doc);
  }, []);

  const currentAccounts = useCallback(async (): Promise<AccountsData> => {
    const inFlight = accountsLoad.current;
    if (inFlight) {
      const loaded = await inFlight.catch(() => null);
      if (loaded) return latestAccounts.current;
    }
    return latestAccounts.current;
  }, []);

  const accountOps = useAccountOperations(currentAccounts, publishAccounts, accountsReady, accountsData.accounts);

  const checkGameRunning = useCallback(async () => {
    try {
      const running = (await invokeCommand<boolean>("is_game_running")) === true;
      const was = gameRunningRef.current;
      gameRunningRef.current = running;
      setGameRunning(running);
      if (running && !was) setGameStartedAt((at) => at ?? Date.now());
      if (!running && was) {
        setGameStartedAt(null);
        gameDescription.current = null;
        const report = await invokeCommand<CrashInfo | null>("get_game_crash_info");
        if (report) setCrashInfo(report);
      }
    } catch {
      // the next poll corrects the shown state
    }
  }, []);

  useEffect(() => {
    const timers = [
      setTimeout(() => void reloadCore(), 100),
      setTimeout(() => void loadVersionManifest(), 800),
      setTimeout(() => {
        invokeCommand("get_hardware_metadata").then(setHardware, logFailure("Hardware metadata unavailable:"));
      }, 1500),
    ];
    const gamePoll = setInterval(() => void checkGameRunning(), 1800);
    const refreshVisible = () => {
      if (document.visibilityState !== "hidden") refreshPartners().catch(() => undefined);
    };
    const partnersPoll = setInterval(refreshVisible, 30_000);
    window.addEventListener("focus", refreshVisible);
    document.addEventListener("visibilitychange", refreshVisible);

    const subscriptions: Array<Promise<Unsubscribe>> = [];
    for (const [event, route] of Object.entries(PROGRESS_EVENTS)) {
      subscriptions.push(listenOrWarn(event, (payload) => tracker.handleEvent(route, adjustPayload(event, payload))));
    }
    subscriptions.push(listenOrWarn("skerryclient-accounts-changed", reloadAccounts));
    subscriptions.push(
      listenOrWarn("skerryclient-manage-accounts", () => {
        window.location.hash = "/accounts";
        reloadAccounts();
      }),
    );
    subscriptions.push(
      listenOrWarn("game-process-exited", (payload) => {
        gameRunningRef.current = false;
        setGameRunning(false);
        setGameStartedAt(null);
        gameDescription.current = null;
        const report = payload as CrashInfo | null;
        if (report && typeof report === "object" && typeof report.message === "string" && report.message) setCrashInfo(report);
      }),
    );

    return () => {
      timers.forEach(clearTimeout);
      clearInterval(gamePoll);
      clearInterval(partnersPoll);
      window.removeEventListener("focus", refreshVisible);
      document.removeEventListener("visibilitychange", refreshVisible);
      bootRun.current += 1;
      tracker.dispose();
      for (const subscription of subscriptions) subscription.then((unsubscribe) => unsubscribe()).catch(() => undefined);
    };
  }, [checkGameRunning, loadVersionManifest, refreshPartners, reloadAccounts, reloadCore, tracker]);

  const setActiveAccount = useCallback(
    async (id: string) => {
      const before = await currentAccounts();
      if (!before.accounts.some((a) => a.id === id)) throw new Error("Account not found.");
      const now = new Date().toISOString();
      const next = { ...before, activeAccountId: id, accounts: before.accounts.map((a) => (a.id === id ? { ...a, lastUsedAt: now } : a)) };
      publishAccounts(next);
      try {
        await invokeCommand("save_accounts", { accountsData: next });
      } catch (error) {
        publishAccounts(before);
        throw error;
      }
    },
    [currentAccounts, publishAccounts],
  );

  // Profile operations read the newest list, not the one of the render that made them.
  const profilesRef = useRef<Profile[]>([]);
  profilesRef.current = profiles;
  const selectedRef = useRef<Profile | null>(null);
  selectedRef.current = selectedProfile;

  const selectProfile = useCallback(async (id: string) => {
    await invokeCommand("set_selected_profile", { id });
    setSelectedProfile(profilesRef.current.find((p) => p.id === id) ?? null);
  }, []);

  const createProfile = useCallback(async (form: ProfileForm) => {
    const previous = selectedRef.current;
    try {
      const profile = await createProfileWithRollback((name, args) => invokeCommand(name, args), form, previous, appConfig.apiBaseUrl || null, logFailure);
      setProfiles((list) => [...list, profile]);
      setSelectedProfile(profile);
      return profile;
    } catch (error) {
      setSelectedProfile(previous);
      throw error;
    }
  }, []);

  const updateProfile = useCallback(async (id: string, form: ProfileForm) => {
    const answer = await invokeCommand<Profile>("update_profile", {
      id, name: form.name, memory: form.memory, memoryAuto: form.memoryAuto, version: form.version,
      modLoader: form.modLoader, modPreset: form.modPreset, loaderVersion: storedLoaderVersion(form.loaderVersion),
    });
    setProfiles((list) => list.map((p) => (p.id === id ? answer : p)));
    if (selectedRef.current?.id === id) setSelectedProfile(answer);
    return answer;
  }, []);

  const deleteProfile = useCallback(async (id: string) => {
    await invokeCommand("delete_profile", { id });
    const remaining = profilesRef.current.filter((p) => p.id !== id);
    setProfiles(remaining);
    if (selectedRef.current?.id === id) {
      const next = remaining[0] ?? null;
      setSelectedProfile(next);
      if (next) await invokeCommand("set_selected_profile", { id: next.id });
    }
  }, []);

  const snapshot = useRef({ settings, installedVersions, partners: content.partners, quickStarts: content.quickStarts });
  snapshot.current = { settings, installedVersions, partners: content.partners, quickStarts: content.quickStarts };

  const launch = useCallback(
    (server?: LaunchServer | null, options?: LaunchOptions) =>
      runLaunch(
        {
          invoke: (name, args) => invokeCommand(name, args),
          run: launchRun,
          progress: trackerProgress(tracker),
          snapshot: () => ({ ...snapshot.current, selectedProfile: selectedRef.current }),
          currentAccounts,
          publishAccounts,
          forgetAccountImages,
          setLaunching: (on, startedAt) => {
            setLaunching(on);
            if (on && startedAt) setLaunchAnimationStartedAt(startedAt);
          },
          setStartingGame,
          clearCrash: () => setCrashInfo(null),
          setInstalledVersions,
          gameStarted: (description) => {
            gameDescription.current = description;
            gameRunningRef.current = true;
            setGameRunning(true);
            setGameStartedAt(Date.now());
          },
          apiBaseUrl: appConfig.apiBaseUrl || null,
          companionSupports,
          android: isAndroidRuntime(),
          callAndroid: callAndroidBridge,
          sleep,
          log: (prefix, message) => console.warn(prefix, message),
        },
        server,
        options,
      ),
    [currentAccounts, launchRun, publishAccounts, tracker],
  );

  const stopGame = useCallback(async () => {
    await invokeCommand("kill_game");
    gameRunningRef.current = false;
    setGameRunning(false);
    setGameStartedAt(null);
    gameDescription.current = null;
  }, []);

  useEffect(() => {
    if (booting) return undefined;
    presence.restart({
      enabled: settings.discordRichPresence === true,
      gameRunning,
      playing: () => {
        if (gameDescription.current) return gameDescription.current;
        const profile = selectedRef.current;
        return profile ? { version: String(profile.version ?? ""), modLoader: String(profile.modLoader ?? "") } : null;
      },
    });
    return () => presence.stop();
  }, [booting, gameRunning, settings.discordRichPresence, presence]);

  const saveSettings = useCallback(async (next: LauncherSettings) => {
    const record = { ...next, rendererMode: normaliseRendererMode(next.rendererMode), rendererUserVisible: true };
    await invokeCommand("save_settings", { settings: record });
    setSettings(record);
  }, []);

  const value = useMemo<LauncherValue>(() => {
    const activeAccount = accountsData.accounts.find((a) => a.id === accountsData.activeAccountId) ?? null;
    return {
      booting, bootError, accountsReady, accountsData, accounts: accountsData.accounts, activeAccount,
      profiles, selectedProfile, settings, versions, versionsLoading, installedVersions, presets,
      partners: content.partners, discordUrl: content.discordUrl, homeContent: content.homeContent, quickStarts: content.quickStarts,
      hardware, gameRunning, gameStartedAt, crashInfo,
      launching, launchAnimationStartedAt, startingGame,
      progress: progressView.progress as ProgressRecord | null, progressPaused: progressView.progressPaused,
      reloadCore, refreshPartners, setActiveAccount, createProfile, updateProfile, selectProfile, deleteProfile, saveSettings,
      launch, stopGame, ...accountOps,
      dismissCrash: () => setCrashInfo(null),
      clearProgress: () => tracker.clear(),
      pauseProgress: () => tracker.pause(),
      resumeProgress: () => tracker.resume(),
      cancelProgress: () => tracker.cancel(),
    };
  }, [booting, bootError, accountsReady, accountsData, profiles, selectedProfile, settings, versions, versionsLoading,
    installedVersions, presets, content, hardware, gameRunning, gameStartedAt, crashInfo, progressView,
    launching, launchAnimationStartedAt, startingGame, launch, stopGame, createProfile, updateProfile, deleteProfile,
    reloadCore, refreshPartners, setActiveAccount, selectProfile, saveSettings, tracker, accountOps]);

  return <LauncherContext.Provider value={value}>{children}</LauncherContext.Provider>;
}
