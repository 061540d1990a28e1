// Preview answers of the profile, quick-start and content commands, in the real commands' shapes.
type Args = Record<string, unknown>;
type Json = Record<string, unknown>;

const PROFILES_KEY = "skerryclient-preview-profiles";
const CONTENT_KEY = "skerryclient-preview-content";

function read<T>(key: string, fallback: T): T {
  try {
    const text = localStorage.getItem(key);
    return text === null ? fallback : (JSON.parse(text) as T);
  } catch {
    return fallback;
  }
}

const write = (key: string, value: unknown) => localStorage.setItem(key, JSON.stringify(value));
const profiles = () => {
  const list = read<unknown>(PROFILES_KEY, []);
  return Array.isArray(list) ? (list as Json[]) : [];
};

const CATALOGUE = [
  { projectId: "AANobbMI", slug: "sodium", title: "Sodium", type: "mod", author: "jellysquid3", downloads: 35_400_000, categories: ["optimization", "fabric"], description: "A modern rendering engine" },
  { projectId: "gvQqBUqZ", slug: "lithium", title: "Lithium", type: "mod", author: "jellysquid3", downloads: 21_800_000, categories: ["optimization"], description: "Game logic optimisations" },
  { projectId: "faithful", slug: "faithful-32x", title: "Faithful 32x", type: "resourcepack", author: "Faithful Resource Pack", downloads: 9_100_000, categories: ["32x"], description: "The classic look at twice the resolution" },
  { projectId: "complementary", slug: "complementary-reimagined", title: "Complementary Reimagined", type: "shader", author: "EminGT", downloads: 7_500_000, categories: ["realistic"], description: "Shaders for every machine" },
  { projectId: "terralith", slug: "terralith", title: "Terralith", type: "datapack", author: "Stardust Labs", downloads: 3_200_000, categories: ["worldgen"], description: "New biomes from vanilla blocks" },
];

// What an untrusted creator can write: the page must draw it without running any of it.
const HOSTILE_BODY = [
  "# Faithful 32x",
  "A **faithful** pack. [Homepage](https://faithfulpack.net) · [bad](javascript:alert(1))",
  "<script>window.__pwned = 'script'</script>",
  "<img src=x onerror=\"window.__pwned='img'\">",
  "<a href=\"javascript:window.__pwned='link'\">click</a> <iframe src=\"https://example.invalid\"></iframe>",
  "<div onclick=\"window.__pwned='div'\" style=\"position:fixed;inset:0\">covered</div>",
  "| Size | Style |\n|---|---|\n| 32x | classic |",
].join("\n\n");

const PROVISION_STEPS: Array<[string, number, string]> = [
  ["loader", 8, "Preparing Fabric loader"],
  ["mods", 40, "Installing Sodium"],
  ["skerryui", 82, "Preparing SkerryUI"],
  ["complete", 100, "Profile dependencies ready"],
];

type Installed = Record<string, Json[]>;
const installedKey = (a: Args) => `${a.profileId}:${a.contentType}:${a.worldName ?? ""}`;
const installedAll = () => read<Installed>(CONTENT_KEY, {});

function release(slug: string, n: number): Json {
  return { id: `${slug}-v${n}`, name: `${slug} ${n}.0`, version_number: `${n}.0.0`, version_type: "release", date_published: `2026-0${n}-01T00:00:00Z`, changelog: n === 2 ? "Faster chunk meshing" : "" };
}

