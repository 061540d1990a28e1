import { appConfig, type AppConfig } from "../lib/appConfig";
import type { GameDescription } from "./launch/pipeline";

type Invoke = (name: string, args?: Record<string, unknown>) => Promise<unknown>;

export interface PresenceInputs {
  enabled: boolean;
  gameRunning: boolean;
  /** What is being played: the launch's description, else the selected profile's. */
  playing: () => GameDescription | null;
}

function connectArgs(config: AppConfig) {
  const args: Record<string, string> = {
    applicationId: config.discordApplicationId,
    largeImageKey: config.discordLargeImageKey,
    largeImageText: config.discordLargeImageText,
    smallImageKey: config.discordSmallImageKey,
    smallImageText: config.discordSmallImageText,
    buttonLabel: config.discordButtonLabel,
    buttonUrl: config.discordButtonUrl,
  };
  for (const key of Object.keys(args)) if (!args[key]) delete args[key];
  return args;
}

/**
 * Discord Rich Presence: connect, show the launcher or the game, repeat every 30 s and retry 15 s
 * after a failure. One instance per provider; `restart` is called on every change of its inputs.
 */
export class PresenceCycle {
  private connected = false;
  private cycle = 0;
  private timers = new Set<ReturnType<typeof setTimeout>>();
  private repeat: ReturnType<typeof setInterval> | undefined;

  constructor(
    private readonly invoke: Invoke,
    private readonly config: AppConfig = appConfig,
    private readonly log: (prefix: string, message: string) => void = (p, m) => console.warn(p, m),
  ) {}

  private activity(inputs: PresenceInputs) {
    if (!inputs.gameRunning) return this.invoke("discord_set_launcher");
    const game = inputs.playing();
    return this.invoke("discord_set_playing", { version: game?.version || "Minecraft", loader: game?.modLoader || "vanilla" });
  }

  private later(ms: number, action: () => void) {
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      action();
    }, ms);
    this.timers.add(timer);
  }

  stop() {
    this.cycle += 1;
    for (const timer of this.timers) clearTimeout(timer);
    this.timers.clear();
    if (this.repeat !== undefined) clearInterval(this.repeat);
    this.repeat = undefined;
  }

  restart(inputs: PresenceInputs) {
    this.stop();
    if (!inputs.enabled || !this.config.discordApplicationId) {
      this.connected = false;
      this.invoke("discord_disconnect").catch(() => undefined);
      return;
    }
    if (this.connected) this.activity(inputs).catch(() => undefined);
    const cycle = this.cycle;
    const sync = async () => {
      if (cycle !== this.cycle) return;
      try {
        await this.invoke("discord_connect", connectArgs(this.config));
        if (cycle !== this.cycle) return;
        this.connected = true;
        await this.activity(inputs);
      } catch (error) {
        if (cycle !== this.cycle) return;
        this.connected = false;
        this.log("Discord Rich Presence is unavailable:", error instanceof Error ? error.message : String(error));
        this.later(15_000, () => void sync());
      }
    };
    void sync();
    this.repeat = setInterval(() => void sync(), 30_000);
  }
}
