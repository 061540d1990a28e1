import { formatBytes } from "../lib/format";
import type { ProgressRecord } from "../state/progressModel";
import { loaderDisplayName, SUPPORTED_GAME_VERSIONS } from "../state/profileOps";

type Json = Record<string, unknown>;

export const MEMORY_FALLBACK_MB = 3072;

const positive = (value: unknown): number | null => (typeof value === "number" && Number.isFinite(value) && value > 0 ? value : null);

/** Release ids of the manifest in its own order (snapshots too when asked for); the supported list when that gives none. */
export function offeredVersions(versions: readonly unknown[], showSnapshots: boolean): string[] {
  const ids = versions
    .filter((v): v is Json => typeof v === "object" && v !== null)
    .filter((v) => showSnapshots || v.type === "release")
    .map((v) => v.id)
    .filter((id): id is string => typeof id === "string" && id.length > 0);
  return ids.length ? ids : [...SUPPORTED_GAME_VERSIONS];
}

export function recommendedMemory(hardware: unknown, settings: Json): number {
  const hw = (hardware ?? {}) as Json;
  return positive(hw.recommendedMemoryMb) ?? positive(settings.defaultMemory) ?? MEMORY_FALLBACK_MB;
}

/** The New Profile dialog starts from the player's default, not from the hardware's suggestion. */
export function newProfileMemory(hardware: unknown, settings: Json): number {
  const hw = (hardware ?? {}) as Json;
  return positive(settings.defaultMemory) ?? positive(hw.recommendedMemoryMb) ?? MEMORY_FALLBACK_MB;
}

export function sliderMaximum(settings: Json): number {
  return Math.max(4096, positive(settings.maxMemory) ?? 8192);
}

export function installedMemory(hardware: unknown): number {
  const ram = positive(((hardware ?? {}) as Json).ramGb);
  return ram === null ? 0 : Math.round(ram * 1024);
}

export function highMemoryWarning(memory: number, installed: number): boolean {
  return installed > 0 && (memory > installed * 0.75 || installed - memory < 4096);
}

export const gigabytes = (mb: number) => (mb / 1024).toFixed(1);

/** The memory a profile runs with: its own only when it opted out of automatic memory. */
export function profileMemory(profile: Json, recommended: number): number {
  return profile.memoryAuto === false && typeof profile.memory === "number" ? profile.memory : recommended;
}

export function defaultProfileName(version: string, loader: unknown): string {
  const l = String(loader ?? "").trim().toLowerCase();
  return l === "vanilla" ? version : `${version} ${loaderDisplayName(l)}`;
}

export function setupStageLabel(progress: ProgressRecord | Json | null | undefined): string {
  const stage = String((progress as Json | null)?.stage ?? "preparing").toLowerCase();
  if (stage.includes("loader")) return "Loader";
  if (stage.includes("skerryui")) return "SkerryUI";
  if (stage.includes("mod") || stage.includes("install")) return "Dependencies";
  if (stage.includes("verify")) return "Verification";
  if (stage.includes("complete") || stage.includes("ready")) return "Ready";
  if (stage.includes("fail")) return "Failed";
  return "Profile setup";
}

export interface CreateProgressView {
  percent: number;
  message: string;
  details: string;
}

export function createProgressView(progress: Json | null | undefined): CreateProgressView {
  const p = progress ?? {};
  const raw = typeof p.percentage === "number" && Number.isFinite(p.percentage) ? Math.round(p.percentage) : 2;
  const percent = Math.min(100, Math.max(2, raw));
  const message = typeof p.message === "string" && p.message ? p.message : "Preparing profile dependencies";
  const parts: string[] = [];
  const downloaded = p.downloaded;
  const total = p.total;
  if (typeof downloaded === "number" && typeof total === "number" && total > 0) parts.push(`${formatBytes(downloaded)} / ${formatBytes(total)}`);
  if (typeof p.bytesPerSecond === "number" && p.bytesPerSecond > 1024) parts.push(`${formatBytes(p.bytesPerSecond)}/s`);
  const eta = p.etaSeconds;
  if (typeof eta === "number" && Number.isFinite(eta) && eta > 0) parts.push(`~${Math.max(1, Math.ceil(eta))}s left`);
  return { percent, message, details: parts.join(" · ") };
}

/** The card actions' verify outcome: damaged files fail the action with the repair hint. */
export function verifyOutcome(answer: unknown): string | null {
  const a = (answer ?? {}) as Json;
  const count = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
  const n = count(a.missing) + count(a.corrupted);
  return n > 0 ? `${n} damaged or missing files found. Launch once to let SkerryClient repair them.` : null;
}

export const LOADER_VERSION_LIMIT = 60;
