import { describe, expect, it } from "vitest";
import { compatibilityLine, filterInstalled, installedAsProject, loaderFor, overlayUpdates, releaseDate, updatableItems, updateAllSummary } from "./contentModel";

describe("content records", () => {
  it("only mods and modpacks carry the profile's loader", () => {
    const profile = { modLoader: "fabric" };
    expect(["mod", "modpack", "resourcepack", "shader", "datapack"].map((k) => loaderFor(k, profile))).toEqual(["fabric", "fabric", null, null, null]);
  });

  it("turns a local file into a card that says where it came from", () => {
    expect(installedAsProject({ provider: "local", slug: "tweaks", filename: "tweaks.jar" })).toMatchObject({
      provider: "modrinth", project_id: "tweaks", title: "tweaks", body: "Local file: tweaks.jar", author: "Local file", is_compatible: true,
    });
    const managed = installedAsProject({ provider: "modrinth", project_id: "AANobbMI", slug: "sodium", name: "Sodium" });
    expect(managed).toMatchObject({ project_id: "AANobbMI", title: "Sodium", description: "Installed content managed by SkerryClient." });
    expect(managed).not.toHaveProperty("body");
  });

  it("lays updates over the item with the same slug only", () => {
    const items = [{ slug: "a", update_available: false }, { slug: "b", update_available: false }];
    const merged = overlayUpdates(items, { items: [{ slug: "b", update_available: true, latest_version_id: "v2", latest_version: "2.0" }] });
    expect(merged).toEqual([{ slug: "a", update_available: false }, { slug: "b", update_available: true, latest_version_id: "v2", latest_version: "2.0" }]);
    expect(overlayUpdates(items, null)).toEqual(items);
  });

  it("filters installed items by name, title, slug or file name", () => {
    const items = [{ name: "Sodium", slug: "sodium" }, { title: "Iris", slug: "iris", filename: "iris-1.8.jar" }];
    expect(filterInstalled(items, "  IRIS-1 ").map((i) => i.slug)).toEqual(["iris"]);
    expect(filterInstalled(items, "")).toHaveLength(2);
  });

  it("updates all only catalogue items that name their new release", () => {
    const items = [
      { provider: "modrinth", slug: "a", update_available: true, latest_version_id: "v2" },
      { provider: "modrinth", slug: "b", update_available: true },
      { provider: "local", slug: "c", update_available: true, latest_version_id: "v9" },
    ];
    expect(updatableItems(items).map((i) => i.slug)).toEqual(["a"]);
    expect(updateAllSummary(1, 0)).toEqual({ text: "1 content item updated", tone: "success" });
    expect(updateAllSummary(3, 0).text).toBe("3 content items updated");
    expect(updateAllSummary(2, 1)).toEqual({ text: "2 updated, 1 failed", tone: "error" });
  });

  it("shows release dates, unknown and unreadable ones as such", () => {
    expect(releaseDate(null)).toBe("Unknown date");
    expect(releaseDate("soon")).toBe("soon");
    expect(releaseDate("2026-03-01T00:00:00Z")).toBe(new Date("2026-03-01T00:00:00Z").toLocaleDateString());
  });

  it.each([
    ["a compatible hit, not installed", { is_compatible: true }, null, "Profile compatible"],
    ["a hit that does not say", {}, null, "Profile compatible"],
    ["an incompatible hit", { is_compatible: false }, null, "Different profile version"],
    ["an installed hit", { is_compatible: true }, { slug: "sodium" }, "Profile compatible"],
    ["an installed hit with an update", { is_compatible: true }, { update_available: true, latest_version: "0.6.1" }, "New 0.6.1"],
    ["an update that names no release", {}, { update_available: true }, "New version"],
    ["an installed card", installedAsProject({ slug: "sodium" }), { slug: "sodium" }, "Profile compatible"],
  ])("%s reads its own line", (_label, project, installed, line) => {
    expect(compatibilityLine(project, installed)).toBe(line);
  });
});
