import { formatDuration, formatPanelBytes } from "../lib/format";
import type { ProgressRecord } from "../state/progressModel";

export const isPanelTerminal = (stage: string) => /complete|completed|done|success|failed|cancelled/i.test(stage);
export const isPanelComplete = (stage: string) => /complete|completed|done|success/i.test(stage);

export interface PanelState {
  /** The icon: a finished mark, a warning, or work under way. */
  mark: "complete" | "warning" | "working";
  /** The buttons: Pause or Resume with Cancel, Dismiss, or none. */
  actions: "transfer" | "dismiss" | "none";
}

/**
 * What the panel draws for a record. A paused transfer waits for the player, so a paused bar keeps
 * Resume and Cancel even when the last event called its work finished; only a failure or a cancel
 * takes them away.
 */
export function panelState(stage: string, paused: boolean): PanelState {
  const complete = isPanelComplete(stage);
  if (isPanelTerminal(stage) && !complete) return { mark: "warning", actions: "dismiss" };
  if (complete && !paused) return { mark: "complete", actions: "none" };
  return { mark: "working", actions: "transfer" };
}

export function progressDetails(record: ProgressRecord, now: number): string[] {
  const details: string[] = [];
  const hasBytes = record.downloaded !== undefined && record.total !== undefined;
  if (hasBytes) details.push(`${formatPanelBytes(record.downloaded)} / ${formatPanelBytes(record.total)}`);
  if (record.bytesPerSecond !== undefined && record.bytesPerSecond > 1024) details.push(`${formatPanelBytes(record.bytesPerSecond)}/s`);
  if (record.startedAt) details.push(`${formatDuration((now - record.startedAt) / 1000)} elapsed`);
  if (typeof record.etaSeconds === "number" && Number.isFinite(record.etaSeconds)) {
    details.push(`~${formatDuration(record.etaSeconds)} left`);
  } else if (hasBytes && (record.percentage ?? 0) < 100 && /download/i.test(record.stage)) {
    details.push("Calculating…");
  }
  return details;
}

export function progressSecondLine(record: ProgressRecord, now: number): string {
  const details = progressDetails(record, now);
  return details.length ? `${record.stage} · ${details.join(" · ")}` : record.stage;
}
