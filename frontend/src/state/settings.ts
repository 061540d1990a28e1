export interface LauncherSettings {
  language: string;
  javaPath: string;
  javaSetupComplete: boolean;
  useSystemJava: boolean;
  defaultMemory: number;
  maxMemory: number;
  gameDirectory: string;
  downloadConcurrency: number;
  downloadRetries: number;
  autoRepair: boolean;
  autoUpdate: boolean;
  ignoredLauncherBuild: string;
  showSnapshots: boolean;
  closeOnLaunch: boolean;
  disableCreateNoWindow: boolean;
  discordRichPresence: boolean;
  useLocalSkinOnMultiplayer: boolean;
  localSkinMultiplayerPolicyV2Migrated: boolean;
  skinsEnabled: boolean;
  extraJavaArgs: string;
  hide3dViewer: boolean;
  autoOpenConsole: boolean;
  rendererMode: string;
  rendererUserVisible: boolean;
  [key: string]: unknown;
}

export const DEFAULT_SETTINGS: Readonly<LauncherSettings> = Object.freeze({
  language: "en",
  javaPath: "auto",
  javaSetupComplete: false,
  useSystemJava: false,
  defaultMemory: 3072,
  maxMemory: 8192,
  gameDirectory: "",
  downloadConcurrency: 8,
  downloadRetries: 3,
  autoRepair: true,
  autoUpdate: true,
  ignoredLauncherBuild: "",
  showSnapshots: false,
  closeOnLaunch: false,
  disableCreateNoWindow: false,
  discordRichPresence: true,
  useLocalSkinOnMultiplayer: false,
  localSkinMultiplayerPolicyV2Migrated: true,
  skinsEnabled: true,
  extraJavaArgs: "",
  hide3dViewer: false,
  autoOpenConsole: false,
  rendererMode: "mojo",
  rendererUserVisible: true,
});

const KEPT_RENDERER_MODES = new Set(["mojo", "native", "mesa-d3d12", "mesa-zink", "mesa-llvmpipe"]);

export function normaliseRendererMode(value: unknown): string {
  const mode = String(value ?? "mojo").trim().toLowerCase().replaceAll("_", "-");
  if (mode === "automatic" || mode.startsWith("holy-gl4es") || mode.startsWith("holygl4es")) return "mojo";
  return KEPT_RENDERER_MODES.has(mode) ? mode : "mojo";
}

/** The front-end defaults overlaid by what the back-end answered. */
export function settingsFromAnswer(answer: unknown): LauncherSettings {
  const stored = answer && typeof answer === "object" && !Array.isArray(answer) ? (answer as Record<string, unknown>) : {};
  const merged = { ...DEFAULT_SETTINGS, ...stored } as LauncherSettings;
  merged.rendererMode = normaliseRendererMode(merged.rendererMode);
  return merged;
}
