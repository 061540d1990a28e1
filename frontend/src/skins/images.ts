import { invokeCommand } from "../lib/bridge";
import type { Account } from "../state/accounts";
import { normaliseTextureUrl } from "../state/accountRefresh";

/** The game's texture service: the only source heads are cut from. */
export const OFFICIAL_TEXTURE_HOST = "textures.minecraft.net";
const OFFICIAL_PREFIX = `https://${OFFICIAL_TEXTURE_HOST}/`;

export const STEVE_SKIN = "/steve.png";
export const STEVE_HEAD = "/steve-head.png";
export const OFFLINE_DEFAULT_SKIN = "/default-skin.png";

type Invoke = (name: string, args?: Record<string, unknown>) => Promise<unknown>;
let invoke: Invoke = (name, args) => invokeCommand(name, args);

/** Tests hand in their own back-end. */
export function setImageBackend(next: Invoke) {
  invoke = next;
}

const heads = new Map<string, Promise<string>>();
const headsInFlight = new Map<string, Promise<string>>();
const displayable = new Map<string, Promise<string>>();

const profileText = (account: Account, key: "skinUrl" | "activeSkinUrl" | "capeUrl" | "username") => {
  const value = account.profile?.[key];
  return typeof value === "string" ? value : undefined;
};

export function accountSkinUrl(account: Account | null | undefined): string {
  if (!account) return STEVE_SKIN;
  const skin = normaliseTextureUrl(profileText(account, "activeSkinUrl")) ?? normaliseTextureUrl(profileText(account, "skinUrl"));
  if (skin) return skin;
  return account.type === "OFFLINE" ? OFFLINE_DEFAULT_SKIN : STEVE_SKIN;
}

export function accountCapeUrl(account: Account | null | undefined): string | undefined {
  return account?.type === "MICROSOFT" ? normaliseTextureUrl(profileText(account, "capeUrl")) : undefined;
}

export function accountHeadUrl(account: Account | null | undefined): Promise<string> {
  if (!account || account.type !== "MICROSOFT") return Promise.resolve(STEVE_HEAD);
  const pending = headsInFlight.get(account.id);
  if (pending) return pending;
  const request = (async () => {
    let skin = normaliseTextureUrl(profileText(account, "activeSkinUrl")) ?? normaliseTextureUrl(profileText(account, "skinUrl"));
    const username = profileText(account, "username");
    if (username) {
      try {
        const answer = (await invoke("resolve_public_player_skin", { username })) as Record<string, unknown> | null;
        skin = normaliseTextureUrl(answer?.skinUrl) ?? skin;
      } catch {
        // The account's own skin stands.
      }
    }
    if (!skin || !skin.startsWith(OFFICIAL_PREFIX)) return STEVE_HEAD;
    const key = `${account.id}:${skin}`;
    let head = heads.get(key);
    if (!head) {
      head = invoke("resolve_skin_head_data_url", { skinUrl: skin }).then(
        (answer) => (typeof answer === "string" && answer.startsWith("data:image/") ? answer : STEVE_HEAD),
        () => STEVE_HEAD,
      );
      heads.set(key, head);
    }
    return head;
  })().finally(() => {
    if (headsInFlight.get(account.id) === request) headsInFlight.delete(account.id);
  });
  headsInFlight.set(account.id, request);
  return request;
}

/** An address the page may show: page and in-memory images as they are, remote ones through the back-end. */
export function displayableImageUrl(url: unknown): Promise<string> {
  const address = normaliseTextureUrl(url) ?? STEVE_SKIN;
  if (address.startsWith("data:") || address.startsWith("blob:") || address.startsWith("/")) return Promise.resolve(address);
  let cached = displayable.get(address);
  if (!cached) {
    cached = invoke("fetch_remote_bytes", { url: address }).then(
      (bytes) => {
        if (!Array.isArray(bytes) || bytes.length < 128) return address;
        return URL.createObjectURL(new Blob([Uint8Array.from(bytes as number[])], { type: "image/png" }));
      },
      () => address,
    );
    displayable.set(address, cached);
  }
  return cached;
}

export function preloadImage(address: string): Promise<void> {
  if (typeof Image === "undefined") return Promise.resolve();
  return new Promise((resolve) => {
    const img = new Image();
    const timer = setTimeout(resolve, 2200);
    const done = () => {
      clearTimeout(timer);
      resolve();
    };
    img.onload = () => (typeof img.decode === "function" ? img.decode().then(done, done) : done());
    img.onerror = done;
    img.src = address;
  });
}

export async function preloadAccountImages(accounts: readonly Account[]): Promise<void> {
  const work: Promise<unknown>[] = [];
  for (const account of accounts) {
    work.push(displayableImageUrl(accountSkinUrl(account)).then(preloadImage));
    if (account.type === "MICROSOFT") {
      work.push(accountHeadUrl(account).then(preloadImage));
      const cape = accountCapeUrl(account);
      if (cape) work.push(displayableImageUrl(cape).then(preloadImage));
    }
  }
  await Promise.allSettled(work);
}

export function forgetAccountImages(accountId?: string) {
  if (accountId === undefined) {
    heads.clear();
    headsInFlight.clear();
    return;
  }
  headsInFlight.delete(accountId);
  for (const key of [...heads.keys()]) if (key.startsWith(`${accountId}:`)) heads.delete(key);
}
