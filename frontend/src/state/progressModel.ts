export type ProgressKind = "bootstrap" | "download" | "mods" | "content" | "java";

export interface ProgressRecord {
  kind: ProgressKind | string;
  stage: string;
  message: string;
  percentage: number;
  downloaded?: number;
  total?: number;
  bytesPerSecond?: number;
  etaSeconds?: number;
  startedAt: number;
  sampleAt: number;
}

export interface ProgressSample {
  at: number;
  kind: string;
  stage: string;
  percentage: number;
}

export const INITIAL_SAMPLE: ProgressSample = { at: 0, kind: "", stage: "", percentage: -1 };

const TERMINAL = /complete|completed|done|installed|success|failed|cancel/i;
const FINISHED = ["complete", "completed", "done", "installed", "success"];

export function isTerminalStage(stage: string): boolean {
  return TERMINAL.test(stage);
}

export function isFinishedStage(stage: string): boolean {
  const lower = stage.toLowerCase();
  return FINISHED.some((word) => lower.includes(word));
}

type Payload = Record<string, unknown>;

function asPayload(value: unknown): Payload {
  return value && typeof value === "object" && !Array.isArray(value) ? (value as Payload) : {};
}

export function payloadNumber(value: unknown): number | undefined {
  return typeof value === "number" && Number.isFinite(value) ? value : undefined;
}

export interface ProgressInput {
  stage: string;
  message: string;
  percentage: number;
  downloaded?: number;
  total?: number;
}

export function readProgressPayload(payload: unknown, defaults: { stage: string; message: string }): ProgressInput {
  const p = asPayload(payload);
  const downloaded = payloadNumber(p.downloaded);
  const total = payloadNumber(p.total);
  const percentage = Number(p.percentage ?? 0);
  return {
    stage: typeof p.stage === "string" && p.stage ? p.stage : defaults.stage,
    message: typeof p.message === "string" && p.message ? p.message : defaults.message,
    percentage: Number.isFinite(percentage) ? percentage : 0,
    downloaded: downloaded !== undefined && downloaded >= 0 ? downloaded : undefined,
    total: total !== undefined && total > 0 ? total : undefined,
  };
}

export function shouldPublish(last: ProgressSample, kind: string, input: ProgressInput, now: number): boolean {
  return (
    isTerminalStage(input.stage) ||
    input.percentage >= 100 ||
    kind !== last.kind ||
    input.stage !== last.stage ||
    now - last.at >= 80 ||
    Math.abs(input.percentage - last.percentage) >= 1
  );
}

/** Smoothed speed and time left of a new byte sample measured against the shown record. */
export function estimateRate(
  shown: Pick<ProgressRecord, "downloaded" | "sampleAt" | "bytesPerSecond"> | null,
  downloaded: number | undefined,
  total: number | undefined,
  now: number,
): { bytesPerSecond?: number; etaSeconds?: number } {
  let speed = shown?.bytesPerSecond;
  if (
    shown &&
    downloaded !== undefined &&
    shown.downloaded !== undefined &&
    shown.sampleAt !== undefined &&
    downloaded >= shown.downloaded &&
    now > shown.sampleAt
  ) {
    const instant = (downloaded - shown.downloaded) / ((now - shown.sampleAt) / 1000);
    if (Number.isFinite(instant) && instant >= 0) {
      speed = speed !== undefined && speed > 0 ? speed * 0.72 + instant * 0.28 : instant;
    }
  }
  const etaSeconds =
    total !== undefined && downloaded !== undefined && speed !== undefined && speed > 1024
      ? Math.max(0, (total - downloaded) / speed)
      : undefined;
  return { bytesPerSecond: speed, etaSeconds };
}

export function buildRecord(shown: ProgressRecord | null, kind: string, input: ProgressInput, now: number): ProgressRecord {
  const continues = !!shown && shown.kind === kind && !isTerminalStage(shown.stage);
  const base = continues ? shown : null;
  const rate = estimateRate(base, input.downloaded, input.total, now);
  return {
    kind,
    stage: input.stage,
    message: input.message,
    percentage: input.percentage,
    downloaded: input.downloaded,
    total: input.total,
    bytesPerSecond: rate.bytesPerSecond,
    startedAt: base ? base.startedAt || now : now,
    etaSeconds: rate.etaSeconds,
    sampleAt: now,
  };
}

/**
 * A finished record reads finished: all of it done, its whole size or no byte count, no speed. A
 * closing event carries no bytes, and a part-way count kept from before it (or polled from a
 * counter another transfer restarted) would stand beside the finished mark.
 */
export function settleFinished(record: ProgressRecord): ProgressRecord {
  if (!isFinishedStage(record.stage)) return record;
  const settled: ProgressRecord = { ...record, percentage: 100 };
  if (settled.total !== undefined) settled.downloaded = settled.total;
  else delete settled.downloaded;
  delete settled.bytesPerSecond;
  delete settled.etaSeconds;
  return settled;
}

/** Whether the transfer counters are worth polling for this record. */
export function wantsTransferPoll(record: ProgressRecord | null): boolean {
  // A failed or cancelled bar waits only for Dismiss; nothing of it moves any more.
  if (!record || (isTerminalStage(record.stage) && !isFinishedStage(record.stage))) return false;
  const stage = record.stage.toLowerCase();
  if (record.kind === "java") return true;
  if (record.kind === "bootstrap") return !stage.includes("complete") && !stage.includes("failed");
  if (record.kind === "download") return ["download", "prepar", "repair"].some((w) => stage.includes(w));
  return false;
}

export function shouldScheduleClear(payload: unknown): boolean {
  const p = asPayload(payload);
  const percentage = Number(p.percentage ?? 0);
  return percentage >= 100 || (typeof p.stage === "string" && isFinishedStage(p.stage));
}
