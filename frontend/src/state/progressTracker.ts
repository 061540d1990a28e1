import {
  INITIAL_SAMPLE,
  buildRecord,
  estimateRate,
  isFinishedStage,
  isTerminalStage,
  payloadNumber,
  readProgressPayload,
  shouldPublish,
  settleFinished,
  shouldScheduleClear,
  wantsTransferPoll,
  type ProgressRecord,
  type ProgressSample,
} from "./progressModel";
import type { LaunchRun } from "./launch/launchRun";
import { PauseLine } from "./pauseLine";

type Invoke = (name: string, args?: Record<string, unknown>) => Promise<unknown>;

export interface ProgressView {
  progress: ProgressRecord | null;
  progressPaused: boolean;
}

export interface EventRoute {
  kind: string;
  stage: string;
  message: string;
  /** Install events advance the generation and may clear themselves once finished. */
  install: boolean;
  /** Which launch mapping turns the event into the run's overall bar. */
  launchMapping?: "download" | "mods" | "java";
  /** Sent only by a start-up step, and heard only while one runs. */
  startupStep?: boolean;
}

type Payload = Record<string, unknown>;

const resumedStage = (kind: string) => (kind === "download" ? "downloading" : "installing");

/** Whether a bar offers Resume while paused: any but a failed or cancelled one. */
const offersResume = (record: ProgressRecord | null) => !!record && !(isTerminalStage(record.stage) && !isFinishedStage(record.stage));

/**
 * The one progress record of the launcher, outside React so that events, polls and delayed clears
 * all see the latest value at once.
 */
export class ProgressTracker {
  private record: ProgressRecord | null = null;
  // The player's last press, in force at once; the back-end's pause follows it.
  private readonly pauseLine: PauseLine;
  private generation = 0;
  private lastSample: ProgressSample = { ...INITIAL_SAMPLE };
  private clearTimers = new Set<ReturnType<typeof setTimeout>>();
  private pollTimer: ReturnType<typeof setInterval> | undefined;
  private pollKey = "";
  private pollToken = 0;
  private startupSteps = 0;

  constructor(
    private readonly onChange: (view: ProgressView) => void,
    private readonly invoke: Invoke,
    private readonly run: LaunchRun | null = null,
    private readonly android = false,
  ) {
    this.pauseLine = new PauseLine(invoke, () => this.emit());
  }

  private get paused(): boolean {
    return this.pauseLine.paused;
  }

  get view(): ProgressView {
    return { progress: this.record, progressPaused: this.paused };
  }

  get current(): ProgressRecord | null {
    return this.record;
  }

  get isPaused(): boolean {
    return this.paused;
  }

  /** Settles once the page's pause is over: resumed, cancelled or released. */
  unpaused(): Promise<void> {
    return this.pauseLine.unpaused();
  }

  /** Changes the shown record, if one is still shown. */
  update(patch: Partial<ProgressRecord>) {
    if (!this.record) return;
    const next = { ...this.record, ...patch };
    for (const key of Object.keys(patch) as Array<keyof ProgressRecord>) if (patch[key] === undefined) delete next[key];
    this.set(next);
  }

  private emit() {
    this.updatePoll();
    this.onChange(this.view);
  }

  private set(record: ProgressRecord | null) {
    this.record = this.place(record);
    // A pause lives on the bar that offers its Resume: a bar that goes, fails or is cancelled
    // takes it along.
    if (this.paused && !offersResume(this.record)) this.pauseLine.release();
    this.emit();
  }

  private place(record: ProgressRecord | null): ProgressRecord | null {
    if (!record) return null;
    return this.drawsRunBar() ? this.onRunBar(record) : settleFinished(record);
  }

  private drawsRunBar(): boolean {
    return !!this.run?.running && !this.run.suppressProgress;
  }

  /** During a run every record is the run's one overall bar, which never moves backwards. */
  private onRunBar(record: ProgressRecord): ProgressRecord {
    const run = this.run!;
    const held = { ...record, percentage: run.barPercent(record.percentage) };
    if (run.plannedTotalBytes > 0 && record.downloaded !== undefined) held.downloaded = run.barBytes(record.downloaded);
    // The run's bar is finished only once the game runs: a step's closing event leaves it at work
    // on its part-way figure, and a finished mark there would have no buttons beside it.
    if (isFinishedStage(held.stage)) held.stage = this.workingStage(record.kind);
    // A paused run waits for the player, so whatever an event drew the bar reads paused and keeps
    // its Resume and Cancel.
    if (this.paused && !isTerminalStage(held.stage)) held.stage = "paused";
    return held;
  }

