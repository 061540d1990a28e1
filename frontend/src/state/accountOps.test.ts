import { describe, expect, it, vi } from "vitest";
import type { Account, AccountsData } from "./accounts";
import {
  OFFLINE_NAME_MESSAGE,
  addMicrosoftAccount,
  addOfflineAccount,
  refreshAllAccounts,
  refreshOneAccount,
  removeAccount,
  type AccountEnv,
} from "./accountOps";
import { completeSignIn, tokensExpiring } from "./accountRefresh";

type Answers = Record<string, (args: Record<string, unknown>) => unknown>;

// A back-end of canned answers and a launcher state holding one document, as the provider does.
function harness(answers: Answers, doc: AccountsData = { accounts: [], activeAccountId: null }) {
  const calls: Array<[string, Record<string, unknown>]> = [];
  const state = { doc, published: [] as AccountsData[], saved: [] as AccountsData[] };
  const invoke = vi.fn(async (name: string, args: Record<string, unknown> = {}) => {
    calls.push([name, args]);
    if (name === "save_accounts" && !answers.save_accounts) {
      state.saved.push(args.accountsData as AccountsData);
      return null;
    }
    const answer = answers[name] ? answers[name](args) : undefined;
    if (answer instanceof Error) throw answer;
    if (answer === undefined) throw new Error(`unexpected ${name}`);
    return answer;
  });
  const env: AccountEnv = {
    invoke,
    currentAccounts: async () => state.doc,
    publishAccounts: (next) => {
      state.doc = next;
      state.published.push(next);
    },
  };
  return { env, calls, state, names: () => calls.map((c) => c[0]) };
}

const uuidOf = (args: Record<string, unknown>) => `uuid-${String(args.username).toLowerCase()}`;
const nowSeconds = () => Math.floor(Date.now() / 1000);

const microsoft = (id: string, extra: Partial<Account> = {}): Account => ({
  id,
  type: "MICROSOFT",
  authState: "authenticated",
  profile: { username: "Walker", uuid: "u1", skinUrl: "https://textures.minecraft.net/texture/old", activeSkinUrl: "https://textures.minecraft.net/texture/old", skinVariant: "classic", availableCapes: [] },
  tokens: { refreshToken: "r", accessToken: "a", expiresAt: nowSeconds() + 86400 },
  ...extra,
});

const SIGN_IN: Answers = {
  generate_oauth_url: () => ({ url: "https://login.example/authorize", state: "st", code_verifier: "cv" }),
  open_oauth_webview: () => "  the-code \n",
  exchange_code_for_tokens: () => ({ access_token: "ms", refresh_token: "ms-r", expires_in: "soon" }),
  authenticate_xbox_live: () => ({ Token: "xbl" }),
  authenticate_xsts: () => ({ Token: "xsts", DisplayClaims: { xui: [{ uhs: "hash" }] } }),
  authenticate_minecraft: () => ({ access_token: "game" }),
  fetch_minecraft_profile: () => ({
    id: "abc",
    name: "Walker",
    skins: [
      { state: "INACTIVE", url: "https://textures.minecraft.net/texture/first", variant: "CLASSIC" },
      { state: "ACTIVE", url: "http://textures.minecraft.net/texture/active", variant: "SLIM" },
    ],
    capes: [{ id: " c1 ", state: "ACTIVE", url: "https://textures.minecraft.net/texture/cape", alias: " Migrator " }, { id: "c2", state: "INACTIVE", url: "" }],
  }),
};

describe("offline accounts", () => {
  it.each(["ab", "abcdefghijklmnopq", "bad-name", "", "   ", "名前です"])("refuses %j without asking the back-end", async (name) => {
    const { env, calls } = harness({ get_offline_uuid: uuidOf });
    await expect(addOfflineAccount(env, name)).rejects.toThrow(OFFLINE_NAME_MESSAGE);
    expect(calls).toEqual([]);
  });

  it("takes a valid name without its surrounding spaces, saves before publishing and becomes active when none was", async () => {
    const { env, calls, state } = harness({ get_offline_uuid: uuidOf });
    const account = await addOfflineAccount(env, "  Steve_01 ");
    expect(calls[0]).toEqual(["get_offline_uuid", { username: "Steve_01" }]);
    expect(account).toMatchObject({
      id: "offline-uuid-steve_01",
      type: "OFFLINE",
      authState: "offline",
      profile: { username: "Steve_01", uuid: "uuid-steve_01", skinUrl: "/default-skin.png", activeSkinUrl: "/default-skin.png", skinVariant: "slim", offlineSkinEnabled: true },
    });
    expect(state.saved).toHaveLength(1);
    expect(state.published).toEqual(state.saved);
    expect(state.doc.activeAccountId).toBe(account.id);
  });

  it("adding the same name twice keeps one account, moved to the end, and the active choice stays", async () => {
    const other = microsoft("microsoft-x");
    const { env, state } = harness({ get_offline_uuid: uuidOf }, { accounts: [], activeAccountId: null });
    await addOfflineAccount(env, "Alex");
    state.doc = { ...state.doc, accounts: [...state.doc.accounts, other], activeAccountId: "microsoft-x" };
    await addOfflineAccount(env, "Alex");
    expect(state.doc.accounts.map((a) => a.id)).toEqual(["microsoft-x", "offline-uuid-alex"]);
    expect(state.doc.activeAccountId).toBe("microsoft-x");
  });

  it("a failed save publishes nothing", async () => {
    const { env, state } = harness({ get_offline_uuid: uuidOf, save_accounts: () => new Error("Disk full") });
    await expect(addOfflineAccount(env, "Alex")).rejects.toThrow("Disk full");
    expect(state.published).toEqual([]);
  });
});