export const PROFILE_PREVIEW_HANDLERS: Record<string, (args: Args) => unknown> = {
  update_profile: (args) => {
    const list = profiles();
    const profile = list.find((p) => p.id === args.id);
    if (!profile) throw new Error("Profile not found");
    for (const key of ["name", "version", "memory", "memoryAuto", "modLoader", "modPreset", "loaderVersion"]) if (key in args) profile[key] = args[key];
    write(PROFILES_KEY, list);
    return profile;
  },
  get_profile_feature_states: () =>
    Object.fromEntries(profiles().map((p) => [p.id, { skerryUiInstalled: false, optimizationPackInstalled: p.modLoader === "fabric" && Boolean(p.modPreset), loaderVersion: p.loaderVersion || null }])),
  get_optimization_pack_catalog: () => ({
    packs: ["1.21.11", "1.21.4", "1.21.1"].map((v) => ({ id: `fabric-${v}`, minecraftVersion: v, loader: "fabric", presetId: "performance-plus", quickStart: true, skerryClientHud: true, settings: {} })),
  }),
  get_profile_game_dir: (args) => `/preview/profiles/${String(args.profileId ?? "")}`,
  verify_profile_integrity: () => ({ checked: 412, missing: 0, corrupted: 0 }),
  get_mod_loader_versions: (args) =>
    args.modLoader === "fabric" ? ["0.17.2", "0.17.1", "0.16.14"] : args.modLoader === "neoforge" ? ["21.4.150", "21.4.140"] : args.modLoader === "forge" ? ["54.1.0"] : [],
  provision_profile_dependencies: async () => {
    for (const [stage, percentage, message] of PROVISION_STEPS) {
      window.dispatchEvent(new CustomEvent("skerryclient:mod-install-progress", { detail: { stage, percentage, message } }));
      await new Promise((resolve) => setTimeout(resolve, 350));
    }
    return { provisioned: true };
  },
  search_modrinth_content: (args) => {
    const query = String(args.query ?? "").toLowerCase();
    return CATALOGUE.filter((p) => p.type === args.contentType && (!query || p.title.toLowerCase().includes(query))).map((p) => ({
      project_id: p.projectId, slug: p.slug, title: p.title, description: p.description, icon_url: "", author: p.author, downloads: p.downloads, categories: p.categories, is_compatible: true,
    }));
  },
  get_modrinth_content_details: (args) => {
    const p = CATALOGUE.find((c) => c.slug === args.slug);
    return {
      title: p?.title ?? args.slug, description: p?.description ?? "", body: p?.slug === "faithful-32x" ? HOSTILE_BODY : `## ${p?.title ?? ""}\n\n${p?.description ?? ""}`,
      author: p?.author, downloads: p?.downloads ?? 0, follows: 1200, versions: ["1.21.11", "1.21.4"], loaders: ["fabric"], environment: { client: "required" },
      gallery: [], links: { source_url: "https://example.invalid/source" }, latest_version_id: `${args.slug}-v2`, is_compatible: true,
    };
  },
  list_modrinth_content_versions: (args) => [release(String(args.slug), 2), release(String(args.slug), 1)],
  get_profile_worlds: () => ["New World", "Creative Flat"],
  get_installed_content: (args) => ({ items: installedAll()[installedKey(args)] ?? [], untracked_files: [] }),
  get_content_updates: (args) => ({
    items: (installedAll()[installedKey(args)] ?? [])
      .filter((i) => i.version_id !== `${i.slug}-v2`)
      .map((i) => ({ slug: i.slug, update_available: true, latest_version: "2.0.0", latest_version_id: `${i.slug}-v2`, changelog: "" })),
  }),
  install_modrinth_content: (args) => {
    const all = installedAll();
    const key = installedKey(args);
    const p = CATALOGUE.find((c) => c.slug === args.slug);
    const versionId = String(args.versionId ?? `${args.slug}-v2`);
    const item = {
      provider: "modrinth", project_id: args.projectId, slug: args.slug, name: p?.title ?? args.slug, title: p?.title ?? args.slug,
      filename: `${args.slug}.zip`, version: versionId.endsWith("v1") ? "1.0.0" : "2.0.0", version_id: versionId, file_size: 1_048_576, icon_url: "",
      update_available: false, latest_version: null, latest_version_id: null,
    };
    all[key] = [...(all[key] ?? []).filter((i) => i.slug !== args.slug), item];
    write(CONTENT_KEY, all);
    return item;
  },
  remove_installed_content: (args) => {
    const all = installedAll();
    const key = installedKey(args);
    all[key] = (all[key] ?? []).filter((i) => i.slug !== args.slug);
    write(CONTENT_KEY, all);
    return { removed: true };
  },
  install_manual_mod: () => null,
};