  private workingStage(kind: string): string {
    const shown = this.record;
    if (shown && shown.kind === kind && !isTerminalStage(shown.stage) && shown.stage !== "paused") return shown.stage;
    return kind === "download" ? "downloading" : "installing";
  }

  // Events travel apart from command answers, so a step's last events can come after the run moved
  // on; they would put a finished step's record over the current one, or a bar back after the run
  // cleared its own to start the game.
  private leftBehind(route: EventRoute, payload: unknown): boolean {
    const run = this.run!;
    const stage = run.currentStage;
    if (stage === "launch") return true;
    if (route.launchMapping === "java") return stage !== "idle" && run.openStep !== "java";
    if (route.launchMapping === "download") return !run.ownsDownloadEvent((payload as Payload | null)?.stage);
    return false;
  }

  advanceGeneration(): number {
    this.generation += 1;
    return this.generation;
  }

  /** A fixed record of the front-end itself (the start-up steps), shown as is. */
  show(record: Omit<ProgressRecord, "sampleAt" | "startedAt">) {
    const now = Date.now();
    this.set({ ...record, startedAt: now, sampleAt: now });
  }

  publishProgress(kind: string, payload: unknown, defaults: { stage: string; message: string }): ProgressRecord | null {
    const now = Date.now();
    const input = readProgressPayload(payload, defaults);
    if (!shouldPublish(this.lastSample, kind, input, now)) return null;
    this.lastSample = { at: now, kind, stage: input.stage, percentage: input.percentage };
    const record = buildRecord(this.record, kind, input, now);
    this.set(record);
    return record;
  }

  /**
   * Runs a start-up step. Its events travel apart from its answer and may come after it; one that
   * did would draw the step again over the start-up's failure or next step, with a transfer poll
   * that nothing ends.
   */
  async startupStep<T>(work: () => Promise<T>): Promise<T> {
    this.startupSteps += 1;
    try {
      return await work();
    } finally {
      this.startupSteps -= 1;
    }
  }

  handleEvent(route: EventRoute, payload: unknown) {
    if (route.startupStep && this.startupSteps === 0) return;
    const inRun = !!this.run?.running && !!route.launchMapping;
    if (inRun && (this.run!.suppressProgress || this.leftBehind(route, payload))) return;
    // While a run shows its bar, that bar is the one record: another install would take its place
    // and, finished, clear it mid-run.
    if (route.install && !inRun && this.drawsRunBar()) return;
    const generation = route.install ? this.advanceGeneration() : this.generation;
    this.publishProgress(route.kind, inRun ? this.mapIntoRun(route, payload) : payload, route);
    // During a run the run itself clears the bar; content installs clear themselves either way.
    if (route.install && !inRun) this.scheduleClear(generation, payload);
  }

  /** An install event of a launch run, moved onto the run's one overall bar. */
  private mapIntoRun(route: EventRoute, payload: unknown): Payload {
    const run = this.run!;
    const p: Payload = payload && typeof payload === "object" && !Array.isArray(payload) ? { ...(payload as Payload) } : {};
    const total = run.plannedTotalBytes;
    const raw = Number(p.percentage ?? 0);
    const own = Number.isFinite(raw) ? raw : 0;
    const downloaded = payloadNumber(p.downloaded);
    const withPlan = (counted: number) => {
      p.downloaded = counted;
      p.total = total;
      p.percentage = run.planPercent(counted);
    };
    if (route.launchMapping === "download") {
      const bytes = downloaded !== undefined ? Math.max(0, downloaded) : run.stepPolledBytes;
      if (total > 0) withPlan(Math.min(total, run.stepBaseBytes + bytes));
      else p.percentage = run.stagePercent(own);
    } else if (route.launchMapping === "mods") {
      if (total > 0) withPlan(Math.min(total, run.stepBaseBytes + run.stepPolledBytes));
      else p.percentage = this.android ? run.stagePercent(own, "idle") : run.stagePercent(own, "mods");
    } else {
      if (total > 0 && downloaded !== undefined) withPlan(Math.min(total, run.stepBaseBytes + Math.max(0, downloaded)));
      else if (total > 0) withPlan(run.stepBaseBytes);
      else p.percentage = run.stagePercent(own);
    }
    return p;
  }

  scheduleClear(generation: number, payload: unknown) {
    if (!shouldScheduleClear(payload)) return;
    const timer = setTimeout(() => {
      this.clearTimers.delete(timer);
      if (this.generation !== generation) return;
      this.releasePause();
      this.set(null);
    }, 450);
    this.clearTimers.add(timer);
  }

  clear() {
    this.advanceGeneration();
    this.set(null);
  }

  /**
   * Ends the page's pause without a press (a run begins or ends, or waits to go on) and lets the
   * back-end's transfers go on: a pause no bar offers to resume must hold nothing.
   */
  releasePause() {
    const shown = this.record;
    this.pauseLine.release();
    if (shown && shown === this.record && shown.stage === "paused") this.set({ ...shown, stage: resumedStage(shown.kind) });
  }