describe("Microsoft sign-in", () => {
  it("runs the chain command by command and builds the record", async () => {
    const { env, calls, state } = harness(SIGN_IN);
    const before = nowSeconds();
    const account = await addMicrosoftAccount(env);
    expect(calls.map((c) => c[0])).toEqual([
      "generate_oauth_url", "open_oauth_webview", "exchange_code_for_tokens", "authenticate_xbox_live",
      "authenticate_xsts", "authenticate_minecraft", "fetch_minecraft_profile", "save_accounts",
    ]);
    expect(calls[1][1]).toEqual({ oauthUrl: "https://login.example/authorize", expectedState: "st" });
    expect(calls[2][1]).toEqual({ authCode: "the-code", codeVerifier: "cv" });
    expect(calls[5][1]).toEqual({ xstsToken: "xsts", userHash: "hash" });
    expect(calls[6][1]).toEqual({ accessToken: "game" });
    expect(account).toMatchObject({
      id: "microsoft-abc",
      type: "MICROSOFT",
      authState: "authenticated",
      profile: {
        username: "Walker",
        uuid: "abc",
        skinUrl: "https://textures.minecraft.net/texture/active",
        activeSkinUrl: "https://textures.minecraft.net/texture/active",
        skinVariant: "slim",
        capeUrl: "https://textures.minecraft.net/texture/cape",
        availableCapes: [{ id: "c1", state: "ACTIVE", url: "https://textures.minecraft.net/texture/cape", alias: "Migrator" }],
      },
      tokens: { refreshToken: "ms-r", accessToken: "game" },
    });
    // Neither answer gives a usable lifetime: an hour.
    const expiresAt = Number((account!.tokens as Record<string, unknown>).expiresAt);
    expect(expiresAt - before).toBeGreaterThanOrEqual(3600);
    expect(expiresAt - before).toBeLessThanOrEqual(3601);
    expect(state.doc.activeAccountId).toBe("microsoft-abc");
  });

  it("a closed sign-in window answers null and changes nothing", async () => {
    const { env, names, state } = harness({ ...SIGN_IN, open_oauth_webview: () => null });
    await expect(addMicrosoftAccount(env)).resolves.toBeNull();
    expect(names()).toEqual(["generate_oauth_url", "open_oauth_webview"]);
    expect(state.published).toEqual([]);
  });

  it("signing in again with the same profile replaces the record in place", async () => {
    const stale = microsoft("microsoft-abc", { authState: "expired" });
    const { env, state } = harness(SIGN_IN, { accounts: [microsoft("microsoft-first"), stale, microsoft("microsoft-last")], activeAccountId: "microsoft-last" });
    await addMicrosoftAccount(env);
    expect(state.doc.accounts.map((a) => [a.id, a.authState])).toEqual([
      ["microsoft-first", "authenticated"], ["microsoft-abc", "authenticated"], ["microsoft-last", "authenticated"],
    ]);
    expect(state.doc.activeAccountId).toBe("microsoft-last");
  });

  it.each([
    ["an empty access token", { exchange_code_for_tokens: () => ({ access_token: "" }) }, "Microsoft did not return an access token."],
    ["no user hash", { authenticate_xsts: () => ({ Token: "x", DisplayClaims: { xui: [] } }) }, "Xbox authentication did not return a user identity."],
    ["a back-end refusal", { authenticate_minecraft: () => new Error("Minecraft services refused the Xbox token") }, "Minecraft services refused the Xbox token"],
  ])("fails on %s and saves nothing", async (_, faults, message) => {
    const { env, state } = harness({ ...SIGN_IN, ...faults });
    await expect(addMicrosoftAccount(env)).rejects.toThrow(message);
    expect(state.saved).toEqual([]);
  });

  it("takes the game answer's lifetime first", async () => {
    const { env } = harness({ ...SIGN_IN, authenticate_minecraft: () => ({ access_token: "g", expires_in: 86400 }) });
    const account = await completeSignIn(env.invoke, { access_token: "ms", expires_in: 60 });
    expect(Number((account.tokens as Record<string, unknown>).expiresAt) - nowSeconds()).toBeGreaterThan(86000);
  });
});

describe("removing accounts", () => {
  it("removing the active account makes the first remaining active; removing the last leaves none", async () => {
    const { env, state } = harness({}, { accounts: [microsoft("a"), microsoft("b"), microsoft("c")], activeAccountId: "b" });
    await removeAccount(env, "b");
    expect(state.doc).toMatchObject({ activeAccountId: "a" });
    expect(state.doc.accounts.map((a) => a.id)).toEqual(["a", "c"]);
    await removeAccount(env, "c");
    expect(state.doc.activeAccountId).toBe("a");
    await removeAccount(env, "a");
    expect(state.doc).toEqual({ accounts: [], activeAccountId: null });
    expect(state.saved).toEqual(state.published);
  });
});

