import { DEFAULT_SETTINGS } from "../state/settings";
import { previewOfflineUuid } from "./offlineUuid";
import {
  PLACEHOLDER_GAME_DIR,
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
  }
}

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
  check_launcher_update: () => ({ available: false, configured: false }),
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
  get_installed_versions: () => [...new Set(readProfiles().map((p) => p.version).filter(Boolean))],
  get_presets: () => SAMPLE_PRESETS,
  get_preset_compatibility: (args) =>
    SAMPLE_PRESETS.filter((p) => p.loader === String(args.loader ?? "fabric")).map((p) => ({ id: p.id, supported: true })),
  get_partner_servers: () => [],
  list_bundled_java_runtimes: () => SAMPLE_JAVA_RUNTIMES,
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
  test_java_launch: () => ({ ok: true, version: "25" }),
  get_launcher_directories: () => ({ gameDirectory: readSettings().gameDirectory, dataDirectory: PLACEHOLDER_GAME_DIR }),
  change_game_directory: (args) => {
    writeJson(PREVIEW_KEYS.settings, { ...readSettings(), gameDirectory: args.newPath });
    return args.newPath;
  },
  get_game_dir_size: () => 3221225472,
  is_game_running: () => false,
  get_game_crash_info: () => null,
  get_game_log: () => ({ lines: [], position: 0, fileSize: 0, truncated: false }),
  show_directory_dialog: () => null,
  show_file_dialog: () => null,
  open_browser_url: (args) => {
    window.open(String(args.url ?? ""), "_blank", "noopener,noreferrer");
  },
};

export async function invokePreviewCommand(name: string, args: Args = {}): Promise<unknown> {
  window.__SKERRY_PREVIEW_CALLS__?.push({ name, args });
  await new Promise((resolve) => setTimeout(resolve, 30));
  const handler = HANDLERS[name];
  const answer = handler ? handler(args) : null;
  return answer === undefined ? null : answer;
}
