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
  recommendedMemoryMb: 4096,
  ramGb: 16,
  cpu: "Preview CPU · 8 cores",
  gpu: "Preview GPU",
};

export const SAMPLE_JAVA_RUNTIMES = [8, 17, 21, 25].map((majorVersion) => ({
  majorVersion,
  installed: majorVersion === 25,
  path: majorVersion === 25 ? "/preview/SkerryClient/java/temurin-25/bin/java" : null,
}));

export const SAMPLE_SYSTEM_JAVA = [
  {
    path: "/usr/lib/jvm/java-21/bin/java",
    displayName: "OpenJDK 21",
    majorVersion: 21,
    version: "21.0.5",
    source: "the system's Java folder",
    vendor: "Preview",
  },
];

export const SAMPLE_DIRECTORIES = {
  install: "/preview/Applications/SkerryClient.app",
  config: "/preview/Library/Application Support/SkerryClient",
  java: "/preview/Library/Application Support/SkerryClient/java",
  logs: "/preview/Library/Logs/SkerryClient",
};

/** A few lines of a game starting, for the console in preview. */
export const SAMPLE_GAME_LOG = [
  "[12:00:01] [main/INFO]: Loading Minecraft with Fabric Loader",
  "[12:00:02] [main/INFO]: Setting user: Player",
  "[12:00:04] [Render thread/INFO]: Backend library: LWJGL version 3.3.3",
  "[12:00:06] [Render thread/INFO]: Reloading ResourceManager: vanilla, fabric",
  "[12:00:09] [Render thread/INFO]: Sound engine started",
  "[12:00:10] [Render thread/INFO]: Created: 1024x512x4 minecraft:textures/atlas/blocks.png-atlas",
];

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

export const PLACEHOLDER_GAME_DIR = "/preview/Library/Application Support/SkerryClient/game";