describe("token expiry", () => {
  it.each([[299, true], [300, true], [301, false]])("%i seconds away counts as expiring: %s", (seconds, expiring) => {
    expect(tokensExpiring(microsoft("a", { tokens: { refreshToken: "r", accessToken: "a", expiresAt: nowSeconds() + seconds } }))).toBe(expiring);
  });
});

describe("refreshing every account", () => {
  it("renews expiring tokens, refreshes the rest's game profile and leaves offline accounts alone", async () => {
    const expiring = microsoft("m1", { tokens: { refreshToken: "old-r", accessToken: "a", expiresAt: nowSeconds() + 10 }, createdAt: "2026-01-01T00:00:00.000Z" });
    const fresh = microsoft("m2");
    const offline: Account = { id: "offline-x", type: "OFFLINE", authState: "offline", profile: { username: "Alex" } };
    const { env, state, names } = harness(
      { ...SIGN_IN, refresh_microsoft_tokens: () => ({ access_token: "ms2" }) },
      { accounts: [expiring, fresh, offline], activeAccountId: "offline-x" },
    );
    await refreshAllAccounts(env);
    expect(names().filter((n) => n === "refresh_microsoft_tokens")).toHaveLength(1);
    const [m1, m2, off] = state.doc.accounts;
    expect(m1).toMatchObject({ id: "m1", createdAt: "2026-01-01T00:00:00.000Z", tokens: { refreshToken: "old-r", accessToken: "game" } });
    expect(m2.profile?.activeSkinUrl).toBe("https://textures.minecraft.net/texture/active");
    expect(off).toBe(offline);
    expect(state.saved).toHaveLength(1);
  });

  it("falls back to the public skin, and an expiring account becomes expired", async () => {
    const account = microsoft("m1", { tokens: { refreshToken: "r", accessToken: "a", expiresAt: nowSeconds() } , profile: { ...microsoft("x").profile, capeUrl: "https://c", availableCapes: [{ id: "c", state: "ACTIVE", url: "https://c" }] } });
    const { env } = harness({
      refresh_microsoft_tokens: () => new Error("Microsoft is unavailable"),
      resolve_public_player_skin: () => ({ username: "Walker", skinUrl: "https://textures.minecraft.net/texture/public", variant: "slim" }),
    });
    const { account: next, changed } = await refreshOneAccount(env.invoke, account);
    expect(changed).toBe(true);
    expect(next).toMatchObject({ authState: "expired", profile: { skinUrl: "https://textures.minecraft.net/texture/public", skinVariant: "slim", availableCapes: [] } });
    expect(next.profile?.capeUrl).toBeUndefined();
  });

  it("with every service down only the capes go; a fresh account is not marked expired", async () => {
    const down = () => new Error("offline");
    const withCape = microsoft("m1", { profile: { ...microsoft("x").profile, capeUrl: "https://c", availableCapes: [{ id: "c", state: "ACTIVE", url: "https://c" }] } });
    const { env, state } = harness({ fetch_minecraft_profile: down, resolve_public_player_skin: down }, { accounts: [withCape], activeAccountId: "m1" });
    await refreshAllAccounts(env);
    expect(state.doc.accounts[0]).toMatchObject({ authState: "authenticated", profile: { availableCapes: [] } });
    expect(state.saved).toHaveLength(1);

    const plain = microsoft("m2");
    const second = harness({ fetch_minecraft_profile: down, resolve_public_player_skin: down }, { accounts: [plain], activeAccountId: "m2" });
    await refreshAllAccounts(second.env);
    expect(second.state.published).toEqual([]);
  });

  it("a game profile without skins keeps the old skin; nothing changed means nothing saved", async () => {
    const account = microsoft("m1");
    const { env, state } = harness({ fetch_minecraft_profile: () => ({ id: "u1", name: "Walker", skins: [], capes: [] }) }, { accounts: [account], activeAccountId: "m1" });
    await refreshAllAccounts(env);
    expect(state.published).toEqual([]);
    expect(state.saved).toEqual([]);
  });

  it("an account added while the refresh ran is kept", async () => {
    const account = microsoft("m1");
    let release: () => void = () => undefined;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const { env, state } = harness(
      { fetch_minecraft_profile: async () => (await gate, { id: "u1", name: "Renamed", skins: [], capes: [] }) },
      { accounts: [account], activeAccountId: "m1" },
    );
    const running = refreshAllAccounts(env);
    await Promise.resolve();
    state.doc = { ...state.doc, accounts: [...state.doc.accounts, { id: "offline-new", type: "OFFLINE", profile: { username: "New" } }] };
    release();
    await running;
    expect(state.doc.accounts.map((a) => [a.id, a.profile?.username])).toEqual([["m1", "Renamed"], ["offline-new", "New"]]);
  });
});
