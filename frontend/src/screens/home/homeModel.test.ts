import { describe, expect, it, vi } from "vitest";
import { loaderBadgeText } from "../profileBadges";
import { CONSOLE_LINE_CAP, checkPackReady, featureStateOf, foldLog, playLabel, runTime, shownMemory } from "./homeModel";

const record = (stage: string) => ({ kind: "download", stage, message: "", percentage: 10, startedAt: 1, sampleAt: 1 });

describe("the Play button", () => {
  it.each([
    [false, null, false, true, "Play Minecraft"],
    [false, null, false, false, "Download & play"],
    [true, null, false, true, "Launching…"],
    [true, "cancelling", false, true, "Cancelling…"],
    [true, "Paused", false, true, "Paused"],
    [true, "downloading", true, true, "Paused"],
    [true, "verifying", false, true, "Finalizing…"],
    [true, "finalizing", false, true, "Finalizing…"],
    [true, "checking", false, true, "Checking updates…"],
    [true, "installing", false, true, "Installing…"],
    [true, "Calculating download size", false, true, "Preparing…"],
    [true, "preparing", false, true, "Preparing…"],
    [true, "downloading", false, true, "Downloading…"],
  ])("launching %s, stage %s, paused %s, playable %s reads %s", (launching, stage, paused, playable, label) => {
    expect(playLabel(launching, stage === null ? null : record(stage), paused, playable)).toBe(label);
  });

  it.each([
    [null, 5_000, "00:00:00"],
    [1_000, 1_000 + 59_999, "00:00:59"],
    [0 + 1, 1 + 3_723_000, "01:02:03"],
  ])("run time from %s at %s is %s", (start, now, text) => expect(runTime(start, now)).toBe(text));

  it.each([
    [{ memoryAuto: true }, { recommendedMemoryMb: 6144 }, "6.0 GB"],
    [{ memoryAuto: true }, null, "3.0 GB"],
    [{ memory: 5120 }, { recommendedMemoryMb: 6144 }, "5.0 GB"],
    [{}, null, "3.0 GB"],
  ])("memory of %j with %j shows %s", (profile, hardware, text) => expect(shownMemory(profile, hardware)).toBe(text));
});

describe("readiness", () => {
  const run = async (profile: Record<string, unknown> | null, answers: Record<string, unknown>, installed = true) => {
    const invoke = vi.fn(async (name: string) => {
      const a = answers[name];
      if (a instanceof Error) throw a;
      return a ?? null;
    });
    return { ready: await checkPackReady(invoke, profile, installed), invoke };
  };

  it("a pinned Fabric loader that is not installed is not ready; 'latest' asks for no version", async () => {
    const pinned = await run({ id: "p", version: "1.21.4", modLoader: "fabric", loaderVersion: "0.16.9" }, { is_mod_loader_version_installed: false });
    expect(pinned.ready).toBe(false);
    expect(pinned.invoke).toHaveBeenCalledWith("is_mod_loader_version_installed", { minecraftVersion: "1.21.4", modLoader: "fabric", loaderVersion: "0.16.9" });
    const latest = await run({ id: "p", version: "1.21.4", modLoader: "fabric", loaderVersion: "latest" }, { is_mod_loader_version_installed: true });
    expect(latest.invoke).toHaveBeenCalledWith("is_mod_loader_version_installed", { minecraftVersion: "1.21.4", modLoader: "fabric", loaderVersion: null });
  });

  it.each([
    ["vanilla", { modLoader: "" }, {}, true],
    ["preset none", { modLoader: "fabric", modPreset: "none" }, { is_mod_loader_version_installed: true }, true],
    ["preset without mods", { modLoader: "fabric", modPreset: "performance" }, { is_mod_loader_version_installed: true, get_profile_custom_mods: [] }, false],
    ["preset with mods", { modLoader: "fabric", modPreset: "performance" }, { is_mod_loader_version_installed: true, get_profile_custom_mods: [{}] }, true],
    ["pack not installed", { modLoader: "fabric", quickStart: { id: "q" } }, { is_mod_loader_version_installed: true, validate_quick_start_pack: { installed: "yes" } }, false],
    ["pack installed", { modLoader: "fabric", quickStart: { id: "q" } }, { is_mod_loader_version_installed: true, validate_quick_start_pack: { installed: true } }, true],
    ["a failing check", { modLoader: "forge" }, { is_mod_loader_version_installed: new Error("Command not found") }, false],
  ])("%s", async (_label, profile, answers, ready) => {
    expect((await run({ id: "p", version: "1.20.1", ...profile }, answers)).ready).toBe(ready);
  });

  it("a version that is not installed is never ready and asks nothing", async () => {
    const r = await run({ id: "p", version: "1.21.4", modLoader: "vanilla" }, {}, false);
    expect(r.ready).toBe(false);
    expect(r.invoke).not.toHaveBeenCalled();
  });
});

describe("the console", () => {
  it("keeps the newest lines up to the cap and starts afresh on a truncated answer", () => {
    const many = Array.from({ length: CONSOLE_LINE_CAP }, (_, i) => `line ${i}`);
    const first = foldLog([], 0, { lines: many, position: 100 })!;
    const second = foldLog(first.lines, first.position, { lines: ["new 1", "new 2"], position: 120 })!;
    expect(second.lines).toHaveLength(CONSOLE_LINE_CAP);
    expect(second.lines[0]).toBe("line 2");
    expect(second.lines.at(-1)).toBe("new 2");
    expect(second.position).toBe(120);
    expect(foldLog(second.lines, 120, { lines: ["fresh"], truncated: true, position: 5 })).toEqual({ lines: ["fresh"], position: 5 });
    expect(foldLog(["a"], 7, { lines: ["b"] })).toEqual({ lines: ["a", "b"], position: 7 });
    expect(foldLog(["a"], 7, { position: 9 })).toBeNull();
  });
});

describe("profile facts", () => {
  it.each([
    [{ modLoader: "Fabric", loaderVersion: "latest" }, undefined, "Fabric"],
    [{ modLoader: "fabric", loaderVersion: "latest" }, "0.17.2", "Fabric 0.17.2"],
    [{ modLoader: "neoforge", loaderVersion: " 21.1.77 " }, null, "NeoForge 21.1.77"],
    [{ modLoader: "", loaderVersion: "1" }, "2", "Vanilla"],
  ])("loader badge of %j with %s is %s", (profile, installed, text) => expect(loaderBadgeText(profile, installed)).toBe(text));

  it("finds a profile's feature state in either answer shape", () => {
    expect(featureStateOf({ p1: { skerryUiInstalled: true } }, "p1")).toEqual({ skerryUiInstalled: true });
    expect(featureStateOf([{ profileId: "p1", optimizationPackInstalled: true }], "p1")).toMatchObject({ optimizationPackInstalled: true });
    expect(featureStateOf({ p2: {} }, "p1")).toBeNull();
    expect(featureStateOf(null, "p1")).toBeNull();
  });
});
