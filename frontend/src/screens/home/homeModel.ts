import type { ProgressRecord } from "../../state/progressModel";
import { loaderOf, pinnedLoaderVersion, versionInstalled } from "../../state/launch/pipeline";

type Invoke = (name: string, args?: Record<string, unknown>) => Promise<unknown>;
type Json = Record<string, unknown>;

export { versionInstalled };

/** What the Play button says while the game is not running. */
export function playLabel(launching: boolean, progress: ProgressRecord | null, paused: boolean, playable: boolean): string {
  if (!launching) return playable ? "Play Minecraft" : "Download & play";
  if (!progress) return "Launching…";
  const stage = String(progress.stage ?? "").toLowerCase();
  if (stage.includes("cancel")) return "Cancelling…";
  if (paused || stage.includes("paused")) return "Paused";
  if (stage.includes("final") || stage.includes("verif")) return "Finalizing…";
  if (stage.includes("check")) return "Checking updates…";
  if (stage.includes("install")) return "Installing…";
  if (stage.includes("prepar") || stage.includes("calculat")) return "Preparing…";
  return "Downloading…";
}

/** Whole seconds since the start as hh:mm:ss. */
export function runTime(startedAt: number | null, now: number): string {
  if (!startedAt) return "00:00:00";
  const total = Math.max(0, Math.floor((now - startedAt) / 1000));
  const two = (n: number) => String(n).padStart(2, "0");
  return `${two(Math.floor(total / 3600))}:${two(Math.floor((total % 3600) / 60))}:${two(total % 60)}`;
}

export function shownMemory(profile: Json, hardware: unknown): string {
  const recommended = Number((hardware as Json | null)?.recommendedMemoryMb);
  const own = Number(profile.memory);
  const mb = profile.memoryAuto === true ? (Number.isFinite(recommended) && recommended > 0 ? recommended : 3072) : Number.isFinite(own) && own > 0 ? own : 3072;
  return `${(mb / 1024).toFixed(1)} GB`;
}

/** Whether the selected profile can start without anything to download first. Any failure counts as not ready. */
export async function checkPackReady(invoke: Invoke, profile: Json | null, installed: boolean): Promise<boolean> {
  if (!profile || !installed) return false;
  const loader = loaderOf(profile);
  if (loader === "vanilla") return true;
  try {
    const present = await invoke("is_mod_loader_version_installed", {
      minecraftVersion: profile.version, modLoader: loader, loaderVersion: pinnedLoaderVersion(profile),
    });
    if (present === false) return false;
    if (profile.quickStart && typeof profile.quickStart === "object") {
      const pack = (await invoke("validate_quick_start_pack", { profileId: profile.id })) as Json | null;
      return pack?.installed === true;
    }
    const preset = String(profile.modPreset ?? "");
    if (preset && preset !== "none") {
      const mods = await invoke("get_profile_custom_mods", { profileId: profile.id });
      return Array.isArray(mods) && mods.length > 0;
    }
    return true;
  } catch {
    return false;
  }
}

export interface FeatureState {
  skerryUiInstalled?: boolean;
  optimizationPackInstalled?: boolean;
  loaderVersion?: string | null;
}

/** The profile's entry of the feature-state answer, which is keyed by profile id. */
export function featureStateOf(answer: unknown, profileId: string): FeatureState | null {
  if (Array.isArray(answer)) {
    const entry = answer.find((e) => e && typeof e === "object" && ((e as Json).profileId === profileId || (e as Json).id === profileId));
    return (entry as FeatureState) ?? null;
  }
  if (answer && typeof answer === "object" && Object.hasOwn(answer, profileId)) {
    const entry = (answer as Json)[profileId];
    return entry && typeof entry === "object" ? (entry as FeatureState) : null;
  }
  return null;
}

export const CONSOLE_LINE_CAP = 1200;

/** One console poll's answer folded into the lines shown. */
export function foldLog(lines: string[], position: number, answer: unknown): { lines: string[]; position: number } | null {
  const a = answer as Json | null;
  if (!a || !Array.isArray(a.lines)) return null;
  const base = a.truncated === true ? [] : lines;
  const next = [...base, ...a.lines.map((l) => String(l))];
  const nextPosition = typeof a.position === "number" ? a.position : position;
  return { lines: next.length > CONSOLE_LINE_CAP ? next.slice(next.length - CONSOLE_LINE_CAP) : next, position: nextPosition };
}
