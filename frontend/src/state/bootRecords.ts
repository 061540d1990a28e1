import type { ProgressRecord } from "./progressModel";

type BootRecord = Omit<ProgressRecord, "startedAt" | "sampleAt">;

const record = (stage: string, message: string, percentage: number): BootRecord => ({ kind: "bootstrap", stage, message, percentage });

const buildLabel = (buildId: unknown) => (typeof buildId === "string" && buildId ? buildId.slice(0, 12) : "latest");

export const BOOT = {
  checking: () => record("checking-launcher-update", "Checking for launcher updates…", 1),
  downloading: (buildId: unknown) => record("launcher-update-download", `Downloading SkerryClient build ${buildLabel(buildId)}…`, 2),
  available: (buildId: unknown) =>
    record("launcher-update-available", `SkerryClient build ${buildLabel(buildId)} is available · automatic updates are off`, 3),
  skipped: (buildId: unknown) => record("launcher-update-skipped", `SkerryClient build ${buildLabel(buildId)} is skipped`, 3),
  current: () => record("launcher-update-current", "Launcher is up to date", 3),
  starting: () => record("starting", "Checking required SkerryClient components…", 3),
  failed: () => record("failed", "Could not prepare required SkerryClient components", 0),
  loading: () => record("loading", "Loading launcher data", 97),
  player: () => record("player-prepare", "Preparing your player", 98),
  home: () => record("home-prepare", "Rendering your Home screen", 99),
};

export interface UpdateAnswer {
  available?: boolean;
  buildId?: string;
  [key: string]: unknown;
}

/** Which record the start-up shows after the update check, when it did not install anything. */
export function updateOutcome(answer: UpdateAnswer | null, ignoredBuild: string, automatic: boolean) {
  if (!answer) return { install: false, record: null };
  const skipped = typeof answer.buildId === "string" && answer.buildId !== "" && answer.buildId === ignoredBuild;
  if (answer.available && !skipped) {
    return automatic ? { install: true, record: BOOT.downloading(answer.buildId) } : { install: false, record: BOOT.available(answer.buildId) };
  }
  if (skipped) return { install: false, record: BOOT.skipped(answer.buildId) };
  if (!answer.available) return { install: false, record: BOOT.current() };
  return { install: false, record: null };
}
