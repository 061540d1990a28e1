import { normaliseTextureUrl } from "../state/accountRefresh";

export const MAX_SAVED_SKINS = 8;
export const DEFAULT_SKIN_ID = "skerryclient-default-offline-skin";
export const DEFAULT_SKIN_ORIGIN = "skerryclient-default";
export const WEEKLY_CACHE_KEY = "skerryclient-namemc-weekly-v4";
export const WEEKLY_FRESH_MS = 6 * 60 * 60 * 1000;
export const WEEKLY_MAX_ITEMS = 32;
export const MAX_SKIN_BYTES = 262_144;
export const NAMEMC_IMAGE_HOST = "s.namemc.com";

export const SKIN_MESSAGES = {
  notPng: "Minecraft skins must be PNG files.",
  tooLarge: "Skin PNG is unexpectedly large (max 256 KB).",
  wrongSize: "Use a standard 64×64 Minecraft Java skin PNG.",
  unreadable: "Could not read skin PNG.",
  textureUnavailable: "Could not load the skin texture.",
  fullOnAdd: "Saved skins full. You can save up to 8 skins. Delete one to add another.",
  fullOnApply: "Saved skins full. You can save up to 8 skins. Delete one to apply and save another.",
  fullButton: "Saved skins full. Delete one of your 8 saved skins to add another.",
} as const;

export type SkinVariant = "classic" | "slim";

export interface SkinLibraryEntry {
  id: string;
  name: string;
  texture: string;
  variant: SkinVariant;
  cape?: "none" | "current";
  capeId: string | null;
  capeUrl?: string;
  sourceUrl?: string;
  origin?: string;
  fingerprint: string;
  createdAt: string;
  lastUsedAt: string;
  favorite: boolean;
  builtInDefault: boolean;
  contentHash?: string;
}

export interface Cape {
  id: string;
  url: string;
  alias?: string;
  state?: string;
}

type Json = Record<string, unknown>;
const isObject = (value: unknown): value is Json => !!value && typeof value === "object" && !Array.isArray(value);
const nonBlank = (value: unknown): value is string => typeof value === "string" && value.trim() !== "";

export const readVariant = (value: unknown): SkinVariant => (value === "slim" ? "slim" : "classic");

/** The texture as compared: the normalised address, else the text itself, trimmed. */
export function textureKey(texture: unknown): string {
  const text = typeof texture === "string" ? texture : "";
  return normaliseTextureUrl(text) ?? text.trim();
}

