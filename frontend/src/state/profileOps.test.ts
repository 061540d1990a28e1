import { describe, expect, it, vi } from "vitest";
import { availableLoaders, createProfileWithRollback, loaderDisplayName, platformName } from "./profileOps";

function backEnd(answers: Record<string, (args: Record<string, unknown>) => unknown>) {
  const calls: Array<[string, Record<string, unknown>]> = [];
  const invoke = vi.fn(async (name: string, args: Record<string, unknown> = {}) => {
    calls.push([name, args]);
    const answer = answers[name]?.(args);
    if (answer instanceof Error) throw answer;
    return answer ?? null;
  });
  return { invoke, calls };
}

describe("profile operations", () => {
  it("a profile whose provisioning fails is deleted and the previous one selected again", async () => {
    const { invoke, calls } = backEnd({
      create_profile: () => ({ id: "new" }),
      provision_profile_dependencies: () => new Error("Fabric is not available for 1.21.4"),
    });
    const logs: string[] = [];
    await expect(
      createProfileWithRollback(invoke, { name: "A", version: "1.21.4", modLoader: "fabric", modPreset: "x", loaderVersion: "" }, { id: "old" }, null, (p) => () => logs.push(p)),
    ).rejects.toThrow("Fabric is not available for 1.21.4");
    expect(calls.map((c) => c[0])).toEqual(["create_profile", "provision_profile_dependencies", "delete_profile", "set_selected_profile"]);
    expect(calls[0][1]).not.toHaveProperty("modPreset");
    // "Latest compatible" is stored as no build.
    expect(calls[0][1].loaderVersion).toBeNull();
    expect(calls[2][1]).toEqual({ id: "new" });
    expect(calls[3][1]).toEqual({ id: "old" });
    expect(logs).toEqual([]);
  });

  it("a failed rollback is only logged; the provisioning error stands", async () => {
    const { invoke } = backEnd({
      create_profile: () => ({ id: "new" }),
      provision_profile_dependencies: () => new Error("offline"),
      delete_profile: () => new Error("busy"),
    });
    const logs: string[] = [];
    await expect(createProfileWithRollback(invoke, { name: "A", version: "1.21.4", quickStart: { id: "q" }, modPreset: "p" }, null, "https://api.example", (p) => () => logs.push(p)))
      .rejects.toThrow("offline");
    expect(logs).toEqual(["Could not roll back incomplete profile:"]);
  });

  it("a quick-start profile sends its preset and pack name", async () => {
    const { invoke, calls } = backEnd({ create_profile: () => ({ id: "new" }) });
    await createProfileWithRollback(invoke, { name: "A", version: "1.21.4", quickStart: { id: "q" }, modPreset: "p", modpackName: "Boost" }, null, null, () => () => undefined);
    expect(calls[0][1]).toMatchObject({ modPreset: "p", modpackName: "Boost" });
    expect(calls[1]).toEqual(["provision_profile_dependencies", { profileId: "new", apiBaseUrl: null }]);
  });

  it.each([
    ["1.12.2", {}, ["forge", "vanilla"]],
    ["1.20.1", { fabric: [{ version: "0.16" }], forge: [{ version: "47" }], neoforge: [] }, ["fabric", "forge", "vanilla"]],
    ["  ", {}, ["vanilla"]],
  ])("loaders offered for %s", async (version, lists, offered) => {
    const { invoke } = backEnd({
      get_mod_loader_versions: (args) => (lists as Record<string, unknown>)[String(args.modLoader)] ?? new Error("unavailable"),
    });
    expect(await availableLoaders(invoke, version)).toEqual(offered);
  });

  it("names loaders and platforms", () => {
    expect(["fabric", "neoforge", "quilt", ""].map(loaderDisplayName)).toEqual(["Fabric", "NeoForge", "Quilt", "Unknown"]);
    expect(["Windows", "macOS", "Linux"]).toContain(platformName());
  });
});
