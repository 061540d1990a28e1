import { describe, expect, it } from "vitest";
import { cleanedProfilesText, installedMajors, javaTestError, javaToTest, scaleMarks, sliderMaximum, systemJavaCards, workingCopy } from "./settingsModel";
import { DEFAULT_SETTINGS } from "../../state/settings";

describe("settings model", () => {
  it.each([[0, 8192], [undefined, 8192], [512, 1024], [16384, 16384]])("maxMemory %s gives a slider up to %i", (max, top) => {
    expect(sliderMaximum(max)).toBe(top);
  });

  it("marks the scale at 1 GB, half and the top", () => {
    expect(scaleMarks(8192)).toEqual(["1 GB", "4 GB", "8 GB"]);
    expect(scaleMarks(1024)).toEqual(["1 GB", "1 GB", "1 GB"]);
  });

  it("shows a stored software renderer as the automatic mode", () => {
    expect(workingCopy({ ...DEFAULT_SETTINGS, rendererMode: "mesa-llvmpipe" }).rendererMode).toBe("mojo");
    expect(workingCopy({ ...DEFAULT_SETTINGS, rendererMode: "native" }).rendererMode).toBe("native");
  });

  it("lists each detected Java once and adds a custom card for a path it did not find", () => {
    const cards = systemJavaCards(
      [{ path: "/a/java", majorVersion: 21, source: "PATH" }, { path: "/a/java", displayName: "dup" }, { path: "/b/java", version: "17.0.2" }, { vendor: "x" }],
      "/c/java",
    );
    expect(cards.map((c) => [c.title, c.description, c.badge])).toEqual([
      ["Java 21", "Detected from PATH", undefined],
      ["Java 17.0.2", "Detected on this PC", undefined],
      ["Custom Java", "Manually selected Java executable.", "CUSTOM"],
    ]);
    expect(systemJavaCards([{ path: "/a/java", displayName: "Temurin" }], "/a/java")[0].badge).toBe("SELECTED");
    expect(systemJavaCards([], "auto")).toEqual([]);
  });

  it("tests the chosen Java, or the bundle's 25 first for automatic selection", () => {
    const runtimes = [{ majorVersion: 17, installed: true, path: "/j17" }, { majorVersion: 25, installed: true, path: "/j25" }, { majorVersion: 21, installed: false, path: "/j21" }];
    expect(javaToTest("auto", runtimes)).toBe("/j25");
    expect(javaToTest("", runtimes.slice(0, 1))).toBe("/j17");
    expect(javaToTest("auto", [])).toBe("");
    expect(javaToTest("/mine/java", [])).toBe("/mine/java");
    expect(installedMajors(runtimes)).toEqual([17, 25]);
  });

  it.each([
    [{ success: false, spawnError: "No such file", stderr: "x" }, "No such file"],
    [{ success: false, stderr: "Error: bad class" }, "Error: bad class"],
    [{ success: false }, "Java validation failed"],
    [{ success: true, version: "21" }, null],
    [null, null],
  ])("a Java test answer %j reads as %s", (answer, error) => expect(javaTestError(answer)).toBe(error));

  it("counts cleaned folders in words", () => {
    expect(cleanedProfilesText(1)).toBe("Cleaned 1 temporary profile folder");
    expect(cleanedProfilesText(0)).toBe("Cleaned 0 temporary profile folders");
  });
});
