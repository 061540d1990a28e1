import { DEFAULT_SETTINGS } from "../state/settings";
import { previewOfflineUuid } from "./offlineUuid";
import { PROFILE_PREVIEW_HANDLERS } from "./previewProfiles";
import { PREVIEW_ACCOUNT_HANDLERS } from "./previewAccounts";
import {
  PLACEHOLDER_GAME_DIR,
  SAMPLE_DIRECTORIES,
  SAMPLE_GAME_LOG,
  SAMPLE_HARDWARE,
  SAMPLE_JAVA_RUNTIMES,
  SAMPLE_MANIFEST,
  SAMPLE_PRESETS,
  SAMPLE_SEARCH,
  SAMPLE_SYSTEM_JAVA,
  sampleTrendingSkins,
} from "./previewData";

const PREVIEW_VERSION = "1.3.14";

export const PREVIEW_KEYS = {
  accounts: "skerryclient-preview-accounts",
  profiles: "skerryclient-preview-profiles",
  selectedProfile: "skerryclient-preview-selected-profile",
  settings: "skerryclient-preview-settings",
} as const;

type Args = Record<string, unknown>;
type Json = Record<string, unknown>;

declare global {
  interface Window {
    /** Present only when a test wants to observe the preview back-end's calls. */
    __SKERRY_PREVIEW_CALLS__?: Array<{ name: string; args: Args }>;
    /** Present only when a test wants a preview command to fail with the given text. */
    __SKERRY_PREVIEW_FAULTS__?: Record<string, string>;
  }
}

// What the preview back-end has "installed" and whether its pretend game runs; kept for the page's life.
const previewState = {
  versions: new Set<string>(),
  loaders: new Set<string>(),
  java: new Set<number>([25]),
  packs: new Set<string>(),
  presets: new Set<string>(),
  running: false,
  startedAt: 0,
  paused: false,
  cancelled: false,
  downloaded: 0,
  total: 0,
};

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function emitPreview(event: string, payload: Json) {
  window.dispatchEvent(new CustomEvent(`skerryclient:${event}`, { detail: payload }));
}

/** A pretend download: a few progress events over about a second, honouring pause and cancel. */
async function pretendTransfer(event: string, stage: string, message: string, bytes: number, extra: Json = {}) {
  previewState.cancelled = false;
  previewState.total = bytes;
  previewState.downloaded = 0;
  for (let step = 1; step <= 5; step += 1) {
    while (previewState.paused && !previewState.cancelled) await sleep(50);
    if (previewState.cancelled) throw new Error("Transfer cancelled");
    await sleep(180);
    previewState.downloaded = Math.round((bytes * step) / 5);
    emitPreview(event, { stage, message, percentage: step * 20, downloaded: previewState.downloaded, total: bytes, ...extra });
  }
  if (previewState.cancelled) throw new Error("Transfer cancelled");
}

const loaderKey = (args: Args) => `${String(args.modLoader ?? args.loader ?? "")}:${String(args.minecraftVersion ?? "")}`;

const skinLibraries = new Map<string, unknown[]>();

function readJson<T>(key: string, fallback: T): T {
  try {
    const text = localStorage.getItem(key);
    return text === null ? fallback : (JSON.parse(text) as T);
  } catch {
    return fallback;
  }
}

function writeJson(key: string, value: unknown) {
  localStorage.setItem(key, JSON.stringify(value));
}

function readAccounts(): { accounts: Json[]; activeAccountId?: string } {
  const doc = readJson<Json>(PREVIEW_KEYS.accounts, { accounts: [] });
  return { ...doc, accounts: Array.isArray(doc?.accounts) ? (doc.accounts as Json[]) : [] };
}

function readProfiles(): Json[] {
  const list = readJson<unknown>(PREVIEW_KEYS.profiles, []);
  return Array.isArray(list) ? (list as Json[]) : [];
}

function selectedProfile(): Json | null {
  const profiles = readProfiles();
  let id: string | null = null;
  try {
    id = localStorage.getItem(PREVIEW_KEYS.selectedProfile);
  } catch {
    id = null;
  }
  return profiles.find((p) => p.id === id) ?? profiles[0] ?? null;
}

function readSettings(): Json {
  const stored = readJson<Json>(PREVIEW_KEYS.settings, {});
  const merged: Json = { ...DEFAULT_SETTINGS, maxMemory: 16384, gameDirectory: PLACEHOLDER_GAME_DIR, ...stored };
  if (!("localSkinMultiplayerPolicyV2Migrated" in (stored ?? {}))) {
    merged.useLocalSkinOnMultiplayer = false;
    merged.localSkinMultiplayerPolicyV2Migrated = true;
    writeJson(PREVIEW_KEYS.settings, merged);
  }
  return merged;
}