/** 32-bit FNV-1a over the UTF-16 code units of the texture key, with the key's length. */
export function skinFingerprint(texture: unknown): string {
  const key = textureKey(texture);
  let hash = 2166136261;
  for (let i = 0; i < key.length; i += 1) {
    hash ^= key.charCodeAt(i);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return `fnv1a:${hash.toString(16).padStart(8, "0")}:${key.length}`;
}

export function newSkinId(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  return `skin-${Date.now()}-${Math.random().toString(36).slice(2, 10).padEnd(8, "0")}`;
}

export function activeCapeId(capes: readonly Cape[]): string | null {
  return capes.find((cape) => cape.state === "ACTIVE")?.id ?? null;
}

/** The capes of an account record that are usable: objects with a text id and address. */
export function accountCapes(account: { type?: string; profile?: Json } | null | undefined): Cape[] {
  if (!account || account.type !== "MICROSOFT") return [];
  const list = account.profile?.availableCapes;
  if (!Array.isArray(list)) return [];
  return list.filter((cape): cape is Cape => isObject(cape) && typeof cape.id === "string" && typeof cape.url === "string");
}

export function normaliseSkinEntry(value: unknown, capes: readonly Cape[] = []): SkinLibraryEntry | null {
  if (!isObject(value) || !nonBlank(value.id) || !nonBlank(value.texture)) return null;
  const now = new Date().toISOString();
  const cape = value.cape === "none" || value.cape === "current" ? value.cape : undefined;
  const capeId =
    typeof value.capeId === "string" || value.capeId === null ? (value.capeId as string | null) : cape === "none" ? null : activeCapeId(capes);
  const createdAt = typeof value.createdAt === "string" && value.createdAt ? value.createdAt : now;
  const entry: SkinLibraryEntry = {
    id: value.id,
    name: typeof value.name === "string" ? value.name.trim() : "",
    texture: value.texture,
    variant: readVariant(value.variant),
    capeId,
    fingerprint: nonBlank(value.fingerprint) ? value.fingerprint : skinFingerprint(value.texture),
    createdAt,
    lastUsedAt: typeof value.lastUsedAt === "string" && value.lastUsedAt ? value.lastUsedAt : typeof value.createdAt === "string" ? createdAt : now,
    favorite: value.favorite === true,
    builtInDefault: value.builtInDefault === true,
  };
  if (cape) entry.cape = cape;
  if (typeof value.capeUrl === "string" && value.capeUrl) entry.capeUrl = value.capeUrl;
  if (typeof value.sourceUrl === "string" && value.sourceUrl) entry.sourceUrl = value.sourceUrl;
  if (typeof value.origin === "string" && value.origin) entry.origin = value.origin;
  if (typeof value.contentHash === "string" && value.contentHash) entry.contentHash = value.contentHash;
  return entry;
}

export const DEFAULT_SKIN_ENTRY: SkinLibraryEntry = {
  id: DEFAULT_SKIN_ID,
  name: "Default",
  texture: "/default-skin.png",
  variant: "classic",
  cape: "none",
  capeId: null,
  origin: DEFAULT_SKIN_ORIGIN,
  fingerprint: skinFingerprint("/default-skin.png"),
  createdAt: "1970-01-01T00:00:00.000Z",
  lastUsedAt: "1970-01-01T00:00:00.000Z",
  favorite: false,
  builtInDefault: true,
};

/** Keeps the first entry of each key (its fingerprint, else its texture key), at most `limit`. */
export function dedupeSkins(list: readonly SkinLibraryEntry[], limit = MAX_SAVED_SKINS): SkinLibraryEntry[] {
  const seen = new Set<string>();
  const kept: SkinLibraryEntry[] = [];
  for (const entry of list) {
    if (kept.length >= limit) break;
    const key = entry.fingerprint || textureKey(entry.texture);
    if (!key || seen.has(key)) continue;
    seen.add(key);
    kept.push(entry);
  }
  return kept;
}

/** As `dedupeSkins`, but the same image under two addresses also counts as one skin. */
export async function dedupeByContent(list: readonly SkinLibraryEntry[], hash: (texture: string) => Promise<string> = skinContentHash): Promise<SkinLibraryEntry[]> {
  const seen = new Set<string>();
  const kept: SkinLibraryEntry[] = [];
  for (const entry of list) {
    if (kept.length >= MAX_SAVED_SKINS) break;
    const key = (await hash(entry.texture)) || entry.fingerprint || textureKey(entry.texture);
    if (!key || seen.has(key)) continue;
    seen.add(key);
    kept.push(entry);
  }
  return kept;
}

export async function skinContentHash(texture: string): Promise<string> {
  try {
    if (typeof crypto === "undefined" || !crypto.subtle) return "";
    const response = await fetch(texture, { cache: "force-cache" });
    if (!response.ok) return "";
    const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", await response.arrayBuffer()));
    return `sha256:${[...digest.slice(0, 16)].map((b) => b.toString(16).padStart(2, "0")).join("")}`;
  } catch {
    return "";
  }
}

export function normaliseLibrary(list: unknown, capes: readonly Cape[] = []): SkinLibraryEntry[] {
  if (!Array.isArray(list)) return [];
  return dedupeSkins(list.map((value) => normaliseSkinEntry(value, capes)).filter((e): e is SkinLibraryEntry => e !== null));
}

/** An offline account always lists the built-in default first; it never counts as a saved skin. */
export function shownLibrary(saved: readonly SkinLibraryEntry[], offline: boolean): SkinLibraryEntry[] {
  if (!offline) return [...saved];
  const defaultKey = textureKey(DEFAULT_SKIN_ENTRY.texture);
  return [DEFAULT_SKIN_ENTRY, ...saved.filter((e) => e.id !== DEFAULT_SKIN_ID && textureKey(e.texture) !== defaultKey)];
}

/** The saved entry that is the same skin: by id, origin, fingerprint or texture key, in that order. */
export function findSaved(
  saved: readonly SkinLibraryEntry[],
  { id, origin, fingerprint, texture }: { id?: string; origin?: string; fingerprint?: string; texture?: string },
): SkinLibraryEntry | undefined {
  const key = texture ? textureKey(texture) : "";
  return (
    (id ? saved.find((e) => e.id === id) : undefined) ??
    (origin ? saved.find((e) => e.origin === origin) : undefined) ??
    (fingerprint ? saved.find((e) => e.fingerprint === fingerprint) : undefined) ??
    (key ? saved.find((e) => textureKey(e.texture) === key) : undefined)
  );
}

// --- Skin files -------------------------------------------------------------------------------

function readAsDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === "string" ? resolve(reader.result) : reject(new Error(SKIN_MESSAGES.unreadable)));
    reader.onerror = () => reject(new Error(SKIN_MESSAGES.unreadable));
    reader.readAsDataURL(blob);
  });
}

