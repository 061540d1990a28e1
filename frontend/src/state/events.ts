import type { EventRoute } from "./progressTracker";

export const PROGRESS_EVENTS: Record<string, EventRoute> = {
  "launcher-update-progress": { kind: "bootstrap", stage: "updating", message: "Updating SkerryClient", install: false },
  "bootstrap-progress": { kind: "bootstrap", stage: "preparing", message: "Preparing SkerryClient components", install: false, startupStep: true },
  "download-progress": { kind: "download", stage: "downloading", message: "Downloading Minecraft", install: true, launchMapping: "download" },
  "mod-install-progress": { kind: "mods", stage: "installing", message: "Installing performance mods", install: true, launchMapping: "mods" },
  "content-install-progress": { kind: "content", stage: "installing", message: "Installing content", install: true },
  "java-setup-progress": { kind: "java", stage: "installing", message: "Adding Java runtime to Eclipse Temurin Bundle", install: true, launchMapping: "java" },
};

/** The Java setup always names the runtime it adds. */
export function adjustPayload(event: string, payload: unknown): unknown {
  if (event !== "java-setup-progress") return payload;
  const p = payload && typeof payload === "object" ? (payload as Record<string, unknown>) : {};
  const version = p.javaVersion === undefined || p.javaVersion === null || p.javaVersion === "" ? "runtime" : String(p.javaVersion);
  return { ...p, message: `Adding Java ${version} to Eclipse Temurin Bundle` };
}
