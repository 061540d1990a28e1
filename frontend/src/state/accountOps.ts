import type { Account, AccountProfile, AccountsData } from "./accounts";
import {
  completeSignIn,
  normaliseTextureUrl,
  refreshAccountTokens,
  refreshGameProfile,
  tokensExpiring,
} from "./accountRefresh";

type Invoke = (name: string, args?: Record<string, unknown>) => Promise<unknown>;
type Json = Record<string, unknown>;

/** What the account operations need of the launcher state. */
export interface AccountEnv {
  invoke: Invoke;
  currentAccounts: () => Promise<AccountsData>;
  publishAccounts: (doc: AccountsData) => void;
}

export const OFFLINE_NAME_MESSAGE = "Username must be 3–16 characters and use only letters, numbers, or underscores.";
const OFFLINE_NAME = /^[A-Za-z0-9_]{3,16}$/;

export const isValidOfflineName = (name: string) => OFFLINE_NAME.test(name);

const asObject = (value: unknown): Json => (value && typeof value === "object" && !Array.isArray(value) ? (value as Json) : {});
const text = (value: unknown) => (typeof value === "string" ? value : "");

const save = (env: AccountEnv, doc: AccountsData) => env.invoke("save_accounts", { accountsData: doc });

/** A document without a stored active id takes the given one; an existing choice stays. */
function withActive(doc: AccountsData, accounts: Account[], fallbackId: string): AccountsData {
  return { ...doc, accounts, activeAccountId: doc.activeAccountId || fallbackId };
}

export async function addOfflineAccount(env: AccountEnv, rawName: string): Promise<Account> {
  const username = String(rawName ?? "").trim();
  if (!isValidOfflineName(username)) throw new Error(OFFLINE_NAME_MESSAGE);
  const uuid = text(await env.invoke("get_offline_uuid", { username }));
  const now = new Date().toISOString();
  const account: Account = {
    id: `offline-${uuid}`,
    type: "OFFLINE",
    profile: { username, uuid, skinUrl: "/default-skin.png", activeSkinUrl: "/default-skin.png", skinVariant: "slim", offlineSkinEnabled: true },
    authState: "offline",
    createdAt: now,
    lastUsedAt: now,
  };
  const before = await env.currentAccounts();
  const next = withActive(before, [...before.accounts.filter((a) => a.id !== account.id), account], account.id);
  await save(env, next);
  env.publishAccounts(next);
  return account;
}

/** The sign-in chain; null when the player closed the sign-in window. */
export async function microsoftSignIn(invoke: Invoke): Promise<Account | null> {
  const request = asObject(await invoke("generate_oauth_url"));
  const code = await invoke("open_oauth_webview", { oauthUrl: text(request.url), expectedState: text(request.state) });
  if (typeof code !== "string" || !code.trim()) return null;
  const tokens = await invoke("exchange_code_for_tokens", { authCode: code.trim(), codeVerifier: text(request.code_verifier) });
  return completeSignIn(invoke, tokens);
}

export async function addMicrosoftAccount(env: AccountEnv): Promise<Account | null> {
  const account = await microsoftSignIn(env.invoke);
  if (!account) return null;
  const before = await env.currentAccounts();
  const known = before.accounts.some((a) => a.id === account.id);
  const accounts = known ? before.accounts.map((a) => (a.id === account.id ? account : a)) : [...before.accounts, account];
  const next = withActive(before, accounts, account.id);
  await save(env, next);
  env.publishAccounts(next);
  return account;
}

export async function removeAccount(env: AccountEnv, id: string): Promise<void> {
  const before = await env.currentAccounts();
  const accounts = before.accounts.filter((a) => a.id !== id);
  const activeAccountId = before.activeAccountId === id ? (accounts[0]?.id ?? null) : before.activeAccountId;
  const next = { ...before, accounts, activeAccountId };
  await save(env, next);
  env.publishAccounts(next);
}

export async function refreshFromPublicSkin(invoke: Invoke, account: Account): Promise<Account> {
  const old: AccountProfile = account.profile ?? {};
  const username = text(old.username);
  if (account.type !== "MICROSOFT" || !username) return account;
  const answer = asObject(await invoke("resolve_public_player_skin", { username }));
  const skin = normaliseTextureUrl(answer.skinUrl);
  const variant = typeof answer.variant === "string" && answer.variant ? (answer.variant === "slim" ? "slim" : "classic") : old.skinVariant;
  return {
    ...account,
    profile: {
      ...old,
      username: text(answer.username) || old.username,
      uuid: text(answer.uuid) || old.uuid,
      skinUrl: skin ?? old.skinUrl,
      activeSkinUrl: skin ?? old.activeSkinUrl ?? old.skinUrl,
      capeUrl: undefined,
      availableCapes: [],
      skinVariant: variant,
    },
  };
}

const capeCount = (account: Account) => (Array.isArray(account.profile?.availableCapes) ? account.profile.availableCapes.length : 0);

export function withoutCapes(account: Account): Account {
  if (account.type !== "MICROSOFT" || (!account.profile?.capeUrl && capeCount(account) === 0)) return account;
  return { ...account, profile: { ...account.profile, capeUrl: undefined, availableCapes: [] } };
}

const capesText = (account: Account) => JSON.stringify(account.profile?.availableCapes ?? []);
const field = (account: Account, key: keyof AccountProfile) => account.profile?.[key];
const accessToken = (account: Account) => asObject(account.tokens).accessToken;

function differs(a: Account, b: Account, keys: (keyof AccountProfile)[]) {
  return keys.some((key) => field(a, key) !== field(b, key)) || capesText(a) !== capesText(b);
}

/** One account through the fallbacks: fresh tokens or profile, else the public skin, else no capes. */
export async function refreshOneAccount(invoke: Invoke, account: Account): Promise<{ account: Account; changed: boolean }> {
  if (account.type !== "MICROSOFT") return { account, changed: false };
  const expiring = tokensExpiring(account);
  try {
    const next = expiring ? await refreshAccountTokens(invoke, account) : await refreshGameProfile(invoke, account);
    const changed =
      differs(account, next, ["username", "skinUrl", "activeSkinUrl", "capeUrl", "skinVariant"]) ||
      account.authState !== next.authState ||
      accessToken(account) !== accessToken(next);
    return { account: next, changed };
  } catch {
    // Microsoft or the game services may be down; the public skin still tells what the player looks like.
  }
  try {
    const fallback = await refreshFromPublicSkin(invoke, account);
    const next = expiring ? { ...fallback, authState: "expired" } : fallback;
    return { account: next, changed: expiring || differs(account, next, ["skinUrl", "activeSkinUrl", "skinVariant", "capeUrl"]) };
  } catch {
    // Fall through to the last resort below.
  }
  const bare = withoutCapes(account);
  if (expiring) return { account: { ...bare, authState: "expired" }, changed: true };
  return { account: bare, changed: bare !== account };
}

export async function refreshAllAccounts(env: AccountEnv): Promise<void> {
  const before = await env.currentAccounts();
  let changed = false;
  const accounts: Account[] = [];
  for (const account of before.accounts) {
    const result = await refreshOneAccount(env.invoke, account);
    changed ||= result.changed;
    accounts.push(result.account);
  }
  if (!changed) return;
  const latest = await env.currentAccounts();
  // Keep what changed meanwhile: only the refreshed records are replaced, by id.
  const refreshed = new Map(accounts.map((a) => [a.id, a]));
  const next = { ...latest, accounts: latest.accounts.map((a) => refreshed.get(a.id) ?? a) };
  env.publishAccounts(next);
  await save(env, next).catch(() => undefined);
}