function changeAccountProfile(args: Args, change: (profile: Json) => void): Json | null {
  const doc = readAccounts();
  const account = doc.accounts.find((a) => a.id === (args.accountId ?? doc.activeAccountId));
  if (!account) return null;
  const profile: Json = { ...((account.profile as Json) ?? {}) };
  change(profile);
  account.profile = profile;
  writeJson(PREVIEW_KEYS.accounts, doc);
  return profile;
}

function skinVariant(value: unknown) {
  return value === "slim" ? "slim" : "classic";
}

const NOTHING = () => undefined;

const HANDLERS: Record<string, (args: Args) => unknown> = {
  // A real check is a round trip to the update service; the splash shows it for that long.
  check_launcher_update: async () => {
    await sleep(250);
    return { available: false, configured: false };
  },
  get_update_environment: () => ({ currentVersion: PREVIEW_VERSION, currentBuild: "local-preview" }),
  close_launcher: NOTHING,
  hide_launcher_while_game_running: NOTHING,
  open_folder: NOTHING,
  open_game_logs_folder: NOTHING,
  get_accounts: () => readAccounts(),
  save_accounts: (args) => writeJson(PREVIEW_KEYS.accounts, args.accountsData),
  get_offline_uuid: (args) => previewOfflineUuid(typeof args.username === "string" ? args.username : undefined),
  upload_account_skin_data: (args) =>
    changeAccountProfile(args, (p) => {
      p.skinUrl = p.activeSkinUrl = String(args.dataUrl ?? "/steve.png");
      p.skinVariant = skinVariant(args.variant);
    }),
  upload_account_skin_url: (args) =>
    changeAccountProfile(args, (p) => {
      p.skinUrl = p.activeSkinUrl = String(args.skinUrl ?? "/steve.png");
      p.skinVariant = skinVariant(args.variant);
    }),
  upload_account_skin: (args) =>
    changeAccountProfile(args, (p) => {
      p.activeSkinUrl = p.skinUrl ?? "/steve.png";
      p.skinVariant = skinVariant(args.variant);
    }),
  set_offline_account_skin: (args) => {
    changeAccountProfile(args, (p) => {
      p.skinUrl = p.activeSkinUrl = String(args.dataUrl ?? "/default-skin.png");
      p.skinVariant = skinVariant(args.variant);
      p.offlineSkinEnabled = true;
      p.offlineSkinHash = "preview";
    });
    return { saved: true, variant: skinVariant(args.variant), sha256: "preview", size: 0 };
  },
  update_account_active_skin: (args) =>
    changeAccountProfile(args, (p) => {
      p.activeSkinUrl = String(args.skinUrl ?? "/steve.png");
    }),
  set_account_cape: (args) => {
    const profile = changeAccountProfile(args, (p) => {
      const capes = Array.isArray(p.capes) ? (p.capes as Json[]) : [];
      p.capes = capes.map((cape) => ({ ...cape, state: cape.id === args.capeId ? "ACTIVE" : "INACTIVE" }));
      p.capeUrl = (p.capes as Json[]).find((cape) => cape.state === "ACTIVE")?.url ?? null;
    });
    return profile && { id: profile.id, name: profile.name, skins: profile.skins ?? [], capes: profile.capes };
  },
  get_account_skin_library: (args) => [...(skinLibraries.get(String(args.accountId)) ?? [])],
  save_account_skin_library: (args) => {
    const skins = Array.isArray(args.skins) ? [...args.skins] : [];
    skinLibraries.set(String(args.accountId), skins);
    return [...skins];
  },
  read_skin_file_data_url: () => "/steve.png",
  resolve_skin_head_data_url: () => "/steve-head.png",
  resolve_public_player_skin: (args) => ({
    username: args.username,
    uuid: String(args.username ?? "").toLowerCase(),
    skinUrl: "/steve.png",
    variant: "classic",
  }),
  fetch_namemc_weekly_skins: () => sampleTrendingSkins(),
  get_profiles: () => readProfiles(),
  get_selected_profile: () => selectedProfile(),
  set_selected_profile: (args) => {
    localStorage.setItem(PREVIEW_KEYS.selectedProfile, String(args.id ?? ""));
    return selectedProfile();
  },
  create_profile: (args) => {
    const profile: Json = {
      id: crypto.randomUUID(),
      name: args.name,
      version: args.version,
      javaPath: args.javaPath ?? "auto",
      memory: args.memory ?? 3072,
      memoryAuto: args.memoryAuto !== false,
      modLoader: args.modLoader ?? "vanilla",
      modPreset: args.modPreset,
      loaderVersion: args.loaderVersion,
      modpackName: args.modpackName,
      createdAt: new Date().toISOString(),
    };
    writeJson(PREVIEW_KEYS.profiles, [...readProfiles(), profile]);
    localStorage.setItem(PREVIEW_KEYS.selectedProfile, String(profile.id));
    return profile;
  },
  update_profile: (args) => {
    const profiles = readProfiles();
    const profile = profiles.find((p) => p.id === args.id);
    if (!profile) return null;
    for (const key of ["name", "memory", "memoryAuto"]) if (key in args) profile[key] = args[key];
    writeJson(PREVIEW_KEYS.profiles, profiles);
    return profile;
  },
  delete_profile: (args) => writeJson(PREVIEW_KEYS.profiles, readProfiles().filter((p) => p.id !== args.id)),
  get_settings: () => readSettings(),
  save_settings: (args) => {
    writeJson(PREVIEW_KEYS.settings, args.settings);
    return readSettings();
  },
  get_version_manifest: () => SAMPLE_MANIFEST,
  get_installed_versions: () => [...previewState.versions].map((id) => ({ id, installed: true, type: "release" })),
  get_presets: () => SAMPLE_PRESETS,
  get_preset_compatibility: (args) =>
    SAMPLE_PRESETS.filter((p) => p.loader === String(args.loader ?? "fabric")).map((p) => ({ id: p.id, supported: true })),
  get_partner_servers: () => [],
  list_bundled_java_runtimes: () =>
    SAMPLE_JAVA_RUNTIMES.map((r) => ({
      ...r,
      installed: previewState.java.has(r.majorVersion),
      path: previewState.java.has(r.majorVersion) ? `/preview/SkerryClient/java/temurin-${r.majorVersion}/bin/java` : null,
    })),
  detect_java_installations: () => SAMPLE_SYSTEM_JAVA,
  get_content_provider_status: () => ({ modrinth: "available" }),
  search_modrinth_content: () => SAMPLE_SEARCH,
  get_modrinth_content_details: (args) => SAMPLE_SEARCH.hits.find((h) => h.projectId === args.projectId) ?? SAMPLE_SEARCH.hits[0],
  list_modrinth_content_versions: () => [],
  get_content_updates: () => [],
  get_installed_content: () => [],
  prepare_profile_mod_loader: (args) => {
    const profile = readProfiles().find((p) => p.id === args.profileId);
    return { installed: true, loader: profile?.modLoader ?? "vanilla", reused: false };
  },
  prepare_launcher_components: () => ({ ready: true, java25: true, rendererFilesPrepared: 0, companion: { ready: true } }),
  get_hardware_metadata: () => SAMPLE_HARDWARE,
  ping_minecraft_server: () => ({ online: true, players: { online: 12, max: 100 }, latencyMs: 42 }),
  test_java_launch: (args) => ({ success: true, version: String(args.javaPath ?? "").includes("21") ? "21.0.5" : "25.0.1", stderr: "", spawnError: null }),
  get_launcher_directories: () => ({ gameDirectory: readSettings().gameDirectory, dataDirectory: PLACEHOLDER_GAME_DIR }),
  change_game_directory: (args) => {
    writeJson(PREVIEW_KEYS.settings, { ...readSettings(), gameDirectory: args.newPath });
    return args.newPath;
  },
  get_game_dir_size: () => 3221225472,
  is_game_running: () => previewState.running,
  get_game_crash_info: () => null,
  get_game_log: (args) => {
    const position = Math.max(0, Number(args.position) || 0);
    if (!previewState.running && !previewState.startedAt) return { lines: [], position: 0, fileSize: 0, truncated: false };
    const available = Math.min(SAMPLE_GAME_LOG.length, 2 + Math.floor((Date.now() - previewState.startedAt) / 900));
    return { lines: SAMPLE_GAME_LOG.slice(position, available), position: Math.max(position, available), fileSize: available, truncated: false };
  },
  get_transfer_status: () => ({ downloaded: previewState.downloaded, total: previewState.total, paused: previewState.paused }),
  set_transfer_paused: (args) => {
    previewState.paused = args.paused === true;
    return { paused: previewState.paused };
  },
  cancel_transfer: () => {
    previewState.cancelled = true;
    previewState.paused = false;
    return { cancelled: true, paused: false };
  },
  estimate_launch_download_plan: (args) => {
    const profile = readProfiles().find((p) => p.id === args.profileId);
    const missing = profile && !previewState.versions.has(String(profile.version)) ? 412_000_000 : 0;
    return { total: missing + 96_000_000, files: 4200 };
  },
  setup_bundled_java_runtime: async (args) => {
    const major = Number(args.majorVersion);
    await pretendTransfer("java-setup-progress", "downloading", "", 48_000_000, { javaVersion: major });
    previewState.java.add(major);
    return { majorVersion: major, installed: true };
  },
  download_version: async (args) => {
    const id = String(args.versionId ?? "");
    await pretendTransfer("download-progress", "downloading", `Downloading Minecraft ${id}`, 412_000_000);
    previewState.versions.add(id);
    return { id, installed: true };
  },
  verify_profile_integrity: () => ({ missing: 0, corrupted: 0, checked: 4200 }),
  repair_profile_integrity: () => ({ repaired: 0 }),
  is_mod_loader_version_installed: (args) => previewState.loaders.has(loaderKey(args)),
  get_mod_loader_versions: (args) => (args.modLoader === "fabric" ? [{ version: "0.16.14", stable: true }] : []),
  ...Object.fromEntries(
    ["fabric", "forge", "neoforge"].flatMap((loader) =>
      [`install_${loader}`, `install_${loader}_version`].map((name) => [
        name,
        async (args: Args) => {
          await pretendTransfer("download-progress", "installing", `Installing ${loader} loader`, 24_000_000);
          previewState.loaders.add(loaderKey({ ...args, modLoader: loader }));
          return { installed: true, loaderVersion: args.loaderVersion ?? "0.16.14" };
        },
      ]),
    ),
  ),
  validate_quick_start_pack: (args) => ({ installed: previewState.packs.has(String(args.profileId)) }),
  install_quick_start_pack: async (args) => {
    await pretendTransfer("mod-install-progress", "installing", "Installing Quick Start pack", 18_000_000);
    previewState.packs.add(String(args.profileId));
    return { installed: true };
  },
  get_profile_custom_mods: (args) => (previewState.presets.has(String(args.profileId)) ? [{ fileName: "sodium.jar", enabled: true }] : []),
  install_mod_preset: async (args) => {
    await pretendTransfer("mod-install-progress", "installing", "Installing optimization pack", 18_000_000);
    previewState.presets.add(String(args.profileId));
    return { installed: 6 };
  },
  repair_mod_preset_compatibility: () => ({ repaired: 0 }),
  install_hud_mod: (args) => ({ installed: args.quickStartSkerryui === true }),
  get_profile_feature_states: () =>
    Object.fromEntries(
      readProfiles().map((p) => [
        String(p.id),
        { skerryUiInstalled: false, optimizationPackInstalled: previewState.presets.has(String(p.id)), loaderVersion: previewState.loaders.size ? "0.16.14" : null },
      ]),
    ),
  launch_game: () => {
    previewState.running = true;
    previewState.startedAt = Date.now();
    return { pid: 4242 };
  },
  kill_game: () => {
    previewState.running = false;
    return null;
  },
  discord_connect: NOTHING,
  discord_disconnect: NOTHING,
  discord_set_playing: NOTHING,
  discord_set_launcher: NOTHING,
  get_install_directory: () => SAMPLE_DIRECTORIES.install,
  get_game_directory: () => readSettings().gameDirectory,
  get_config_directory: () => SAMPLE_DIRECTORIES.config,
  get_java_directory: () => SAMPLE_DIRECTORIES.java,
  get_logs_directory: () => SAMPLE_DIRECTORIES.logs,
  clear_partial_downloads: () => 7_340_032,
  clean_temp_profiles: () => 2,
  show_directory_dialog: () => "/preview/Volumes/Games/SkerryClient",
  show_file_dialog: (args) => (/java/i.test(String(args.title ?? "")) ? "/usr/lib/jvm/java-17/bin/java" : null),
  open_browser_url: (args) => {
    window.open(String(args.url ?? ""), "_blank", "noopener,noreferrer");
  },
  ...PROFILE_PREVIEW_HANDLERS,
  ...PREVIEW_ACCOUNT_HANDLERS,
};

export async function invokePreviewCommand(name: string, args: Args = {}): Promise<unknown> {
  window.__SKERRY_PREVIEW_CALLS__?.push({ name, args });
  await new Promise((resolve) => setTimeout(resolve, 30));
  const fault = window.__SKERRY_PREVIEW_FAULTS__;
  if (fault && Object.hasOwn(fault, name)) throw fault[name];
  const handler = Object.hasOwn(HANDLERS, name) ? HANDLERS[name] : undefined;
  const answer = handler ? await handler(args) : null;
  return answer === undefined ? null : answer;
}
