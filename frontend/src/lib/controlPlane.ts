import { appConfig } from "./appConfig";
import { companionSupports, compareGameVersions } from "./gameVersions";

export interface HomeBanner {
  id: string;
  image: string;
  alt: string;
  clickUrl: string;
  placement: string;
}

export interface PanoramaFace {
  index: number;
  imageHash: string;
  image: string;
}

export interface HomeContent {
  revision: string;
  background: string;
  banners: HomeBanner[];
  panorama: PanoramaFace[];
}

export type QuickStart = Record<string, unknown> & { id: string; minecraftVersion: string; skerryClientHud: boolean };

export interface ControlPlaneContent {
  homeContent: HomeContent;
  discordUrl: string;
  partners: unknown[];
  quickStarts: QuickStart[];
  fetchedAt: number;
}

type Obj = Record<string, unknown>;

const BUILT_IN_QUICK_STARTS: QuickStart[] = [];
const HASH = /^[0-9a-f]{64}$/;

const isObject = (value: unknown): value is Obj => !!value && typeof value === "object" && !Array.isArray(value);
const asText = (value: unknown) => (value === undefined || value === null ? "" : String(value));

export const emptyHomeContent = (): HomeContent => ({ revision: "", background: "", banners: [], panorama: [] });

export const emptyContent = (): ControlPlaneContent => ({
  homeContent: emptyHomeContent(),
  discordUrl: "",
  partners: [],
  quickStarts: [],
  fetchedAt: 0,
});

export function safeHttpsUrl(value: unknown): string {
  try {
    const url = new URL(String(value));
    if (url.protocol !== "https:" || url.username || url.password) return "";
    return url.href;
  } catch {
    return "";
  }
}

export function controlPlaneAssetUrl(hash: unknown, url: unknown, base = appConfig.apiBaseUrl): string {
  if (typeof hash === "string" && HASH.test(hash)) return `${base}/api/v1/assets/${hash}`;
  try {
    const origin = new URL(base);
    const resolved = new URL(String(url ?? ""), origin);
    return resolved.origin === origin.origin && resolved.pathname.startsWith("/api/v1/assets/") ? resolved.href : "";
  } catch {
    return "";
  }
}

function normaliseBanners(value: Obj, base: string): HomeBanner[] {
  const list = Array.isArray(value.banners) ? value.banners : [];
  const banners = list
    .filter((b): b is Obj => isObject(b) && b.enabled !== false)
    .slice(0, 6)
    .map((b) => ({
      id: asText(b.id),
      image: controlPlaneAssetUrl(b.imageHash, b.image, base),
      alt: asText(b.alt) || "SkerryClient news",
      clickUrl: safeHttpsUrl(b.clickUrl),
      placement: asText(b.placement) || "carousel",
    }))
    .filter((b) => b.image);
  if (banners.length === 0 && isObject(value.ad)) {
    const image = controlPlaneAssetUrl(value.ad.imageHash, value.ad.imageUrl, base);
    if (image) {
      banners.push({
        id: "legacy-ad",
        image,
        alt: asText(value.ad.alt) || "SkerryClient news",
        clickUrl: safeHttpsUrl(value.ad.clickUrl),
        placement: "right",
      });
    }
  }
  return banners;
}

function normalisePanorama(value: Obj, base: string): PanoramaFace[] {
  const list = Array.isArray(value.panorama) ? value.panorama : [];
  const faces = list
    .filter(isObject)
    .map((face) => ({
      index: Number(face.index),
      imageHash: asText(face.imageHash),
      image: controlPlaneAssetUrl(face.imageHash, face.image, base),
    }))
    .filter((f) => Number.isInteger(f.index) && f.index >= 0 && f.index <= 5 && HASH.test(f.imageHash) && f.image)
    .sort((a, b) => a.index - b.index);
  return faces.length === 6 && faces.every((face, i) => face.index === i) ? faces : [];
}

export function normaliseHomeContent(value: unknown, base = appConfig.apiBaseUrl): HomeContent {
  if (!isObject(value)) return emptyHomeContent();
  return {
    revision: asText(value.revision),
    background: controlPlaneAssetUrl(value.backgroundHash, value.background, base),
    banners: normaliseBanners(value, base),
    panorama: normalisePanorama(value, base),
  };
}

