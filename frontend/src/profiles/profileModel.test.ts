import { describe, expect, it } from "vitest";
import { createProgressView, defaultProfileName, highMemoryWarning, installedMemory, offeredVersions, profileMemory, recommendedMemory, setupStageLabel, sliderMaximum, verifyOutcome } from "./profileModel";
import { loaderVersionOptions } from "./LoaderVersionPicker";

describe("memory", () => {
  it.each([
    [16, 12800, true],
    [16, 12288, false],
    [8, 4608, true],
    [8, 4096, false],
    [0, 64000, false],
  ])("with %i GB installed, %i MB warns: %s", (gb, mb, warns) => {
    expect(highMemoryWarning(mb, installedMemory({ ramGb: gb }))).toBe(warns);
  });

  it("recommends the hardware's figure, then the default, then 3 GB", () => {
    expect(recommendedMemory({ recommendedMemoryMb: 6144 }, { defaultMemory: 4096 })).toBe(6144);
    expect(recommendedMemory(null, { defaultMemory: 4096 })).toBe(4096);
    expect(recommendedMemory(undefined, {})).toBe(3072);
  });

  it("caps the slider at the larger of 4 GB and the maximum setting, 8 GB when unset", () => {
    expect([sliderMaximum({ maxMemory: 0 }), sliderMaximum({ maxMemory: 2048 }), sliderMaximum({ maxMemory: 16384 }), sliderMaximum({})]).toEqual([8192, 4096, 16384, 8192]);
  });

  it("an automatic profile runs with the recommended memory", () => {
    expect(profileMemory({ memory: 2048, memoryAuto: true }, 6144)).toBe(6144);
    expect(profileMemory({ memory: 2048 }, 6144)).toBe(6144);
    expect(profileMemory({ memory: 2048, memoryAuto: false }, 6144)).toBe(2048);
  });
});

describe("versions and names", () => {
  it("offers releases in manifest order, snapshots only when asked, and the supported list when the manifest gives none", () => {
    const manifest = [{ id: "26w14a", type: "snapshot" }, { id: "1.21.11", type: "release" }, { id: "1.21.4", type: "release" }];
    expect(offeredVersions(manifest, false)).toEqual(["1.21.11", "1.21.4"]);
    expect(offeredVersions(manifest, true)).toEqual(["26w14a", "1.21.11", "1.21.4"]);
    expect(offeredVersions([], false)[0]).toBe("26.4");
  });

  it("names a pack without a name from its version and loader", () => {
    expect(defaultProfileName("1.21.4", "fabric")).toBe("1.21.4 Fabric");
    expect(defaultProfileName("1.21.4", " Vanilla ")).toBe("1.21.4");
  });

  it("offers at most 60 loader builds after Latest compatible", () => {
    const options = loaderVersionOptions(Array.from({ length: 75 }, (_, i) => `0.${i}`), "fabric");
    expect(options).toHaveLength(61);
    expect(options[0]).toMatchObject({ value: "", title: "Latest compatible" });
    expect(options[1]).toMatchObject({ value: "0.0", description: "Fabric build" });
  });
});

describe("creation progress", () => {
  it.each([
    ["skerryui", "SkerryUI"], ["loader", "Loader"], ["verifying", "Verification"], ["installing", "Dependencies"],
    ["mods", "Dependencies"], ["complete", "Ready"], ["failed", "Failed"], ["", "Profile setup"],
  ])("stage %s reads %s", (stage, label) => {
    expect(setupStageLabel({ stage })).toBe(label);
  });

  it("clamps the percentage and joins the details", () => {
    expect(createProgressView(null)).toEqual({ percent: 2, message: "Preparing profile dependencies", details: "" });
    expect(createProgressView({ percentage: 140, message: "x", downloaded: 1048576, total: 2097152, bytesPerSecond: 2048, etaSeconds: 0.3 }))
      .toEqual({ percent: 100, message: "x", details: "1.0 MB / 2.0 MB · 2 KB/s · ~1s left" });
    expect(createProgressView({ percentage: 0.4, bytesPerSecond: 1024, etaSeconds: Infinity, downloaded: 5, total: 0 }).details).toBe("");
  });
});

describe("verify", () => {
  it("counts missing and corrupted files together", () => {
    expect(verifyOutcome({ missing: 3, corrupted: 2 })).toBe("5 damaged or missing files found. Launch once to let SkerryClient repair them.");
    expect(verifyOutcome({ missing: 0 })).toBeNull();
    expect(verifyOutcome(null)).toBeNull();
  });
});
