// Sample answers of the real result shapes, for working on the screens in an ordinary browser.

const RELEASES = ["1.21.11", "1.21.10", "1.21.8", "1.21.4", "1.21.1", "1.21", "1.20.6", "1.20.4", "1.20.1", "1.8.9"];

export const SAMPLE_MANIFEST = {
  latest: { release: "1.21.11", snapshot: "26w14a" },
  versions: [
    { id: "26w14a", type: "snapshot", releaseTime: "2026-04-01T10:00:00+00:00" },
    ...RELEASES.map((id, index) => ({
      id,
      type: "release",
      releaseTime: new Date(Date.UTC(2025, 11 - index, 1)).toISOString(),
    })),
  ],
};

export const SAMPLE_PRESETS = [
  { id: "performance", name: "Performance", description: "Sodium, Lithium and friends", loader: "fabric" },
  { id: "performance-plus", name: "Performance+", description: "Performance with shaders support", loader: "fabric" },
  { id: "visual", name: "Visual", description: "Shaders and visual polish", loader: "fabric" },
];

export const SAMPLE_HARDWARE = {
  cpuName: "Preview CPU",
  cpuCores: 8,
  totalMemoryMb: 16384,
  gpuName: "Preview GPU",
  os: "preview",
};

export const SAMPLE_JAVA_RUNTIMES = [8, 17, 21, 25].map((major) => ({
  major,
  installed: major === 25,
  path: major === 25 ? "C:\\SkerryClient\\runtimes\\java-25\\bin\\javaw.exe" : null,
}));

export const SAMPLE_SYSTEM_JAVA = [{ path: "C:\\Program Files\\Java\\jdk-21\\bin\\javaw.exe", major: 21, vendor: "Preview" }];

export const SAMPLE_SEARCH = {
  hits: [
    { projectId: "preview-sodium", slug: "sodium", title: "Sodium", description: "Rendering engine replacement", downloads: 35400, projectType: "mod" },
    { projectId: "preview-iris", slug: "iris", title: "Iris Shaders", description: "Shader support", downloads: 21800, projectType: "mod" },
  ],
  totalHits: 2,
  offset: 0,
  limit: 20,
};

const TRENDING_BASE = ["alex", "steve", "noor", "sunny", "ari", "kai", "efe", "zuri"];

export function sampleTrendingSkins() {
  return Array.from({ length: 32 }, (_, index) => {
    const name = TRENDING_BASE[index % TRENDING_BASE.length];
    const texture = `preview-${name}`;
    return {
      id: `${texture}-${index}`,
      name,
      variant: "classic",
      texture,
      textureSourceUrl: "/steve.png",
      previewUrl: "/steve.png",
      sourceUrl: "",
      resolved: false,
    };
  });
}

export const PLACEHOLDER_GAME_DIR = "C:\\Users\\Player\\AppData\\Roaming\\.skerryclient";
