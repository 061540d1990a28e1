import { describe, expect, it } from "vitest";
import type { ProgressRecord } from "../state/progressModel";
import { bootingSplash } from "./splashModel";

const failed: ProgressRecord = { kind: "bootstrap", stage: "failed", message: "Could not prepare required SkerryClient components", percentage: 0, startedAt: 1, sampleAt: 1 };

describe("start-up splash", () => {
  it.each([
    ["a message", "disk full"],
    ["an empty message", ""],
  ])("a failed start-up with %s offers the retry", (_, bootError) => {
    const view = bootingSplash(failed, bootError);
    expect(view).toMatchObject({ title: "Setup Needs Attention", status: bootError, percentage: 0, retry: true, error: true });
    expect(view.hint).toBe("Check your connection, then retry. Your launcher data is safe.");
  });

  it("adds the sizes of a running download to the status line", () => {
    const record = { ...failed, stage: "runtime", message: "Preparing Java", percentage: 40.4, downloaded: 1_572_864, total: 3_145_728 };
    expect(bootingSplash(record, null)).toMatchObject({ title: "Starting SkerryClient", status: "Preparing Java · 1.5 MB / 3.0 MB", percentage: 40, retry: false });
  });
});
