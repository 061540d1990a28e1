import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { panelState } from "../shell/progressPanelModel";
import { PROGRESS_EVENTS, adjustPayload } from "./events";
import { buildRecord, estimateRate } from "./progressModel";
import { ProgressTracker, type ProgressView } from "./progressTracker";

const download = PROGRESS_EVENTS["download-progress"];

function setup(answers: Record<string, unknown> = {}) {
  const views: ProgressView[] = [];
  const invoke = vi.fn(async (name: string) => answers[name] ?? null);
  const tracker = new ProgressTracker((view) => views.push(view), invoke);
  return { tracker, views, invoke, shown: () => tracker.view.progress };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_000_000);
});
afterEach(() => vi.useRealTimers());

describe("progress tracking", () => {
  it("throttles small moves within 80 ms but lets a new stage through", () => {
    const { tracker } = setup();
    expect(tracker.publishProgress("download", { stage: "downloading", percentage: 40.2 }, download)).not.toBeNull();
    vi.advanceTimersByTime(30);
    expect(tracker.publishProgress("download", { stage: "downloading", percentage: 40.9 }, download)).toBeNull();
    expect(tracker.publishProgress("download", { stage: "verifying", percentage: 40.9 }, download)).not.toBeNull();
    vi.advanceTimersByTime(80);
    expect(tracker.publishProgress("download", { stage: "verifying", percentage: 41.2 }, download)?.percentage).toBe(41.2);
  });

  it("clears a finished record 450 ms later unless a newer event came in", async () => {
    const { tracker, shown } = setup();
    tracker.handleEvent(download, { stage: "Installed", percentage: 100 });
    await vi.advanceTimersByTimeAsync(449);
    expect(shown()?.stage).toBe("Installed");
    await vi.advanceTimersByTimeAsync(1);
    expect(shown()).toBeNull();

    tracker.handleEvent(download, { stage: "downloading", percentage: 100 });
    await vi.advanceTimersByTimeAsync(200);
    tracker.handleEvent(download, { stage: "downloading-assets", percentage: 10 });
    await vi.advanceTimersByTimeAsync(500);
    expect(shown()?.stage).toBe("downloading-assets");
  });

  it("smooths the speed and estimates time left only above 1 KB/s", () => {
    const start = buildRecord(null, "download", { stage: "d", message: "m", percentage: 0, downloaded: 0, total: 30_000 }, 0);
    expect(estimateRate({ ...start, bytesPerSecond: undefined }, 1000, 30_000, 1000)).toEqual({ bytesPerSecond: 1000, etaSeconds: undefined });
    expect(estimateRate({ downloaded: 0, sampleAt: 0, bytesPerSecond: undefined }, 2048, 22_528, 1000).etaSeconds).toBe(10);
    const blended = estimateRate({ downloaded: 0, sampleAt: 0, bytesPerSecond: 1000 }, 2000, 30_000, 1000);
    expect(blended.bytesPerSecond).toBeCloseTo(1000 * 0.72 + 2000 * 0.28);
  });

  it("keeps the start time of a continuing record and restarts it after a terminal one", () => {
    const { tracker, shown } = setup();
    tracker.publishProgress("download", { stage: "downloading", percentage: 1 }, download);
    vi.advanceTimersByTime(5000);
    tracker.publishProgress("download", { stage: "downloading", percentage: 50 }, download);
    expect(shown()?.startedAt).toBe(1_000_000);
    tracker.publishProgress("download", { stage: "failed", percentage: 50 }, download);
    vi.advanceTimersByTime(100);
    tracker.publishProgress("download", { stage: "downloading", percentage: 2 }, download);
    expect(shown()?.startedAt).toBe(1_005_100);
  });

  it.each([
    ["download", "downloading"],
    ["mods", "installing"],
  ])("pauses and resumes a %s record through the transfer control", async (kind, resumed) => {
    const { tracker, invoke, shown } = setup();
    tracker.publishProgress(kind, { stage: "working", percentage: 5 }, download);
    await tracker.pause();
    expect(invoke).toHaveBeenCalledWith("set_transfer_paused", { paused: true });
    expect(tracker.view).toMatchObject({ progressPaused: true, progress: { stage: "paused" } });
    await tracker.resume();
    expect(invoke).toHaveBeenCalledWith("set_transfer_paused", { paused: false });
    expect(shown()?.stage).toBe(resumed);
    expect(tracker.view.progressPaused).toBe(false);
  });

  it("leaves the record unchanged when pausing fails", async () => {
    const tracker = new ProgressTracker(() => undefined, async () => Promise.reject("Transfer control unavailable"));
    tracker.publishProgress("download", { stage: "downloading", percentage: 5 }, download);
    await expect(tracker.pause()).rejects.toBe("Transfer control unavailable");
    expect(tracker.view).toMatchObject({ progressPaused: false, progress: { stage: "downloading" } });
  });

  it("cancels outside a launch by clearing the record once the back-end answered", async () => {
    const { tracker, invoke, shown } = setup();
    tracker.publishProgress("download", { stage: "downloading", percentage: 5 }, download);
    const cancel = tracker.cancel();
    expect(shown()).toMatchObject({ stage: "cancelling", message: "Cancelling download…" });
    await cancel;
    expect(invoke).toHaveBeenCalledWith("cancel_transfer");
    expect(shown()).toBeNull();
  });

  it("a bar cleared while paused resumes the back-end's transfers, so none stay paused without a button", async () => {
    const { tracker, invoke } = setup();
    tracker.handleEvent(download, { stage: "downloading", percentage: 40 });
    await tracker.pause();
    tracker.clear();
    expect(invoke.mock.calls.filter((c) => c[0] === "set_transfer_paused").map((c) => (c as unknown[])[1])).toEqual([{ paused: true }, { paused: false }]);
    expect(tracker.view.progressPaused).toBe(false);
    tracker.clear();
    expect(invoke.mock.calls.filter((c) => c[0] === "set_transfer_paused")).toHaveLength(2);
    tracker.dispose();
  });

  it("polls the transfer counters every 650 ms while a download runs", async () => {
    const { tracker, invoke, shown } = setup({ get_transfer_status: { downloaded: 4096, total: 8192 } });
    tracker.publishProgress("download", { stage: "downloading", percentage: 5 }, download);
    await vi.advanceTimersByTimeAsync(0);
    expect(shown()).toMatchObject({ downloaded: 4096, total: 8192 });
    await vi.advanceTimersByTimeAsync(1300);
    expect(invoke.mock.calls.filter(([name]) => name === "get_transfer_status")).toHaveLength(3);
    tracker.clear();
    await vi.advanceTimersByTimeAsync(2000);
    expect(invoke.mock.calls.filter(([name]) => name === "get_transfer_status")).toHaveLength(3);
  });

  it.each([
    ["java", "java-setup-progress", { stage: "downloading", javaVersion: "21", percentage: 40 }],
    ["download", "download-progress", { stage: "downloading", percentage: 40 }],
  ])("a failed %s bar stops the transfer poll", async (_kind, event, payload) => {
    const { tracker, invoke } = setup({ get_transfer_status: { downloaded: 1, total: 2 } });
    tracker.handleEvent(PROGRESS_EVENTS[event], adjustPayload(event, payload));
    await vi.advanceTimersByTimeAsync(700);
    tracker.update({ stage: "failed", message: "HTTP status 503" });
    const polls = invoke.mock.calls.filter(([name]) => name === "get_transfer_status").length;
    await vi.advanceTimersByTimeAsync(3_000);
    expect(invoke.mock.calls.filter(([name]) => name === "get_transfer_status")).toHaveLength(polls);
    tracker.dispose();
  });

  it.each<[string, string, Array<Record<string, unknown>>, Record<string, unknown>]>([
    // [label, event, what it sends, what the transfer counters hold when polled]
    ["Java's closing event, with the counters since restarted by another transfer", "java-setup-progress",
      [{ stage: "downloading", javaVersion: "17", downloaded: 900_000, total: 1_800_000, percentage: 50 }, { stage: "complete", javaVersion: "17", percentage: 100 }],
      { downloaded: 1_500_000, total: 1_800_000 }],
    ["an event that calls its work done with a part-way count", "download-progress",
      [{ stage: "downloading", downloaded: 400, total: 1_000, percentage: 40 }, { stage: "done", downloaded: 950, total: 1_000, percentage: 95 }],
      { downloaded: 0, total: 0 }],
    ["a finished event after a part-way count, with no count of its own", "mod-install-progress",
      [{ stage: "installing", downloaded: 300, total: 1_000, percentage: 30 }, { stage: "complete", percentage: 100, message: "Performance pack ready" }],
      { downloaded: 0, total: 0 }],
  ])("%s reads finished: 100 %, its whole size or no count, no speed", async (_label, event, payloads, counters) => {
    const { tracker, views } = setup({ get_transfer_status: counters });
    for (const payload of payloads) {
      tracker.handleEvent(PROGRESS_EVENTS[event], adjustPayload(event, payload));
      await vi.advanceTimersByTimeAsync(100);
    }
    const finished = views.flatMap((v) => (v.progress && panelState(v.progress.stage, v.progressPaused).mark === "complete" ? [v.progress] : []));
    expect(finished.length).toBeGreaterThan(0);
    for (const shown of finished) {
      expect(shown.percentage).toBe(100);
      if (shown.downloaded !== undefined) expect(shown.downloaded).toBe(shown.total);
      expect(shown.bytesPerSecond).toBeUndefined();
    }
    tracker.dispose();
  });
});

