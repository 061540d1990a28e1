import { describe, expect, it } from "vitest";
import { formatBytes, formatDate, compactNumber, formatDuration } from "./format";
import { toErrorMessage } from "./errors";
import { progressSecondLine } from "../shell/progressPanelModel";
import { versionLine } from "../shell/AppShell";

describe("formatBytes", () => {
  it.each([
    [0, "0 B"], [-5, "0 B"], [Number.NaN, "0 B"], [512, "512 B"], [1536, "2 KB"],
    [1_572_864, "1.5 MB"], [3_221_225_472, "3.0 GB"], [2 ** 60, "1048576.0 TB"],
  ])("%s gives %s", (value, text) => expect(formatBytes(value)).toBe(text));
});

describe("dates, numbers and durations", () => {
  it("formats dates and reports what it cannot read", () => {
    expect(formatDate("")).toBe("Never");
    expect(formatDate("not a date")).toBe("Unknown");
    expect(formatDate("2026-12-08T12:00:00Z")).toBe("Dec 8, 2026");
  });
  it("writes compact numbers with one fraction digit", () => expect(compactNumber(35400)).toBe("35.4K"));
  it("writes hours only when there is one", () => {
    expect(formatDuration(65)).toBe("01:05");
    expect(formatDuration(3725)).toBe("01:02:05");
  });
});

describe("toErrorMessage", () => {
  const circular: Record<string, unknown> = {};
  circular.self = circular;
  it.each([
    [new Error("boom"), "boom"],
    ["Download failed", "Download failed"],
    [{ code: 7 }, '{"code":7}'],
    [circular, "Something went wrong"],
    [undefined, "Something went wrong"],
  ])("%#", (value, text) => expect(toErrorMessage(value)).toBe(text));
});

describe("progress panel line", () => {
  it("joins sizes, speed, elapsed time and the pending estimate", () => {
    const now = 1_000_000;
    const record = { kind: "download", stage: "downloading", message: "m", percentage: 50, downloaded: 5_242_880, total: 10_485_760,
      bytesPerSecond: 2048, startedAt: now - 65_000, sampleAt: now };
    expect(progressSecondLine(record, now)).toBe("downloading · 5.0 MB / 10.0 MB · 2 KB/s · 01:05 elapsed · Calculating…");
  });
});

describe("version line", () => {
  it.each([
    ["1.3.14", "local-preview", "Version 1.3.14"],
    ["1.3.14", "0123456789abcdef0123456789abcdef01234567", "Version 1.3.14 • Build 01234567"],
    ["", "abcdef0", ""],
  ])("%s %s", (version, build, line) => expect(versionLine(version, build)).toBe(line));
});
