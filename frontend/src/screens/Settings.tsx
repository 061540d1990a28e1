import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { translate } from "../i18n";
import { invokeCommand, isAndroidRuntime, toErrorMessage } from "../lib/bridge";
import { formatBytes } from "../lib/format";
import { useToast } from "../shell/Toasts";
import { useLauncher } from "../state/LauncherProvider";
import { platformName } from "../state/profileOps";
import type { LauncherSettings } from "../state/settings";
import { Icon, type IconName } from "../ui/Icon";
import { Badge, Button, Card, PageHeader, Spinner, StatusLine, ToggleRow, classNames } from "../ui/primitives";
import { SelectionControl } from "../ui/selection";
import {
  PHONE_RENDERERS, RENDERER_MODES, SETTINGS_TABS, cleanedProfilesText, installedMajors, javaTestError, javaToTest, recommendedMemory,
  scaleMarks, sliderMaximum, systemJavaCards, workingCopy, type BundleRuntime, type DetectedJava, type SettingsTab,
} from "./settings/settingsModel";

type SaveState = "saved" | "saving" | "error";
type Directories = { install: string; game: string; config: string; java: string; logs: string };
const NO_DIRECTORIES: Directories = { install: "", game: "", config: "", java: "", logs: "" };
const DIRECTORY_COMMANDS: Record<string, keyof Directories> = {
  get_install_directory: "install", get_game_directory: "game", get_config_directory: "config", get_java_directory: "java", get_logs_directory: "logs",
};
const SIZE_COMMAND = "get_game_dir_size";
const LOOK_UPS = [...Object.keys(DIRECTORY_COMMANDS), SIZE_COMMAND];
const BOOLEAN_KEYS = new Set(["autoUpdate", "autoRepair", "closeOnLaunch", "discordRichPresence", "showSnapshots", "hide3dViewer", "autoOpenConsole"]);

function SettingsCard({ title, description, badge, children, className }: { title: string; description?: string; badge?: ReactNode; children: ReactNode; className?: string }) {
  return (
    <Card className={classNames("settings-card", className)}>
      <header className="settings-card-header">
        <div>
          <h2>{title}</h2>
          {description ? <p>{description}</p> : null}
        </div>
        {badge}
      </header>
      <div className="settings-card-body">{children}</div>
    </Card>
  );
}

function ActionRow({ icon, title, description, children }: { icon: IconName; title: string; description: ReactNode; children: ReactNode }) {
  return (
    <div className="settings-row">
      <span className="settings-row-icon">
        <Icon name={icon} size={18} />
      </span>
      <div className="settings-row-copy">
        <strong>{title}</strong>
        <span>{description}</span>
      </div>
      <div className="settings-row-actions">{children}</div>
    </div>
  );
}

