import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LaunchRocketOverlay, overlayLine } from "./LaunchRocketOverlay";

const record = (stage: string, message: string) => ({ kind: "mods", stage, message, percentage: 1, startedAt: 1, sampleAt: 1 });

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(100_000);
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
});
afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = "";
});

describe("the launch overlay", () => {
  it.each([
    [null, "Launching Minecraft"],
    [record("checking", "Checking SkerryClient patches"), "Checking SkerryClient patches"],
    [record("downloading", "Updating skerryclient patch files"), "Updating SkerryClient"],
    [record("downloading", "Downloading Minecraft 1.21.4"), "Downloading Minecraft"],
  ])("with %j reads %s", (progress, line) => expect(overlayLine(progress)).toBe(line));

  it("shows for five seconds from the run's start, then goes", () => {
    const host = document.createElement("div");
    document.body.append(host);
    const root = createRoot(host);
    act(() => root.render(<LaunchRocketOverlay startedAt={100_000 - 1_000} progress={null} />));
    const overlay = document.querySelector<HTMLElement>(".launch-rocket-overlay");
    expect(overlay?.getAttribute("aria-hidden")).toBe("true");
    expect(overlay?.style.getPropertyValue("--launch-offset")).toBe("-1000ms");
    expect(document.querySelectorAll(".launch-spark")).toHaveLength(16);
    expect(document.querySelectorAll<HTMLElement>(".launch-spark")[9].style.getPropertyValue("--x")).toBe("-70px");
    expect(document.querySelector(".launch-rocket-caption")?.textContent).toBe("READY FOR TAKEOFF");
    act(() => vi.advanceTimersByTime(3_999));
    expect(document.querySelector(".launch-rocket-overlay")).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(document.querySelector(".launch-rocket-overlay")).toBeNull();
    act(() => root.render(<LaunchRocketOverlay startedAt={0} progress={null} />));
    expect(document.querySelector(".launch-rocket-overlay")).toBeNull();
    act(() => root.unmount());
  });
});
