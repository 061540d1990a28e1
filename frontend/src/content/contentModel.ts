type Json = Record<string, unknown>;

export interface ContentKind {
  id: string;
  label: string;
  description: string;
}

export const CONTENT_KINDS: readonly ContentKind[] = [
  { id: "mod", label: "Mods", description: "Gameplay and performance" },
  { id: "modpack", label: "Modpacks", description: "Complete experiences" },
  { id: "resourcepack", label: "Resource packs", description: "Textures and sounds" },
  { id: "shader", label: "Shaders", description: "Lighting and visuals" },
  { id: "datapack", label: "Data packs", description: "Per-world content" },
];

export const str = (v: unknown) => (typeof v === "string" ? v : "");

/** Only mods and modpacks are tied to the profile's loader. */
export function loaderFor(kind: string, profile: Json): string | null {
  return kind === "mod" || kind === "modpack" ? str(profile.modLoader) || null : null;
}

export function installedAsProject(item: Json): Json {
  const local = item.provider === "local";
  const project: Json = {
    provider: "modrinth",
    project_id: str(item.project_id) || str(item.slug),
    slug: item.slug,
    title: str(item.name) || str(item.title) || str(item.slug),
    description: local ? "This file was found in the profile and is not linked to a Modrinth project." : "Installed content managed by SkerryClient.",
    icon_url: item.icon_url,
    latest_version: item.latest_version,
    latest_version_id: item.latest_version_id,
    is_compatible: true,
  };
  if (local) {
    project.body = `Local file: ${str(item.filename) || str(item.slug)}`;
    project.author = "Local file";
  }
  return project;
}

/** Update entries laid over the installed items with the same slug. */
export function overlayUpdates(items: readonly Json[], updates: unknown): Json[] {
  const list = Array.isArray((updates as Json | null)?.items) ? ((updates as Json).items as Json[]) : [];
  const bySlug = new Map(list.filter((u) => typeof u?.slug === "string").map((u) => [u.slug as string, u]));
  return items.map((item) => {
    const update = bySlug.get(str(item.slug));
    if (!update) return item;
    const over: Json = { ...item };
    for (const key of ["update_available", "latest_version", "latest_version_id", "changelog"]) if (key in update) over[key] = update[key];
    return over;
  });
}

export function filterInstalled(items: readonly Json[], filter: string): Json[] {
  const needle = filter.trim().toLowerCase();
  if (!needle) return [...items];
  return items.filter((item) => ["name", "title", "slug", "filename"].some((key) => str(item[key]).toLowerCase().includes(needle)));
}

export function releaseDate(value: unknown): string {
  if (value === null || value === undefined || value === "") return "Unknown date";
  const date = new Date(String(value));
  return Number.isNaN(date.getTime()) ? String(value) : date.toLocaleDateString();
}

export function updateAllSummary(ok: number, failed: number): { text: string; tone: string } {
  if (failed === 0) return { text: `${ok} content ${ok === 1 ? "item" : "items"} updated`, tone: "success" };
  return { text: `${ok} updated, ${failed} failed`, tone: "error" };
}

/** The items "Update all" works on: catalogue items that name the release to move to. */
export const updatableItems = (items: readonly Json[]) =>
  items.filter((item) => item.provider === "modrinth" && item.update_available === true && str(item.latest_version_id));

/**
 * The card's line beside the download count: an installed item's newer release, else whether the
 * project fits this profile (a hit without "is_compatible" counts as fitting).
 */
export function compatibilityLine(project: Json, installed: Json | null): string {
  if (installed?.update_available === true) return `New ${str(installed.latest_version) || "version"}`;
  return project.is_compatible === false ? "Different profile version" : "Profile compatible";
}

export const SEARCH_DELAY_MS = 250;
export const SEARCH_LIMIT = 24;