/** Width and height from a PNG's header; null when the bytes are not a PNG. */
export function pngSize(bytes: Uint8Array): { width: number; height: number } | null {
  const signature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  if (bytes.length < 24 || signature.some((b, i) => bytes[i] !== b)) return null;
  if (String.fromCharCode(...bytes.slice(12, 16)) !== "IHDR") return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return { width: view.getUint32(16), height: view.getUint32(20) };
}

/** Checks a chosen or dropped file and reads it as a PNG data URL. */
export async function readSkinFile(file: Blob & { name?: string }): Promise<string> {
  const named = typeof file.name === "string" && file.name.toLowerCase().endsWith(".png");
  if (file.type !== "image/png" && !named) throw new Error(SKIN_MESSAGES.notPng);
  if (file.size > MAX_SKIN_BYTES) throw new Error(SKIN_MESSAGES.tooLarge);
  let bytes: Uint8Array;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch {
    throw new Error(SKIN_MESSAGES.unreadable);
  }
  const size = pngSize(bytes);
  if (!size || size.width !== 64 || size.height !== 64) throw new Error(SKIN_MESSAGES.wrongSize);
  const dataUrl = await readAsDataUrl(new Blob([bytes as BlobPart], { type: "image/png" }));
  return dataUrl.replace(/^data:[^;,]*/, "data:image/png");
}

type Invoke = (name: string, args?: Record<string, unknown>) => Promise<unknown>;

/** Any texture as a checked PNG data URL: fetched by the page, else through the back-end. */
export async function textureToDataUrl(invoke: Invoke, texture: string): Promise<string> {
  if (texture.startsWith("data:image/png;base64,")) return texture;
  try {
    const response = await fetch(texture);
    if (!response.ok) throw new Error(SKIN_MESSAGES.textureUnavailable);
    const blob = await response.blob();
    return await readSkinFile(Object.assign(blob, { name: "skerryclient-skin.png" }));
  } catch {
    const bytes = await invoke("fetch_remote_bytes", { url: texture });
    const array = Uint8Array.from(Array.isArray(bytes) ? (bytes as number[]) : []);
    return readSkinFile(Object.assign(new Blob([array], { type: "image/png" }), { name: "skerryclient-skin.png" }));
  }
}

// --- Weekly picks -----------------------------------------------------------------------------

export interface WeeklyItem {
  id: string;
  texture: string;
  variant?: string;
  previewUrl?: string;
  textureSourceUrl?: string;
  sourceUrl?: string;
  resolved?: boolean;
}

export function isWeeklyItem(value: unknown): value is WeeklyItem {
  if (!isObject(value) || typeof value.id !== "string" || typeof value.texture !== "string") return false;
  if (value.texture.startsWith("data:image/png;base64,")) return true;
  try {
    const url = new URL(value.texture);
    return url.protocol === "https:" && url.hostname === NAMEMC_IMAGE_HOST && url.pathname.startsWith("/i/");
  } catch {
    return false;
  }
}

export const validWeekly = (list: unknown): WeeklyItem[] => (Array.isArray(list) ? list.filter(isWeeklyItem).slice(0, WEEKLY_MAX_ITEMS) : []);

export function readWeeklyCache(storage: Storage = localStorage): { fetchedAt: number; items: WeeklyItem[] } {
  try {
    const parsed: unknown = JSON.parse(storage.getItem(WEEKLY_CACHE_KEY) ?? "null");
    if (!isObject(parsed)) return { fetchedAt: 0, items: [] };
    return { fetchedAt: Number(parsed.fetchedAt) || 0, items: validWeekly(parsed.items) };
  } catch {
    return { fetchedAt: 0, items: [] };
  }
}

export function writeWeeklyCache(items: WeeklyItem[], fetchedAt: number, storage: Storage = localStorage) {
  try {
    storage.setItem(WEEKLY_CACHE_KEY, JSON.stringify({ fetchedAt, items }));
  } catch {
    // A full or blocked storage only costs the next open a fetch.
  }
}

/** The NameMC picture of a weekly skin's body, for tiles without a preview of their own. */
export function weeklyBodyRender(item: WeeklyItem): string {
  const query = new URLSearchParams({ id: item.id, model: readVariant(item.variant), theta: "30", phi: "18", time: "90", width: "360", height: "520" });
  return `https://${NAMEMC_IMAGE_HOST}/3d/skin/body.png?${query}`;
}