export function normaliseQuickStarts(value: unknown): QuickStart[] {
  if (!Array.isArray(value)) return [];
  const seen = new Set<string>();
  const entries: QuickStart[] = [];
  for (const entry of value) {
    if (!isObject(entry) || typeof entry.id !== "string" || typeof entry.minecraftVersion !== "string") continue;
    if (seen.has(entry.id)) continue;
    seen.add(entry.id);
    entries.push({
      ...entry,
      id: entry.id,
      minecraftVersion: entry.minecraftVersion,
      skerryClientHud: entry.skerryClientHud === true && companionSupports(entry.minecraftVersion, entry.loader),
    });
  }
  return entries.sort((a, b) => compareGameVersions(a.minecraftVersion, b.minecraftVersion));
}

const cacheKey = (base = appConfig.apiBaseUrl) => `skerryclient-control-plane-v2:${base}`;

function withFallback(content: ControlPlaneContent): ControlPlaneContent {
  return content.quickStarts.length > 0 ? content : { ...content, quickStarts: [...BUILT_IN_QUICK_STARTS] };
}

function withoutBuiltIns(content: ControlPlaneContent): ControlPlaneContent {
  return { ...content, quickStarts: content.quickStarts.filter((q) => !q.id.startsWith("dev-bundled-")) };
}

function readCache(base = appConfig.apiBaseUrl): ControlPlaneContent {
  let stored: unknown;
  try {
    const text = localStorage.getItem(cacheKey(base));
    stored = text ? JSON.parse(text) : null;
  } catch {
    stored = null;
  }
  if (!isObject(stored)) return emptyContent();
  return {
    homeContent: normaliseHomeContent(stored.homeContent, base),
    discordUrl: safeHttpsUrl(stored.discordUrl),
    partners: Array.isArray(stored.partners) ? stored.partners : [],
    quickStarts: normaliseQuickStarts(stored.quickStarts),
    fetchedAt: typeof stored.fetchedAt === "number" ? stored.fetchedAt : 0,
  };
}

export function cachedControlPlane(): ControlPlaneContent {
  return withFallback(readCache());
}

export async function fetchControlPlane(path: string, base = appConfig.apiBaseUrl): Promise<unknown> {
  if (!base) throw new Error("SKERRYCLIENT_API_BASE_URL is not configured");
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), 5000);
  try {
    const response = await fetch(`${base}${path}`, {
      headers: { Accept: "application/json" },
      cache: "no-store",
      signal: controller.signal,
    });
    if (!response.ok) throw new Error(`SkerryClient API returned ${response.status}`);
    return await response.json();
  } finally {
    clearTimeout(timer);
  }
}

export async function refreshControlPlane(start?: ControlPlaneContent, base = appConfig.apiBaseUrl): Promise<ControlPlaneContent> {
  const from = start ? withoutBuiltIns(start) : readCache(base);
  if (!base) return withFallback(from);
  const [partners, quick, home] = await Promise.allSettled([
    fetchControlPlane("/api/v1/partners", base),
    fetchControlPlane("/api/v1/quick-start", base),
    fetchControlPlane("/api/v1/home", base),
  ]);
  const homeValue = home.status === "fulfilled" ? home.value : undefined;
  const quickValue = quick.status === "fulfilled" && isObject(quick.value) ? quick.value : undefined;
  const content: ControlPlaneContent = {
    homeContent: home.status === "fulfilled" ? normaliseHomeContent(homeValue, base) : from.homeContent,
    discordUrl: home.status === "fulfilled" ? safeHttpsUrl(isObject(homeValue) ? homeValue.discordUrl : "") : from.discordUrl,
    partners: partners.status === "fulfilled" && Array.isArray(partners.value) ? partners.value : from.partners,
    quickStarts:
      quick.status === "fulfilled" ? normaliseQuickStarts(quickValue?.allPresets ?? quickValue?.presets) : from.quickStarts,
    fetchedAt: Date.now(),
  };
  try {
    localStorage.setItem(cacheKey(base), JSON.stringify(content));
  } catch {
    // A full or blocked storage only costs the offline copy.
  }
  return withFallback(content);
}

let inFlight: Promise<ControlPlaneContent> | null = null;

export function refreshControlPlaneOnce(base: ControlPlaneContent = cachedControlPlane()): Promise<ControlPlaneContent> {
  if (!inFlight) {
    inFlight = refreshControlPlane(base).finally(() => {
      inFlight = null;
    });
  }
  return inFlight;
}