export default function Settings() {
  const { settings, hardware, saveSettings } = useLauncher();
  const { showToast } = useToast();
  const android = isAndroidRuntime();
  const [tab, setTab] = useState<SettingsTab>("general");
  const [draft, setDraft] = useState<LauncherSettings>(() => workingCopy(settings));
  const [saveState, setSaveState] = useState<SaveState>("saved");
  const saveSeq = useRef(0);
  const [javaAction, setJavaAction] = useState<"scan" | "test" | null>(null);
  const javaScanned = useRef(false);
  const [runtimes, setRuntimes] = useState<BundleRuntime[]>([]);
  const [detected, setDetected] = useState<DetectedJava[]>([]);
  const [dirs, setDirs] = useState<Directories>(NO_DIRECTORIES);
  // The look-ups that have answered (or that a move has made moot); only the others are asked again.
  const lookedUp = useRef(new Set<string>());
  const dirsLoading = useRef(false);
  const [gameSize, setGameSize] = useState(0);
  const [dirErrors, setDirErrors] = useState<Record<string, string>>({});
  const [scanError, setScanError] = useState("");
  const [moving, setMoving] = useState(false);
  const [supportAction, setSupportAction] = useState<"downloads" | "profiles" | null>(null);
  const [update, setUpdate] = useState<{ available?: boolean; buildId?: string } | null>(null);
  const [updateState, setUpdateState] = useState<"checking" | "updating" | "skipping" | null>(null);
  const tabRef = useRef(tab);
  tabRef.current = tab;

  // The copy follows the launcher's settings whenever those change.
  useEffect(() => {
    setDraft(workingCopy(settings));
    setSaveState("saved");
  }, [settings]);

  const save = useCallback(
    (copy: LauncherSettings) => {
      const seq = ++saveSeq.current;
      setSaveState("saving");
      saveSettings(copy).then(
        () => seq === saveSeq.current && setSaveState("saved"),
        (error) => {
          if (seq !== saveSeq.current) return;
          setSaveState("error");
          showToast(toErrorMessage(error), "error");
        },
      );
    },
    [saveSettings, showToast],
  );

  const saveRef = useRef(save);
  saveRef.current = save;
  const settingsText = JSON.stringify(settings);
  const draftText = JSON.stringify(draft);
  useEffect(() => {
    if (draftText === settingsText) return undefined;
    const timer = setTimeout(() => saveRef.current(JSON.parse(draftText) as LauncherSettings), 450);
    return () => clearTimeout(timer);
  }, [draftText, settingsText]);

  const change = (key: string, value: unknown) => {
    const copy = { ...draft, [key]: value } as LauncherSettings;
    setDraft(copy);
    if (BOOLEAN_KEYS.has(key)) save(copy);
  };

  // General: the update check, each time the tab is shown.
  useEffect(() => {
    if (tab !== "general") return;
    setUpdateState("checking");
    invokeCommand<{ available?: boolean; buildId?: string } | null>("check_launcher_update").then(
      (answer) => {
        if (tabRef.current !== "general") return;
        setUpdate(answer ?? null);
        setUpdateState(null);
      },
      () => {
        if (tabRef.current !== "general") return;
        setUpdate(null);
        setUpdateState(null);
      },
    );
  }, [tab]);

  const scanJava = useCallback(
    async (quiet: boolean) => {
      setJavaAction("scan");
      try {
        const [bundle, found] = await Promise.all([invokeCommand("list_bundled_java_runtimes"), invokeCommand("detect_java_installations")]);
        setRuntimes(Array.isArray(bundle) ? (bundle as BundleRuntime[]) : []);
        setDetected(Array.isArray(found) ? (found as DetectedJava[]) : []);
        setScanError("");
        if (!quiet) showToast("Java scan complete", "success");
      } catch (error) {
        setScanError(toErrorMessage(error));
        if (!quiet) showToast(toErrorMessage(error), "error");
      } finally {
        setJavaAction(null);
      }
    },
    [showToast],
  );

  useEffect(() => {
    if (tab !== "performance" || javaScanned.current) return;
    javaScanned.current = true;
    void scanJava(true);
  }, [tab, scanJava]);

  // Each time one of these tabs is shown, the look-ups that have not answered yet are asked again,
  // so one that failed is tried on the next visit rather than after a restart.
  useEffect(() => {
    if ((tab !== "storage" && tab !== "support") || dirsLoading.current) return;
    const names = LOOK_UPS.filter((name) => !lookedUp.current.has(name));
    if (names.length === 0) return;
    dirsLoading.current = true;
    void Promise.allSettled(names.map((name) => invokeCommand(name))).then((answers) => {
      dirsLoading.current = false;
      const found: Partial<Directories> = {};
      const failures: Record<string, string> = {};
      answers.forEach((answer, i) => {
        const name = names[i];
        // A move that answered meanwhile is newer than this look-up.
        if (lookedUp.current.has(name)) return;
        if (answer.status === "rejected") {
          failures[name] = toErrorMessage(answer.reason);
          return;
        }
        lookedUp.current.add(name);
        if (name === SIZE_COMMAND) setGameSize(typeof answer.value === "number" && Number.isFinite(answer.value) ? answer.value : 0);
        else found[DIRECTORY_COMMANDS[name]] = String(answer.value ?? "");
      });
      setDirs((old) => ({ ...old, ...found }));
      // A folder whose command failed shows that failure in its own row.
      setDirErrors((old) => ({ ...Object.fromEntries(Object.entries(old).filter(([name]) => !names.includes(name))), ...failures }));
      const first = Object.values(failures)[0];
      if (first) showToast(first, "error");
    });
  }, [tab, showToast]);

  const testJava = async () => {
    setJavaAction("test");
    try {
      const path = javaToTest(String(draft.javaPath ?? ""), runtimes);
      if (!path) throw new Error("Install at least one Eclipse Temurin Bundle runtime before testing Automatic Java Selection.");
      const answer = await invokeCommand<Record<string, unknown> | null>("test_java_launch", { javaPath: path });
      const failure = javaTestError(answer);
      if (failure !== null) throw new Error(failure);
      showToast(`Java runtime validated${answer?.version ? `: ${String(answer.version)}` : ""}`, "success");
    } catch (error) {
      showToast(toErrorMessage(error), "error");
    } finally {
      setJavaAction(null);
    }
  };

  const browseJava = async () => {
    // A Java executable has no extension outside Windows, so only there is the picker narrowed to ".exe".
    const filters = platformName() === "Windows" ? [{ name: "Java executable", extensions: ["exe"] }] : [];
    try {
      const chosen = await invokeCommand<string | null>("show_file_dialog", { title: "Choose Java executable", filters });
      if (typeof chosen === "string" && chosen) change("javaPath", chosen);
    } catch (error) {
      showToast(toErrorMessage(error), "error");
    }
  };

  const moveGameDirectory = async () => {
    setMoving(true);
    try {
      const chosen = await invokeCommand<string | null>("show_directory_dialog", { title: "Choose SkerryClient game data directory" });
      if (typeof chosen !== "string" || !chosen || chosen === (dirs.game || draft.gameDirectory)) return;
      const moved = String((await invokeCommand<string>("change_game_directory", { newPath: chosen })) ?? chosen);
      const size = await invokeCommand<number>("get_game_dir_size").catch(() => null);
      lookedUp.current.add("get_game_directory");
      setDirs((old) => ({ ...old, game: moved }));
      setDirErrors(({ get_game_directory: _moved, ...rest }) => rest);
      if (typeof size === "number" && Number.isFinite(size)) {
        lookedUp.current.add(SIZE_COMMAND);
        setGameSize(size);
      }
      setDraft((old) => ({ ...old, gameDirectory: moved }));
      showToast("Game data directory migrated safely", "success");
    } catch (error) {
      showToast(toErrorMessage(error), "error");
    } finally {
      setMoving(false);
    }
  };

  const runSupportAction = async (id: "downloads" | "profiles", step: () => Promise<string>) => {
    setSupportAction(id);
    try {
      showToast(await step(), "success");
    } catch (error) {
      showToast(toErrorMessage(error), "error");
    } finally {
      setSupportAction(null);
    }
  };

  const installUpdate = async () => {
    setUpdateState("updating");
    try {
      await invokeCommand("install_launcher_update");
      if (android) setUpdateState(null);
    } catch (error) {
      setUpdateState(null);
      showToast(toErrorMessage(error), "error");
    }
  };

  const skipBuild = async () => {
    const buildId = String(update?.buildId ?? "");
    setUpdateState("skipping");
    try {
      await saveSettings({ ...draft, ignoredLauncherBuild: buildId });
      setUpdate((old) => (old ? { ...old, available: false } : old));
      showToast(`Build ${buildId.slice(0, 12)} skipped`, "success");
    } catch (error) {
      showToast(toErrorMessage(error), "error");
    } finally {
      setUpdateState(null);
    }
  };

  const active = SETTINGS_TABS.find((t) => t.id === tab)!;
  const javaPath = String(draft.javaPath ?? "");
  const automaticJava = !javaPath || javaPath === "auto";
  const majors = installedMajors(runtimes);
  const maximum = sliderMaximum(draft.maxMemory);
  const memory = Math.min(Number(draft.defaultMemory) || 1024, maximum);
  const recommended = recommendedMemory(hardware);
  const marks = scaleMarks(maximum);
  const mode = RENDERER_MODES.find((m) => m.value === draft.rendererMode) ?? RENDERER_MODES[0];
  const hw = (hardware ?? {}) as Record<string, unknown>;
  const showUpdate = update?.available === true && String(update.buildId ?? "") !== String(draft.ignoredLauncherBuild ?? "");
  const saveLine = saveState === "saving" ? "Saving changes…" : saveState === "error" ? "Could not save changes" : "Changes save automatically";
  const gameDirectory = dirs.game || String(draft.gameDirectory ?? "");
  const commitMemory = (event: { currentTarget: HTMLInputElement }) => save({ ...draft, defaultMemory: Number(event.currentTarget.value) } as LauncherSettings);

  const directoryRow = (title: string, path: string, command: string, extra?: ReactNode) => (
    <div className="settings-directory" key={title}>
      <div className="settings-directory-copy">
        <strong>{title}</strong>
        {!path && dirErrors[command] ? (
          <span className="settings-directory-error">{dirErrors[command]}</span>
        ) : (
          <span className="mono" title={path}>{path || "Loading…"}</span>
        )}
      </div>
      <div className="settings-row-actions">
        {extra}
        <Button variant="secondary" size="sm" disabled={!path} onClick={() => void invokeCommand("open_folder", { path }).catch((e) => showToast(toErrorMessage(e), "error"))}>
          <Icon name="folder" size={15} /> Open
        </Button>
      </div>
    </div>
  );

  return (
    <div className="page settings-page">
      <PageHeader icon="settings" eyebrow="SKERRYCLIENT OPTIONS" title={translate(settings.language, "settings.title")} description={translate(settings.language, "settings.description")} />
      <div className="settings-layout">
        <aside className="settings-sidebar">
          <nav className="settings-tabs" aria-label="Settings sections">
            {SETTINGS_TABS.map((item) => (
              <button key={item.id} type="button" className={classNames("settings-tab", tab === item.id && "is-active")} aria-current={tab === item.id ? "page" : undefined} onClick={() => setTab(item.id)}>
                <Icon name={item.icon} size={18} />
                <span className="settings-tab-copy">
                  <strong>{item.label}</strong>
                  <span>{item.description}</span>
                </span>
              </button>
            ))}
          </nav>
          <p className={`settings-autosave-state is-${saveState}`}>{saveLine}</p>
        </aside>

        <section className="settings-content" aria-labelledby="settings-section-title">
          <header className="settings-section-header">
            <span className="settings-section-icon">
              <Icon name={active.icon} size={20} />
            </span>
            <div>
              <h2 id="settings-section-title">{active.label}</h2>
              <p>{active.description}</p>
            </div>
          </header>

          {tab === "general" ? (
            <>
              <SettingsCard title="Launcher behavior" description="Everyday startup and game controls.">
                <ToggleRow
                  checked={draft.autoUpdate === true}
                  onChange={(v) => change("autoUpdate", v)}
                  label="Automatic launcher updates"
                  description={android
                    ? "Download new APK updates when the launcher is idle, then open the Android installer for confirmation."
                    : "Download desktop launcher updates automatically. SkerryUI updates separately before the main menu."}
                />
                <ToggleRow checked={draft.autoRepair === true} onChange={(v) => change("autoRepair", v)} label="Repair missing game files" description="Verify the selected Minecraft version and repair missing or corrupted files before launch." />
                <ToggleRow checked={draft.closeOnLaunch === true} onChange={(v) => change("closeOnLaunch", v)} label="Close launcher after starting" description="Hide SkerryClient while Minecraft is running and reopen it automatically when the game closes." />
                <ToggleRow checked={draft.discordRichPresence === true} onChange={(v) => change("discordRichPresence", v)} label="Discord Rich Presence" description="Show SkerryClient and Minecraft activity on Discord when configured." />
              </SettingsCard>
              {showUpdate ? (
                <div className="settings-update">
                  <StatusLine tone="blue" icon="download">SkerryClient build {String(update?.buildId ?? "").slice(0, 12)} is available.</StatusLine>
                  <div className="settings-update-actions">
                    <Button variant="primary" disabled={!!updateState} onClick={() => void installUpdate()}>
                      {updateState === "updating" ? <Spinner size={16} /> : <Icon name="download" size={16} />}
                      {updateState === "updating" ? "Updating…" : "Update now"}
                    </Button>
                    <Button variant="secondary" disabled={!!updateState} onClick={() => void skipBuild()}>
                      Skip this build
                    </Button>
                  </div>
                </div>
              ) : null}
              <SettingsCard title="Interface" description="Visual preferences for the launcher.">
                <ToggleRow checked={draft.showSnapshots === true} onChange={(v) => change("showSnapshots", v)} label="Show Minecraft snapshots" description="Include development versions in the all-version browser." />
                <ToggleRow checked={draft.hide3dViewer === true} onChange={(v) => change("hide3dViewer", v)} label="Reduced visual workload" description="Avoid live 3D skin rendering on lower-end PCs." />
                <ToggleRow checked={draft.autoOpenConsole === true} onChange={(v) => change("autoOpenConsole", v)} label="Open console on launch" description="Show live Minecraft logs when the game starts." />
              </SettingsCard>
            </>
          ) : null}

          {tab === "performance" ? (
            <>
              {android ? (
                <SettingsCard title="Graphics mode" description="Choose how SkerryClient renders Minecraft on this phone.">
                  <SelectionControl
                    columns={2}
                    value={String(draft.androidRenderer ?? "auto")}
                    options={PHONE_RENDERERS.map((r) => ({ value: r.value, title: r.title, description: r.description, icon: "gpu" }))}
                    onChange={(v) => change("androidRenderer", v)}
                  />
                  {[["androidResolution", "Render resolution", 50, 100, 80], ["androidTouchSize", "Touch control size", 65, 150, 100]].map(([key, label, min, max, fallback]) => {
                    const value = Number(draft[key as string] ?? fallback);
                    return (
                      <label key={key as string} className="settings-slider">
                        <span className="settings-slider-head"><strong>{label as string}</strong><span>{value}%</span></span>
                        <input type="range" min={min as number} max={max as number} step={5} value={value} aria-label={label as string} onChange={(e) => change(key as string, Number(e.target.value))} />
                      </label>
                    );
                  })}
                </SettingsCard>
              ) : (
                <>
                  <Card className="settings-policy">
                    <div>
                      <span className="eyebrow">GRAPHICS MODE</span>
                      <h2>{draft.rendererMode === "native" ? "Compatibility selected" : "Graphics optimization"}</h2>
                      <p>SkerryClient chooses and checks the best graphics mode for your PC before Minecraft starts.</p>
                    </div>
                    <Badge tone="blue">{mode.title}</Badge>
                  </Card>
                  <SettingsCard
                    title="Graphics mode"
                    description="Choose how SkerryClient renders Minecraft on this PC."
                    badge={draft.rendererMode === "mojo" ? <Badge tone="blue">RECOMMENDED</Badge> : <Badge tone="neutral">CUSTOM</Badge>}
                  >
                    <SelectionControl
                      columns={2}
                      value={mode.value}
                      options={RENDERER_MODES.map((m) => ({ value: m.value, title: m.title, description: m.description, icon: "gpu", badge: "badge" in m ? m.badge : undefined, badgeTone: "blue" }))}
                      onChange={(v) => change("rendererMode", v)}
                    />
                    <StatusLine tone={mode.value === "native" ? "amber" : "blue"} icon="info">{mode.description}</StatusLine>
                  </SettingsCard>
                </>
              )}

              <SettingsCard title="Default memory allocation" description="Every new profile starts with this amount. You can still change RAM per profile at any time.">
                <div className="settings-slider">
                  <span className="settings-slider-head"><strong>RAM</strong><span>{(memory / 1024).toFixed(1)} GB</span></span>
                  <input
                    type="range"
                    min={1024}
                    max={maximum}
                    step={512}
                    value={memory}
                    aria-label="Default memory allocation"
                    onChange={(e) => setDraft({ ...draft, defaultMemory: Number(e.target.value) })}
                    onPointerUp={commitMemory}
                    onKeyUp={commitMemory}
                    onBlur={commitMemory}
                  />
                  <span className="settings-slider-marks"><span>{marks[0]}</span><span>{marks[1]}</span><span>{marks[2]}</span></span>
                </div>
                <p className="settings-note">Recommended starting point: 3 GB for normal PCs. Higher values are optional for heavier modded profiles.</p>
                {Number(draft.defaultMemory) !== recommended ? (
                  <StatusLine tone="blue" icon="info">This custom default only affects profiles you create from now on. Existing profiles keep their current RAM allocation.</StatusLine>
                ) : null}
              </SettingsCard>

              <SettingsCard title="Java version" description="SkerryClient keeps compatible Eclipse Temurin runtimes together and picks the right one per profile." badge={<Badge tone="blue">AUTO</Badge>}>
                <button type="button" className={classNames("selection-card settings-java-auto", automaticJava && "is-selected")} aria-pressed={automaticJava} onClick={() => change("javaPath", "auto")}>
                  <span className="selection-visual"><Icon name="java" size={22} /></span>
                  <span className="selection-copy">
                    <span className="selection-title">Automatic Java Selection <Badge tone="blue">RECOMMENDED</Badge></span>
                    <span className="selection-description">Recommended · SkerryClient chooses the compatible Eclipse Temurin Bundle for every Minecraft profile.</span>
                  </span>
                  {automaticJava ? <Icon name="check" size={15} /> : null}
                </button>

                <div className="settings-subsection">
                  <div className="settings-subsection-head">
                    <div>
                      <strong>Eclipse Temurin Bundle</strong>
                      <span>One SkerryClient-managed Java bundle. Java 25 is installed on first setup; older runtimes are added here only when a Minecraft profile needs them.</span>
                    </div>
                    <Badge tone="neutral">MANAGED BY SKERRYCLIENT</Badge>
                  </div>
                  <div className="settings-row settings-bundle-row">
                    <span className="settings-row-icon"><Icon name="package" size={18} /></span>
                    <div className="settings-row-copy">
                      <strong>Eclipse Temurin Bundle</strong>
                      <span>{majors.length ? majors.map((m) => `Java ${m}`).join(", ") + " installed" : "Preparing Java 25…"}</span>
                      <span>Additional Java runtimes install automatically when required.</span>
                    </div>
                    {majors.includes(25) ? <Badge tone="green">READY</Badge> : <Badge tone="amber">SETTING UP</Badge>}
                  </div>
                </div>

                <div className="settings-subsection">
                  <div className="settings-subsection-head">
                    <div>
                      <strong>System Java</strong>
                      <span>Optional override. Automatic Java Selection does not depend on these installations.</span>
                    </div>
                  </div>
                  {(() => {
                    const cards = systemJavaCards(detected, javaPath);
                    return cards.length ? (
                      <SelectionControl
                        columns={2}
                        searchable
                        searchPlaceholder="Search detected system Java…"
                        value={automaticJava ? null : javaPath}
                        options={cards.map((c) => ({ ...c, icon: "java" }))}
                        onChange={(v) => change("javaPath", v)}
                      />
                    ) : (
                      <p className="settings-empty">No external System Java runtime detected. The SkerryClient bundle is enough for normal use.</p>
                    );
                  })()}
                </div>

                {scanError ? <StatusLine tone="red" icon="warning">{scanError}</StatusLine> : null}
                <div className="settings-java-actions">
                  <Button variant="secondary" size="sm" disabled={!!javaAction} onClick={() => void browseJava()}>
                    <Icon name="folder" size={15} /> Browse Java…
                  </Button>
                  <Button variant="secondary" size="sm" disabled={!!javaAction} onClick={() => void scanJava(false)}>
                    {javaAction === "scan" ? <Spinner size={15} /> : <Icon name="refresh" size={15} />} Rescan
                  </Button>
                  <Button variant="secondary" size="sm" disabled={!!javaAction} onClick={() => void testJava()}>
                    {javaAction === "test" ? <Spinner size={15} /> : <Icon name="check" size={15} />} Test selected
                  </Button>
                </div>
                <StatusLine tone="blue" icon="info">Automatic Java Selection downloads a missing bundle runtime only when a profile needs it, then reuses it for future launches.</StatusLine>
              </SettingsCard>

              <div className="settings-hardware">
                <div><Icon name="cpu" size={18} /><span>PROCESSOR</span><strong>{hw.cpu ? String(hw.cpu) : "Detecting hardware…"}</strong></div>
                <div><Icon name="gpu" size={18} /><span>GRAPHICS</span><strong>{hw.gpu ? String(hw.gpu) : "Detecting graphics…"}</strong></div>
                <div><Icon name="memory" size={18} /><span>SYSTEM RAM</span><strong>{typeof hw.ramGb === "number" ? `${hw.ramGb.toFixed(1)} GB` : "Detecting memory…"}</strong></div>
              </div>
            </>
          ) : null}

          {tab === "storage" ? (
            <>
              <Card className="settings-storage-summary">
                <Icon name="drive" size={24} />
                <div>
                  <span className="eyebrow">SKERRYCLIENT GAME DATA</span>
                  <strong>{formatBytes(gameSize)}</strong>
                  <span>Versions, libraries, assets, cache, HUD data, and isolated profiles</span>
                </div>
              </Card>
              <SettingsCard title="Directories" description="SkerryClient file locations. Game data stays separate from launcher configuration.">
                {directoryRow("Install Directory", dirs.install, "get_install_directory")}
                {directoryRow(
                  "Game Data Directory",
                  gameDirectory,
                  "get_game_directory",
                  <Button variant="secondary" size="sm" disabled={moving} onClick={() => void moveGameDirectory()}>
                    {moving ? <Spinner size={15} /> : <Icon name="edit" size={15} />} Change
                  </Button>,
                )}
                {directoryRow("Configuration Directory", dirs.config, "get_config_directory")}
                {directoryRow("Java Directory", dirs.java, "get_java_directory")}
                {directoryRow("Logs Directory", dirs.logs, "get_logs_directory")}
              </SettingsCard>
              <StatusLine tone="blue" icon="info">
                This SkerryClient instance keeps its managed game data in {gameDirectory}. Development and installed release builds use separate storage roots by default.
              </StatusLine>
            </>
          ) : null}

          {tab === "support" ? (
            <>
              <SettingsCard title="Safe recovery tools" description="Clear temporary data without deleting accounts, profiles, or personal Minecraft content.">
                <ActionRow icon="download" title="Clear partial downloads" description="Removes interrupted temporary downloads. Installed game files are kept.">
                  <Button
                    variant="secondary"
                    size="sm"
                    disabled={!!supportAction}
                    onClick={() => void runSupportAction("downloads", async () => `Cleared ${formatBytes(Number((await invokeCommand("clear_partial_downloads")) ?? 0))} of partial downloads`)}
                  >
                    {supportAction === "downloads" ? <Spinner size={15} /> : <Icon name="trash" size={15} />} Clear
                  </Button>
                </ActionRow>
                <ActionRow icon="folder" title="Clean temporary profiles" description="Removes abandoned temporary profile folders created by interrupted setup.">
                  <Button
                    variant="secondary"
                    size="sm"
                    disabled={!!supportAction}
                    onClick={() => void runSupportAction("profiles", async () => cleanedProfilesText(Number((await invokeCommand("clean_temp_profiles")) ?? 0)))}
                  >
                    {supportAction === "profiles" ? <Spinner size={15} /> : <Icon name="refresh" size={15} />} Clean
                  </Button>
                </ActionRow>
                <ActionRow icon="terminal" title="Open logs" description="Open the SkerryClient logs directory for troubleshooting.">
                  <Button
                    variant="secondary"
                    size="sm"
                    onClick={() => (dirs.logs ? void invokeCommand("open_folder", { path: dirs.logs }).catch((e) => showToast(toErrorMessage(e), "error")) : setTab("storage"))}
                  >
                    <Icon name="external" size={15} /> Open
                  </Button>
                </ActionRow>
              </SettingsCard>
              <StatusLine tone="blue" icon="shield">These tools are intentionally non-destructive. Accounts, saved profiles, and installed worlds are not reset here.</StatusLine>
            </>
          ) : null}
        </section>
      </div>
    </div>
  );
}
