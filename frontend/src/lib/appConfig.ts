declare global {
  interface Window {
    __SKERRYCLIENT_CONFIG__?: Record<string, unknown>;
  }
}

// Build-time settings, shared with the back-end's service origin.
const BUILT_IN_API_BASE_URL = __SKERRY_API_BASE_URL__;
const BUILT_IN_DISCORD_APPLICATION_ID = __SKERRY_DISCORD_APPLICATION_ID__;

export interface AppConfig {
  apiBaseUrl: string;
  discordApplicationId: string;
  discordLargeImageKey: string;
  discordLargeImageText: string;
  discordSmallImageKey: string;
  discordSmallImageText: string;
  discordButtonLabel: string;
  discordButtonUrl: string;
}

export function readAppConfig(raw: Record<string, unknown> | undefined): AppConfig {
  const source = raw && typeof raw === "object" ? raw : {};
  const text = (key: string): string | undefined =>
    source[key] === undefined || source[key] === null ? undefined : String(source[key]).trim();
  const orDefault = (key: string, fallback: string) => text(key) || fallback;
  return {
    apiBaseUrl: orDefault("apiBaseUrl", BUILT_IN_API_BASE_URL.trim()).replace(/\/+$/, ""),
    discordApplicationId: orDefault("discordApplicationId", BUILT_IN_DISCORD_APPLICATION_ID.trim()),
    discordLargeImageKey: orDefault("discordLargeImageKey", "skerryclient"),
    discordLargeImageText: text("discordLargeImageText") ?? "SkerryClient",
    discordSmallImageKey: text("discordSmallImageKey") ?? "",
    discordSmallImageText: text("discordSmallImageText") ?? "",
    discordButtonLabel: text("discordButtonLabel") ?? "",
    discordButtonUrl: text("discordButtonUrl") ?? "",
  };
}

export const appConfig: AppConfig = readAppConfig(typeof window === "undefined" ? undefined : window.__SKERRYCLIENT_CONFIG__);