  /** The player's Pause: the bar reads paused at once, whenever the back-end answers. */
  async pause() {
    if (!this.record) return;
    const pressed = this.pauseLine.press(true);
    this.set({ ...this.record, stage: "paused" });
    try {
      await pressed;
    } catch (error) {
      if (this.record && !this.paused && this.record.stage === "paused") this.set({ ...this.record, stage: resumedStage(this.record.kind) });
      throw error;
    }
  }

  async resume() {
    if (!this.record) return;
    const pressed = this.pauseLine.press(false);
    this.set({ ...this.record, stage: resumedStage(this.record.kind) });
    try {
      await pressed;
    } catch (error) {
      if (this.record && this.paused) this.set({ ...this.record, stage: "paused" });
      throw error;
    }
  }

  async cancel() {
    if (!this.record) return;
    const inRun = !!this.run?.running;
    if (inRun) this.run!.requestCancel();
    // A Pause still on its way is void: the page's pause ends now and the back-end's after it.
    this.pauseLine.release();
    this.set({ ...this.record, stage: "cancelling", message: "Cancelling download…" });
    await this.invoke("cancel_transfer");
    // A run clears its own bar when it ends.
    if (!inRun) this.clear();
  }

  // While a run is paused or cancelled its wish is watched too, whatever the record shows.
  private updatePoll() {
    const run = this.run;
    const watch = !!run?.running && (this.paused || run.cancelRequested);
    const key = wantsTransferPoll(this.record) && this.record ? `${this.record.kind}\u0000${this.record.stage}` : watch ? "run" : "";
    if (key === this.pollKey) return;
    this.stopPoll();
    this.pollKey = key;
    if (!key) return;
    const token = ++this.pollToken;
    void this.pollOnce(token);
    this.pollTimer = setInterval(() => void this.pollOnce(token), 650);
  }

  private stopPoll() {
    if (this.pollTimer !== undefined) clearInterval(this.pollTimer);
    this.pollTimer = undefined;
    this.pollToken += 1;
  }

  private async pollOnce(token: number) {
    const askedIn = this.run?.steps ?? 0;
    const pauseAnswers = this.pauseLine.answered;
    let status: Record<string, unknown>;
    try {
      status = ((await this.invoke("get_transfer_status")) ?? {}) as Record<string, unknown>;
    } catch {
      return;
    }
    if (token !== this.pollToken) return;
    this.keepRunWishes(status, pauseAnswers);
    if (!this.record) return;
    let downloaded = payloadNumber(status.downloaded ?? 0);
    let total = payloadNumber(status.total ?? 0);
    if (downloaded === undefined || total === undefined) return;
    const run = this.run;
    const own = run ? run.ownCounters(downloaded, total, askedIn) : true;
    // An earlier transfer's counters are not this run's bytes, with a plan total or without; and
    // a finished record keeps its own figures, as the counters may since be another transfer's.
    if (total <= 0 || (run?.running && !own) || isFinishedStage(this.record.stage)) return;
    let percentage = this.record.percentage;
    if (run?.running) {
      run.stepPolledBytes = Math.max(run.stepPolledBytes, downloaded);
      if (run.plannedTotalBytes > 0) {
        total = run.plannedTotalBytes;
        downloaded = Math.min(total, run.stepBaseBytes + downloaded);
        percentage = run.planPercent(downloaded);
      }
    }
    const now = Date.now();
    const rate = estimateRate(this.record, downloaded, total, now);
    const next = { ...this.record, percentage, downloaded, total, ...rate, startedAt: this.record.startedAt || now, sampleAt: now };
    this.record = this.place(next);
    this.onChange(this.view);
  }

  // Opening a transfer clears the back-end's pause, and a cancel sent before the step's transfer
  // opened found nothing to stop: while one of the run's transfers runs, its pause and cancel are
  // put back whenever the back-end has lost them. During a run a pause the back-end holds that the
  // page does not (one that came after its Resume or Cancel) is ended.
  private keepRunWishes(status: Record<string, unknown>, pauseAnswers: number) {
    const run = this.run;
    if (!run?.running) return;
    if (run.cancelRequested) {
      if (run.transferOpen && status.cancelled !== true) this.invoke("cancel_transfer").catch(() => undefined);
      return;
    }
    this.pauseLine.observe(status.paused === true, pauseAnswers, run.transferOpen);
  }

  dispose() {
    this.stopPoll();
    this.pollKey = "";
    for (const timer of this.clearTimers) clearTimeout(timer);
    this.clearTimers.clear();
  }
}