describe("the page's pause is the player's last press", () => {
  // Each set_transfer_paused waits for the test: it reaches the back-end (applied) and its answer
  // reaches the page (answered) in the orders a case names, by the order the page sent them.
  function heldBackend() {
    const backend = { paused: false };
    const requests: Array<{ paused: boolean; apply: () => void; answer: () => void }> = [];
    const invoke = vi.fn(async (name: string, args?: Record<string, unknown>) => {
      if (name !== "set_transfer_paused") return null;
      let answer = () => undefined as void;
      const answered = new Promise<void>((ok) => {
        answer = ok;
      });
      let state = false;
      requests.push({ paused: args?.paused === true, apply: () => { backend.paused = args?.paused === true; state = backend.paused; }, answer });
      await answered;
      return { paused: state, cancelled: false };
    });
    return { backend, requests, invoke };
  }

  it.each<[string, Array<"Pause" | "Resume">, number[], number[]]>([
    // [label, presses, order the back-end applies them, order their answers come]
    ["Pause then Resume, answers in reverse", ["Pause", "Resume"], [0, 1], [1, 0]],
    ["Pause then Resume, the Pause applied last and answered last", ["Pause", "Resume"], [1, 0], [1, 0]],
    ["Pause, Resume, Pause, the Resume applied last", ["Pause", "Resume", "Pause"], [0, 2, 1], [2, 0, 1]],
    ["Pause, Resume, Pause, all answered in reverse", ["Pause", "Resume", "Pause"], [0, 1, 2], [2, 1, 0]],
  ])("%s: the page follows the presses, and the back-end ends where the last press left it", async (_label, presses, applied, answered) => {
    const { backend, requests, invoke } = heldBackend();
    const tracker = new ProgressTracker(() => undefined, invoke);
    tracker.handleEvent(download, { stage: "downloading", percentage: 40 });
    const pressing: Array<Promise<void>> = [];
    for (const button of presses) {
      pressing.push(button === "Pause" ? tracker.pause() : tracker.resume());
      expect(tracker.view.progressPaused).toBe(button === "Pause");
    }
    await vi.advanceTimersByTimeAsync(0);
    for (const i of applied) requests[i].apply();
    for (const i of answered) {
      requests[i].answer();
      await vi.advanceTimersByTimeAsync(0);
      expect(tracker.view.progressPaused).toBe(presses.at(-1) === "Pause");
    }
    // What the page sent after the answers (to put the back-end right) goes through in order.
    for (let i = presses.length; i < requests.length; i += 1) {
      requests[i].apply();
      requests[i].answer();
      await vi.advanceTimersByTimeAsync(0);
    }
    await Promise.all(pressing);
    expect(tracker.view.progressPaused).toBe(presses.at(-1) === "Pause");
    expect(tracker.view.progress?.stage).toBe(presses.at(-1) === "Pause" ? "paused" : "downloading");
    expect(backend.paused).toBe(presses.at(-1) === "Pause");
    tracker.dispose();
  });
});
