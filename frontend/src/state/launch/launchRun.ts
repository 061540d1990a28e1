export type LaunchStage = "idle" | "java" | "minecraft" | "repair" | "loader" | "mods" | "companion" | "launch";

/** Where each step's own 0–100 lands on the run's one overall bar. */
export const STAGE_BANDS: Readonly<Record<LaunchStage, readonly [number, number]>> = {
  idle: [0, 100],
  java: [2, 16],
  minecraft: [16, 72],
  repair: [72, 82],
  loader: [82, 88],
  mods: [88, 95],
  companion: [95, 97],
  launch: [97, 100],
};

/** The Java major version a game version needs. */
export function requiredJavaMajor(version: string): number {
  const text = String(version ?? "");
  const weekly = /^(\d{2})w\d{2}/i.exec(text);
  if (weekly) return Number(weekly[1]) >= 26 ? 25 : 21;
  const [major, minor, patch] = text.split("-")[0].split(".").map((part) => (/^\d+$/.test(part) ? Number(part) : 0));
  const m = major ?? 0;
  const n = minor ?? 0;
  const p = patch ?? 0;
  if (m >= 26) return 25;
  if (m !== 1 || n >= 21 || (n === 20 && p >= 5)) return 21;
  if (n >= 17) return 17;
  return 8;
}

/**
 * The fields of one launch run, kept outside the rendered state so that event handlers and the
 * transfer poll see what the run set at once.
 */
export class LaunchRun {
  running = false;
  cancelRequested = false;
  suppressProgress = false;
  currentStage: LaunchStage = "idle";
  shownPercent = 0;
  plannedTotalBytes = 0;
  countedBytes = 0;
  stepBaseBytes = 0;
  stepPolledBytes = 0;
  /** The highest byte count the run's bar showed against the plan total. */
  shownBytes = 0;
  // The transfer counters as last read, kept across runs. Each transfer command restarts them when
  // it begins, so until a step's own transfer has begun they still hold an earlier one's bytes.
  private lastCounters = "";
  private staleCounters = "";
  /** Install steps begun in this run; a counters read is asked within one of them. */
  steps = 0;
  /** The install step whose command is running now; null between steps. */
  openStep: LaunchStage | null = null;
  /** Whether one of the run's transfer commands is running now. */
  transferOpen = false;
  private cancelWaiters: Array<() => void> = [];

  reset() {
    this.running = false;
    this.cancelRequested = false;
    this.suppressProgress = false;
    this.currentStage = "idle";
    this.shownPercent = 0;
    this.plannedTotalBytes = 0;
    this.countedBytes = 0;
    this.stepBaseBytes = 0;
    this.stepPolledBytes = 0;
    this.shownBytes = 0;
    this.steps = 0;
    this.openStep = null;
    this.transferOpen = false;
    this.cancelWaiters = [];
    this.staleCounters = this.lastCounters;
  }

  /** The player's Cancel: the run stops waiting on what it waits for. */
  requestCancel() {
    this.cancelRequested = true;
    const waiters = this.cancelWaiters;
    this.cancelWaiters = [];
    for (const wake of waiters) wake();
  }

  /** Settles once this run is cancelled. */
  cancelled(): Promise<void> {
    if (this.cancelRequested) return Promise.resolve();
    return new Promise((wake) => this.cancelWaiters.push(wake));
  }

  /**
   * Whether a "download-progress" event belongs to the step now running. The game download and the
   * repair both send them, the repair with a stage of its own; once a step's command has answered,
   * its late events are another step's no longer.
   */
  ownsDownloadEvent(stage: unknown): boolean {
    if (this.openStep === "minecraft") return stage !== "repairing";
    if (this.openStep === "repair") return stage === "repairing";
    return false;
  }

  /** Before each install step. */
  beginStep() {
    this.stepBaseBytes = this.countedBytes;
    this.stepPolledBytes = 0;
    this.steps += 1;
    this.staleCounters = this.lastCounters;
  }

  /**
   * Notes a read of the transfer counters asked during step `askedIn`; false while they are still an
   * earlier transfer's (asked before the current step began, or before its own transfer began),
   * whose bytes would otherwise be counted again.
   */
  ownCounters(downloaded: number, total: number, askedIn = this.steps): boolean {
    const key = `${downloaded}/${total}`;
    this.lastCounters = key;
    if (askedIn === 0 || askedIn !== this.steps) {
      this.staleCounters = key;
      return false;
    }
    if (this.staleCounters && key === this.staleCounters) return false;
    this.staleCounters = "";
    return true;
  }

  /** A step's own percentage on the overall bar, which never moves backwards within a run. */
  stagePercent(percent: number, stage: LaunchStage = this.currentStage): number {
    const p = Number.isFinite(percent) ? Math.min(100, Math.max(0, percent)) : 0;
    const [lo, hi] = STAGE_BANDS[stage] ?? STAGE_BANDS.idle;
    const value = lo + ((hi - lo) * p) / 100;
    if (value > this.shownPercent) this.shownPercent = Math.min(100, value);
    return Math.round(this.shownPercent);
  }

  /**
   * What the run's one bar may show. Its sources (the steps, their events, the transfer poll) arrive
   * in no fixed order, and a late or count-less one would pull the bar back; it stays below 100
   * until the game runs.
   */
  barPercent(percent: number): number {
    const p = Number.isFinite(percent) ? Math.min(99, Math.max(0, percent)) : 0;
    if (p > this.shownPercent) this.shownPercent = p;
    return Math.min(99, this.shownPercent);
  }

  /** The plan's bytes shown so far, held like the percentage. */
  barBytes(downloaded: number): number {
    if (downloaded > this.shownBytes) this.shownBytes = Math.min(this.plannedTotalBytes, downloaded);
    return this.shownBytes;
  }

  /** Bytes of the whole plan as an overall percentage, held below 100 until the game starts. */
  planPercent(counted: number): number {
    return Math.min(99, (counted / this.plannedTotalBytes) * 100);
  }
}
