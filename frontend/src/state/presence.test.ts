import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { readAppConfig } from "../lib/appConfig";
import { PresenceCycle } from "./presence";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function setup(answers: Record<string, unknown> = {}, config = readAppConfig({ discordApplicationId: "1234", discordButtonLabel: "" })) {
  const calls: Array<[string, unknown]> = [];
  const invoke = vi.fn(async (name: string, args?: unknown) => {
    calls.push([name, args]);
    const a = answers[name];
    if (a instanceof Error) throw a;
    return null;
  });
  const logs: string[] = [];
  const cycle = new PresenceCycle(invoke, config, (p, m) => logs.push(`${p} ${m}`));
  return { cycle, calls, names: () => calls.map((c) => c[0]), logs };
}

const idle = { enabled: true, gameRunning: false, playing: () => null };

describe("Discord presence", () => {
  it("connects, shows the launcher and repeats every 30 s, leaving empty values out", async () => {
    const { cycle, calls, names } = setup();
    cycle.restart(idle);
    await vi.advanceTimersByTimeAsync(0);
    expect(names()).toEqual(["discord_connect", "discord_set_launcher"]);
    expect(calls[0][1]).toEqual({ applicationId: "1234", largeImageKey: "skerryclient", largeImageText: "SkerryClient" });
    await vi.advanceTimersByTimeAsync(30_000);
    expect(names()).toEqual(["discord_connect", "discord_set_launcher", "discord_connect", "discord_set_launcher"]);
    cycle.stop();
  });

  it("shows the game being played, or Minecraft and vanilla when nothing is known", async () => {
    const { cycle, calls } = setup();
    cycle.restart({ enabled: true, gameRunning: true, playing: () => ({ version: "1.21.4", modLoader: "fabric" }) });
    await vi.advanceTimersByTimeAsync(0);
    expect(calls[1]).toEqual(["discord_set_playing", { version: "1.21.4", loader: "fabric" }]);
    cycle.restart({ enabled: true, gameRunning: true, playing: () => null });
    await vi.advanceTimersByTimeAsync(0);
    // Already connected: the activity is set at once, then the cycle connects again.
    expect(calls.slice(2)).toEqual([
      ["discord_set_playing", { version: "Minecraft", loader: "vanilla" }],
      ["discord_connect", expect.anything()],
      ["discord_set_playing", { version: "Minecraft", loader: "vanilla" }],
    ]);
    cycle.stop();
  });

  it("retries 15 s after a failure and logs it", async () => {
    const { cycle, names, logs } = setup({ discord_connect: new Error("Discord is not running") });
    cycle.restart(idle);
    await vi.advanceTimersByTimeAsync(14_999);
    expect(names()).toEqual(["discord_connect"]);
    await vi.advanceTimersByTimeAsync(1);
    expect(names()).toEqual(["discord_connect", "discord_connect"]);
    expect(logs[0]).toBe("Discord Rich Presence is unavailable: Discord is not running");
    cycle.stop();
  });

  it("turned off, it disconnects and sends nothing more", async () => {
    const { cycle, names } = setup();
    cycle.restart({ ...idle, enabled: false });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(names()).toEqual(["discord_disconnect"]);
  });

  it("without an application id it never connects", async () => {
    const { cycle, names } = setup({}, readAppConfig({ discordApplicationId: "" }));
    cycle.restart(idle);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(names()).toEqual(["discord_disconnect"]);
  });
});
