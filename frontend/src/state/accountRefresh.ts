import type { Account, AccountProfile } from "./accounts";

type Invoke = (name: string, args?: Record<string, unknown>) => Promise<unknown>;
type Json = Record<string, unknown>;

const asObject = (value: unknown): Json => (value && typeof value === "object" && !Array.isArray(value) ? (value as Json) : {});
const text = (value: unknown) => (typeof value === "string" ? value : value === undefined || value === null ? "" : String(value));
const nowSeconds = () => Math.floor(Date.now() / 1000);

/** A texture address the page can show: trimmed, http upgraded to https; anything else is none. */
export function normaliseTextureUrl(value: unknown): string | undefined {
  const url = text(value).trim();
  if (!url) return undefined;
  if (url.startsWith("/") || url.startsWith("data:image/")) return url;
  if (url.startsWith("http://")) return `https://${url.slice(7)}`;
  return url.startsWith("https://") ? url : undefined;
}

export interface Cape {
  id: string;
  state: string;
  url: string;
  alias?: string;
}

export function normaliseCapes(list: unknown): Cape[] {
  if (!Array.isArray(list)) return [];
  const capes: Cape[] = [];
  for (const entry of list) {
    const cape = asObject(entry);
    const url = normaliseTextureUrl(cape.url);
    if (!url) continue;
    const alias = text(cape.alias).trim();
    capes.push({ id: text(cape.id).trim() || url, state: text(cape.state), url, ...(alias ? { alias } : {}) });
  }
  return capes;
}

function activeSkin(gameProfile: Json): { url?: string; variant?: string } {
  const skins = Array.isArray(gameProfile.skins) ? gameProfile.skins.map(asObject) : [];
  const skin = skins.find((s) => s.state === "ACTIVE") ?? skins[0];
  if (!skin) return {};
  const variant = typeof skin.variant === "string" && skin.variant ? (skin.variant.toLowerCase() === "slim" ? "slim" : "classic") : undefined;
  return { url: normaliseTextureUrl(skin.url), variant };
}

function lifetime(...values: unknown[]): number {
  for (const value of values) {
    const n = Math.trunc(Number(value));
    if (Number.isFinite(n) && n > 0) return n;
  }
  return 3600;
}

/** From a Microsoft token answer through Xbox Live and the game services to a full account record. */
export async function completeSignIn(invoke: Invoke, tokenAnswer: unknown): Promise<Account> {
  const answer = asObject(tokenAnswer);
  const accessToken = text(answer.access_token);
  const refreshToken = text(answer.refresh_token);
  if (!accessToken) throw new Error("Microsoft did not return an access token.");
  const xbl = asObject(await invoke("authenticate_xbox_live", { accessToken }));
  const xsts = asObject(await invoke("authenticate_xsts", { xblToken: text(xbl.Token) }));
  const claims = asObject(xsts.DisplayClaims);
  const userHash = Array.isArray(claims.xui) ? text(asObject(claims.xui[0]).uhs) : "";
  if (!userHash) throw new Error("Xbox authentication did not return a user identity.");
  const game = asObject(await invoke("authenticate_minecraft", { xstsToken: text(xsts.Token), userHash }));
  const gameToken = text(game.access_token);
  const profile = asObject(await invoke("fetch_minecraft_profile", { accessToken: gameToken }));
  const skin = activeSkin(profile);
  const capes = normaliseCapes(profile.capes);
  const now = new Date().toISOString();
  return {
    id: `microsoft-${text(profile.id)}`,
    type: "MICROSOFT",
    profile: {
      username: text(profile.name),
      uuid: text(profile.id),
      skinUrl: skin.url,
      activeSkinUrl: skin.url,
      capeUrl: capes.find((c) => c.state === "ACTIVE")?.url,
      skinVariant: skin.variant ?? "classic",
      availableCapes: capes,
    },
    authState: "authenticated",
    tokens: { refreshToken, accessToken: gameToken, expiresAt: nowSeconds() + lifetime(game.expires_in, answer.expires_in) },
    createdAt: now,
    lastUsedAt: now,
  };
}

const tokensOf = (account: Account) => asObject(account.tokens);

export function tokensExpiring(account: Account): boolean {
  if (account.type !== "MICROSOFT" || !account.tokens) return false;
  const expiresAt = Number(tokensOf(account).expiresAt);
  return !(expiresAt > nowSeconds() + 300);
}

export async function refreshAccountTokens(invoke: Invoke, account: Account): Promise<Account> {
  const refreshToken = text(tokensOf(account).refreshToken);
  if (!refreshToken) return { ...account, authState: "expired" };
  const answer = asObject(await invoke("refresh_microsoft_tokens", { refreshToken }));
  const renewed = await completeSignIn(invoke, { ...answer, refresh_token: text(answer.refresh_token) || refreshToken });
  return { ...renewed, id: account.id, createdAt: account.createdAt };
}

export function applyGameProfile(account: Account, gameProfile: unknown): Account {
  const p = asObject(gameProfile);
  const old: AccountProfile = account.profile ?? {};
  const skin = activeSkin(p);
  const capes = normaliseCapes(p.capes);
  return {
    ...account,
    authState: "authenticated",
    profile: {
      ...old,
      username: text(p.name) || old.username,
      uuid: text(p.id) || old.uuid,
      skinUrl: skin.url ?? old.skinUrl,
      activeSkinUrl: skin.url ?? old.activeSkinUrl ?? old.skinUrl,
      capeUrl: capes.find((c) => c.state === "ACTIVE")?.url,
      skinVariant: skin.variant ?? old.skinVariant,
      availableCapes: capes,
    },
  };
}

export async function refreshGameProfile(invoke: Invoke, account: Account): Promise<Account> {
  const accessToken = text(tokensOf(account).accessToken);
  if (account.type !== "MICROSOFT" || !accessToken) return account;
  return applyGameProfile(account, await invoke("fetch_minecraft_profile", { accessToken }));
}
