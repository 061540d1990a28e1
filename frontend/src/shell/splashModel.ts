import { formatSplashBytes } from "../lib/format";
import type { ProgressRecord } from "../state/progressModel";

export interface SplashView {
  title: string;
  status: string;
  percentage: number;
  hint: string;
  retry: boolean;
  error: boolean;
}

const matches = (text: string, words: string[]) => words.some((w) => text.includes(w));
const startsWithAny = (text: string, prefixes: string[]) => prefixes.some((p) => text.startsWith(p.toLowerCase()));

/** What the splash shows while the start-up runs. */
export function bootingSplash(progress: ProgressRecord | null, bootError: string | null): SplashView {
  // A back-end may fail with an empty text; the start-up still failed and must offer the retry.
  const failed = bootError !== null;
  const stage = (progress?.stage ?? "").toLowerCase();
  const message = progress?.message ?? "";
  const lowerMessage = message.toLowerCase();
  const checking =
    matches(stage, ["checking-update", "checking-launcher-update", "skerryui-check"]) ||
    startsWithAny(lowerMessage, ["Checking for launcher updates", "Checking for SkerryUI updates"]);
  const launcherUpdate =
    matches(stage, ["launcher-update-download", "launcher-update-apply", "launcher-update-restart", "downloading-update", "applying-update", "restarting"]) ||
    startsWithAny(lowerMessage, ["Downloading SkerryClient build", "Downloading SkerryClient update"]);
  const companionUpdate =
    matches(stage, ["skerryui-download", "skerryui-verify"]) || startsWithAny(lowerMessage, ["Downloading SkerryUI", "Verifying SkerryUI"]);

  let title = "Starting SkerryClient";
  if (failed) title = "Setup Needs Attention";
  else if (checking) title = "Checking for Updates";
  else if (launcherUpdate) title = "Updating SkerryClient";
  else if (companionUpdate) title = "Updating SkerryUI";

  let status = failed ? bootError : progress ? message : "Checking required SkerryClient components…";
  if (!failed && progress && progress.downloaded !== undefined && progress.total !== undefined && progress.total > 0) {
    status += ` · ${formatSplashBytes(progress.downloaded)} / ${formatSplashBytes(progress.total)}`;
  }

  const raw = progress ? (Number.isFinite(progress.percentage) ? progress.percentage : 8) : 3;
  const percentage = Math.min(100, Math.max(0, Math.round(raw)));

  let hint = "Taming the cats…";
  if (failed) hint = "Check your connection, then retry. Your launcher data is safe.";
  else if (checking) hint = "Checking the launcher build and SkerryUI independently…";
  else if (launcherUpdate) hint = "Downloading, verifying, and applying the latest SkerryClient build…";
  else if (companionUpdate) hint = "Downloading, verifying, and applying the latest SkerryUI…";
  else if (stage.startsWith("skerryui-")) hint = "SkerryUI is checked separately from the desktop launcher on every startup.";
  else if (progress?.kind === "java") hint = "Preparing the Eclipse Temurin Bundle…";
  else if (progress?.kind === "bootstrap") hint = "Preparing required launcher components…";

  return { title, status, percentage, hint, retry: failed, error: failed };
}

export const ALMOST_READY: SplashView = {
  title: "Almost Ready",
  status: "Rendering your Home screen",
  percentage: 99,
  hint: "Preparing your character and final launcher frame…",
  retry: false,
  error: false,
};

export const READY: SplashView = {
  title: "Ready",
  status: "SkerryClient is ready",
  percentage: 100,
  hint: "Launching SkerryClient…",
  retry: false,
  error: false,
};
