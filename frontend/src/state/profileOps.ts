import type { IconName } from "../ui/Icon";
import { isAndroidRuntime } from "../lib/android";
import type { Profile } from "./launch/pipeline";

type Invoke = (name: string, args?: Record<string, unknown>) => Promise<unknown>;

export interface ProfileForm {
  name: string;
  version: string;
  javaPath?: string;
  memory?: number;
  memoryAuto?: boolean;
  modLoader?: string;
  modPreset?: string;
  loaderVersion?: string | null;
  modpackName?: string;
  quickStart?: Record<string, unknown> | null;
}

/** "Latest compatible" is stored as no build at all. */
export const storedLoaderVersion = (value: string | null | undefined): string | null => value || null;

/** Profiles written elsewhere may hold the text "latest" (any letter case), which names no build either. */
export const namesLatestLoader = (value: unknown): boolean => typeof value === "string" && value.trim().toLowerCase() === "latest";

/** A new profile is kept only when its dependencies could be provisioned; otherwise it is taken back. */
export async function createProfileWithRollback(
  invoke: Invoke,
  form: ProfileForm,
  previous: Profile | null,
  apiBaseUrl: string | null,
  logFailure: (prefix: string) => (error: unknown) => void,
): Promise<Profile> {
  const args: Record<string, unknown> = {
    name: form.name, version: form.version, javaPath: form.javaPath, memory: form.memory, memoryAuto: form.memoryAuto,
    modLoader: form.modLoader, loaderVersion: storedLoaderVersion(form.loaderVersion), quickStart: form.quickStart,
  };
  if (form.quickStart) {
    args.modPreset = form.modPreset;
    args.modpackName = form.modpackName;
  }
  const profile = (await invoke("create_profile", args)) as Profile;
  try {
    await invoke("provision_profile_dependencies", { profileId: profile.id, apiBaseUrl });
  } catch (error) {
    try {
      await invoke("delete_profile", { id: profile.id });
      if (previous) await invoke("set_selected_profile", { id: previous.id });
    } catch (rollback) {
      logFailure("Could not roll back incomplete profile:")(rollback);
    }
    throw error;
  }
  return profile;
}

export const LOADER_INFO: Readonly<Record<string, { title: string; description: string; icon: IconName }>> = {
  fabric: { title: "Fabric", description: "Lightweight · recommended", icon: "layers" },
  neoforge: { title: "NeoForge", description: "Modern Forge ecosystem", icon: "wrench" },
  forge: { title: "Forge", description: "Legacy / modpack compatibility", icon: "wrench" },
  vanilla: { title: "Vanilla", description: "No mod loader", icon: "gamepad" },
};

export const SUPPORTED_GAME_VERSIONS: readonly string[] = [
  "26.4", "26.3", "26.2", "26.1.2", "26.1.1", "26.1", "1.21.11", "1.21.10", "1.21.9", "1.21.8", "1.21.7", "1.21.6", "1.21.5",
  "1.21.4", "1.21.3", "1.21.2", "1.21.1", "1.21", "1.20.6", "1.20.5", "1.20.4", "1.20.3", "1.20.2", "1.20.1", "1.19.4",
  "1.18.2", "1.17.1", "1.16.5", "1.12.2", "1.8.9",
];

export function defaultLoaderFor(version: string): string {
  return !isAndroidRuntime() && (version === "1.8.9" || version === "1.12.2") ? "forge" : "fabric";
}

const offeredLoaders = new Map<string, Promise<string[]>>();

export function availableLoaders(invoke: Invoke, version: string): Promise<string[]> {
  const v = String(version ?? "").trim();
  if (!v) return Promise.resolve(["vanilla"]);
  const known = offeredLoaders.get(v);
  if (known) return known;
  const answer = (async () => {
    const candidates = ["fabric", "neoforge", "forge"];
    const answers = await Promise.all(
      candidates.map((loader) =>
        invoke("get_mod_loader_versions", { minecraftVersion: v, modLoader: loader }).then(
          (list) => Array.isArray(list) && list.length > 0,
          () => false,
        ),
      ),
    );
    const offered = candidates.filter((_, i) => answers[i]);
    if (!offered.length && !isAndroidRuntime()) offered.push(defaultLoaderFor(v));
    const ordered = candidates.filter((loader) => offered.includes(loader));
    return [...ordered, "vanilla"];
  })();
  offeredLoaders.set(v, answer);
  return answer;
}

export function findQuickStart<T extends Record<string, unknown>>(list: readonly T[], version: string, loader: string): T | undefined {
  const v = version.toLowerCase();
  const l = loader.toLowerCase();
  return list.find((q) => String(q.minecraftVersion ?? "").toLowerCase() === v && String(q.loader ?? "").toLowerCase() === l);
}

export function loaderDisplayName(loader: unknown): string {
  const value = String(loader ?? "");
  const known: Record<string, string> = { fabric: "Fabric", forge: "Forge", neoforge: "NeoForge", vanilla: "Vanilla" };
  if (Object.hasOwn(known, value.toLowerCase())) return known[value.toLowerCase()];
  return value ? value.charAt(0).toUpperCase() + value.slice(1) : "Unknown";
}

export const optimizationPackLabel = (installed: boolean) => (installed ? "Optimization Pack" : "No Optimization Pack");

export function platformName(): string {
  if (isAndroidRuntime()) return "Android";
  const agent = navigator.userAgent;
  if (/macintosh|mac os x/i.test(agent)) return "macOS";
  if (/linux|x11/i.test(agent) && !/windows/i.test(agent)) return "Linux";
  return "Windows";
}
