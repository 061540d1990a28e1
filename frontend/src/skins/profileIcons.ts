// Profile icons live in the page's storage only; the back-end never sees them.
export interface ProfileIconRecord {
  background: string;
  customImage?: string;
  symbol?: string;
}

export interface CatalogueEntry {
  id: string;
  name: string;
  type: "block" | "item";
  url: string;
}

export const ICON_BACKGROUND = "#263244";
const STORAGE_PREFIX = "skerryclient-profile-icon:";

export const renderBaseUrl = (): string => {
  const deployed = typeof window === "undefined" ? undefined : window.__SKERRYCLIENT_CONFIG__?.renderBaseUrl;
  const base = typeof deployed === "string" && deployed.trim() ? deployed : __SKERRY_RENDER_BASE_URL__;
  return base.trim().replace(/\/+$/, "");
};

export const defaultProfileIcon = (): ProfileIconRecord => ({ background: ICON_BACKGROUND });

export const hasCustomIcon = (icon: ProfileIconRecord | null | undefined) => !!(icon?.customImage || icon?.symbol);

const isDataImage = (value: unknown): value is string => typeof value === "string" && value.startsWith("data:image/");
const isPicture = (value: unknown): value is string => typeof value === "string" && /^(https?:\/\/|\/)/.test(value);

export function loadProfileIcon(profileId: string, storage: Storage = localStorage): ProfileIconRecord {
  try {
    const raw: unknown = JSON.parse(storage.getItem(STORAGE_PREFIX + profileId) ?? "null");
    if (!raw || typeof raw !== "object" || Array.isArray(raw)) return defaultProfileIcon();
    const record = raw as Record<string, unknown>;
    // A stored picture is shown as an image only: a data image or a plain web address, nothing else.
    if (isDataImage(record.customImage)) return { background: ICON_BACKGROUND, customImage: record.customImage };
    if (isPicture(record.symbol)) return { background: ICON_BACKGROUND, symbol: record.symbol };
    return defaultProfileIcon();
  } catch {
    return defaultProfileIcon();
  }
}

export function saveProfileIcon(profileId: string, icon: ProfileIconRecord, storage: Storage = localStorage) {
  try {
    storage.setItem(STORAGE_PREFIX + profileId, JSON.stringify(icon));
  } catch {
    // A full storage only loses the icon.
  }
}

export function blockRenderUrl(type: string, id: string, renderPath?: string, base = renderBaseUrl()): string {
  const address = renderPath
    ? renderPath.startsWith("http")
      ? renderPath
      : base + renderPath
    : `${base}/render/${type}/${encodeURIComponent(id)}.png`;
  return `${address}${address.includes("?") ? "&" : "?"}size=128&crop=true`;
}

export function parseRenderCatalogue(answer: unknown, listKey: string, type: "block" | "item", base = renderBaseUrl()): CatalogueEntry[] {
  if (!answer || typeof answer !== "object") return [];
  const list = (answer as Record<string, unknown>)[listKey];
  if (!Array.isArray(list)) return [];
  const entries: CatalogueEntry[] = [];
  for (const raw of list) {
    if (!raw || typeof raw !== "object") continue;
    const item = raw as Record<string, unknown>;
    const source = item.id ?? item.identifier;
    const id = (source === undefined || source === null ? "" : String(source)).replace(/^minecraft:/, "");
    if (!id) continue;
    const name = typeof item.name === "string" ? item.name : id.replaceAll("_", " ");
    entries.push({ id, name, type, url: blockRenderUrl(type, id, typeof item.render === "string" ? item.render : undefined, base) });
  }
  return entries;
}

const BUILTIN: Array<[string, string, "block" | "item"]> = [
  ["grass_block", "Grass Block", "block"],
  ["redstone_block", "Redstone Block", "block"],
  ["slime_block", "Slime Block", "block"],
  ["diamond_block", "Diamond Block", "block"],
  ["crafting_table", "Crafting Table", "block"],
  ["tnt", "TNT", "block"],
  ["diamond", "Diamond", "item"],
  ["diamond_sword", "Diamond Sword", "item"],
  ["diamond_pickaxe", "Diamond Pickaxe", "item"],
  ["golden_apple", "Golden Apple", "item"],
  ["ender_pearl", "Ender Pearl", "item"],
  ["totem_of_undying", "Totem", "item"],
  ["compass", "Compass", "item"],
  ["book", "Book", "item"],
];

export function builtinIconCatalogue(base = renderBaseUrl()): CatalogueEntry[] {
  return BUILTIN.map(([id, name, type]) => ({ id, name, type, url: blockRenderUrl(type, id, undefined, base) }));
}

export const ICON_API_UNAVAILABLE = "Minecraft icon API is unavailable. Showing the built-in fallback icons.";

/** The built-in list followed by the service's blocks and items it does not already hold. */
export async function loadIconCatalogue(fetcher: typeof fetch = fetch, base = renderBaseUrl()): Promise<CatalogueEntry[]> {
  const get = async (path: string, label: string) => {
    const response = await fetcher(`${base}${path}`);
    if (!response.ok) throw new Error(`${label} API returned ${response.status}`);
    return response.json();
  };
  const [blocks, items] = await Promise.all([get("/api/blocks", "Blocks"), get("/api/items", "Items")]);
  const builtin = builtinIconCatalogue(base);
  const parsed = [...parseRenderCatalogue(blocks, "blocks", "block", base), ...parseRenderCatalogue(items, "items", "item", base)];
  if (!parsed.length) return builtin;
  const known = new Set(builtin.map((e) => `${e.type}:${e.id}`));
  return [...builtin, ...parsed.filter((e) => !known.has(`${e.type}:${e.id}`))];
}

export function filterCatalogue(list: readonly CatalogueEntry[], search: string): CatalogueEntry[] {
  const needle = search.trim().toLowerCase();
  return list.filter((e) => `${e.name} ${e.id} ${e.type}`.toLowerCase().includes(needle)).slice(0, 120);
}
