import {
  INITIAL_SAMPLE,
  buildRecord,
  estimateRate,
  payloadNumber,
  readProgressPayload,
  shouldPublish,
  shouldScheduleClear,
  wantsTransferPoll,
  type ProgressRecord,
  type ProgressSample,
} from "./progressModel";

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
}

/**
 * The one progress record of the launcher, outside React so that events, polls and delayed clears
 * all see the latest value at once.
 */
export class ProgressTracker {
  private record: ProgressRecord | null = null;
  private paused = false;
  private generation = 0;
  private lastSample: ProgressSample = { ...INITIAL_SAMPLE };
  private clearTimers = new Set<ReturnType<typeof setTimeout>>();
  private pollTimer: ReturnType<typeof setInterval> | undefined;
  private pollKey = "";
  private pollToken = 0;

  constructor(
    private readonly onChange: (view: ProgressView) => void,
    private readonly invoke: Invoke,
  ) {}

  get view(): ProgressView {
    return { progress: this.record, progressPaused: this.paused };
  }

  private emit() {
    this.updatePoll();
    this.onChange(this.view);
  }

  private set(record: ProgressRecord | null) {
    this.record = record;
    this.emit();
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

  handleEvent(route: EventRoute, payload: unknown) {
    const generation = route.install ? this.advanceGeneration() : this.generation;
    this.publishProgress(route.kind, payload, route);
    if (route.install) this.scheduleClear(generation, payload);
  }

  scheduleClear(generation: number, payload: unknown) {
    if (!shouldScheduleClear(payload)) return;
    const timer = setTimeout(() => {
      this.clearTimers.delete(timer);
      if (this.generation !== generation) return;
      this.paused = false;
      this.set(null);
    }, 450);
    this.clearTimers.add(timer);
  }

  clear() {
    this.advanceGeneration();
    this.paused = false;
    this.set(null);
  }

  async pause() {
    if (!this.record) return;
    await this.invoke("set_transfer_paused", { paused: true });
    this.paused = true;
    if (this.record) this.set({ ...this.record, stage: "paused" });
  }

  async resume() {
    if (!this.record) return;
    await this.invoke("set_transfer_paused", { paused: false });
    this.paused = false;
    if (this.record) this.set({ ...this.record, stage: this.record.kind === "download" ? "downloading" : "installing" });
  }

  async cancel() {
    if (!this.record) return;
    this.paused = false;
    this.set({ ...this.record, stage: "cancelling", message: "Cancelling download…" });
    await this.invoke("cancel_transfer");
    this.clear();
  }

  private updatePoll() {
    const key = wantsTransferPoll(this.record) && this.record ? `${this.record.kind}\u0000${this.record.stage}` : "";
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
    let status: Record<string, unknown>;
    try {
      status = ((await this.invoke("get_transfer_status")) ?? {}) as Record<string, unknown>;
    } catch {
      return;
    }
    if (token !== this.pollToken || !this.record) return;
    const downloaded = payloadNumber(status.downloaded ?? 0);
    const total = payloadNumber(status.total ?? 0);
    if (downloaded === undefined || total === undefined || total <= 0) return;
    const now = Date.now();
    const rate = estimateRate(this.record, downloaded, total, now);
    this.record = {
      ...this.record,
      downloaded,
      total,
      ...rate,
      startedAt: this.record.startedAt || now,
      sampleAt: now,
    };
    this.onChange(this.view);
  }

  dispose() {
    this.stopPoll();
    this.pollKey = "";
    for (const timer of this.clearTimers) clearTimeout(timer);
    this.clearTimers.clear();
  }
}
