import type { IconName } from "../../ui/Icon";
import type { LauncherSettings } from "../../state/settings";

export type SettingsTab = "general" | "performance" | "storage" | "support";

export const SETTINGS_TABS: ReadonlyArray<{ id: SettingsTab; label: string; description: string; icon: IconName }> = [
  { id: "general", label: "General", description: "Launcher behavior", icon: "gamepad" },
  { id: "performance", label: "Game & Performance", description: "Java, memory, and graphics", icon: "speed" },
  { id: "storage", label: "Storage", description: "Game files and folders", icon: "drive" },
  { id: "support", label: "Support & Recovery", description: "Diagnostics and reset tools", icon: "shield" },
];

export const RENDERER_MODES = [
  { value: "mojo", title: "Auto Optimized", description: "Automatically chooses the best graphics mode for this PC.", badge: "RECOMMENDED" },
  { value: "native", title: "Compatibility", description: "A stable graphics mode that works well on most PCs." },
  { value: "mesa-zink", title: "Modern Graphics", description: "An alternate graphics mode for newer Intel and AMD systems." },
  { value: "mesa-d3d12", title: "Windows Graphics", description: "An alternate graphics mode for Windows when the default is less stable." },
] as const;

export const PHONE_RENDERERS = [
  { value: "auto", title: "Automatic", description: "Select a renderer for your Minecraft version and phone" },
  { value: "opengles3_ltw", title: "OpenLTW", description: "OpenGL ES for Android" },
  { value: "opengles3_ltw_angle", title: "OpenLTW + ANGLE", description: "Uses the system ANGLE driver when available" },
  { value: "vulkan_zink", title: "Zink", description: "Vulkan on compatible phones" },
  { value: "freedreno_kgsl", title: "Freedreno", description: "For compatible Adreno GPUs" },
] as const;

/** The screen's working copy of the launcher's settings. */
export function workingCopy(settings: LauncherSettings): LauncherSettings {
  return settings.rendererMode === "mesa-llvmpipe" ? { ...settings, rendererMode: "mojo" } : { ...settings };
}

export function sliderMaximum(maxMemory: unknown): number {
  const stored = Number(maxMemory);
  return Math.max(1024, Number.isFinite(stored) && stored > 0 ? stored : 8192);
}

export function recommendedMemory(hardware: unknown): number {
  const value = Number((hardware as Record<string, unknown> | null)?.recommendedMemoryMb);
  return Number.isFinite(value) && value > 0 ? value : 3072;
}

export function scaleMarks(maximum: number): [string, string, string] {
  return ["1 GB", `${Math.max(1, Math.round(maximum / 2048))} GB`, `${Math.round(maximum / 1024)} GB`];
}

export interface BundleRuntime {
  majorVersion?: number;
  installed?: boolean;
  path?: string | null;
}

export interface DetectedJava {
  path?: string;
  displayName?: string;
  majorVersion?: number;
  version?: string;
  source?: string;
  vendor?: string;
}

export function installedMajors(runtimes: BundleRuntime[]): number[] {
  return runtimes
    .filter((r) => r.installed && typeof r.path === "string" && r.path)
    .map((r) => Number(r.majorVersion))
    .filter(Number.isFinite)
    .sort((a, b) => a - b);
}

export interface JavaCard {
  value: string;
  title: string;
  description: string;
  meta: string;
  badge?: string;
  badgeTone?: string;
}

export function systemJavaCards(detected: DetectedJava[], javaPath: string): JavaCard[] {
  const seen = new Set<string>();
  const cards: JavaCard[] = [];
  for (const java of detected) {
    const path = typeof java.path === "string" ? java.path : "";
    if (!path || seen.has(path)) continue;
    seen.add(path);
    const title = java.displayName || (java.majorVersion ? `Java ${java.majorVersion}` : java.version ? `Java ${java.version}` : "Java Detected");
    const from = java.source || java.vendor;
    cards.push({
      value: path, title, description: from ? `Detected from ${from}` : "Detected on this PC", meta: path,
      ...(path === javaPath ? { badge: "SELECTED", badgeTone: "blue" } : {}),
    });
  }
  if (javaPath && javaPath !== "auto" && !seen.has(javaPath)) {
    cards.push({ value: javaPath, title: "Custom Java", description: "Manually selected Java executable.", meta: javaPath, badge: "CUSTOM", badgeTone: "neutral" });
  }
  return cards;
}

/** The runtime "Test selected" checks: the chosen one, or the bundle's (Java 25 first) for automatic selection. */
export function javaToTest(javaPath: string, runtimes: BundleRuntime[]): string {
  if (javaPath && javaPath !== "auto") return javaPath;
  const installed = runtimes.filter((r) => r.installed && typeof r.path === "string" && r.path);
  return String((installed.find((r) => r.majorVersion === 25) ?? installed[0])?.path ?? "");
}

export function javaTestError(answer: Record<string, unknown> | null): string | null {
  if (answer?.success !== false) return null;
  return String(answer.spawnError || answer.stderr || "Java validation failed");
}

export function cleanedProfilesText(n: number): string {
  return n === 1 ? `Cleaned ${n} temporary profile folder` : `Cleaned ${n} temporary profile folders`;
}
