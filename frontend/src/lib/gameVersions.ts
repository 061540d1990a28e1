interface ParsedVersion {
  numbers: number[];
  suffix: string;
}

function parseVersion(value: string): ParsedVersion {
  const pieces = value.trim().toLowerCase().split(/[-\s]/);
  const numbers = pieces[0].split(".").map((piece) => (/^\d+$/.test(piece) ? Number(piece) : -1));
  return { numbers, suffix: pieces.length > 1 ? pieces[1] : "" };
}

const natural = new Intl.Collator("en", { numeric: true });

/** Newest first: negative when `a` sorts before `b`. */
export function compareGameVersions(a: string, b: string): number {
  const left = parseVersion(a);
  const right = parseVersion(b);
  const length = Math.max(left.numbers.length, right.numbers.length);
  for (let i = 0; i < length; i += 1) {
    const difference = (right.numbers[i] ?? 0) - (left.numbers[i] ?? 0);
    if (difference !== 0) return difference;
  }
  if (left.suffix === right.suffix) return 0;
  if (!left.suffix) return -1;
  if (!right.suffix) return 1;
  return natural.compare(right.suffix, left.suffix);
}

const COMPANION_TARGETS = [
  { id: "fabric-1.21", minecraftVersion: "1.21", loader: "fabric" },
  { id: "fabric-1.21.1", minecraftVersion: "1.21.1", loader: "fabric" },
  { id: "fabric-1.21.4", minecraftVersion: "1.21.4", loader: "fabric" },
  { id: "fabric-1.21.11", minecraftVersion: "1.21.11", loader: "fabric" },
  { id: "fabric-26.2", minecraftVersion: "26.2", loader: "fabric" },
  { id: "fabric-26.3", minecraftVersion: "26.3", loader: "fabric" },
  { id: "fabric-26.4", minecraftVersion: "26.4", loader: "fabric" },
];

export function companionSupports(version: unknown, loader: unknown): boolean {
  if (typeof version !== "string" || typeof loader !== "string") return false;
  const v = version.trim();
  const l = loader.trim().toLowerCase();
  return COMPANION_TARGETS.some((row) => row.minecraftVersion === v && row.loader === l);
}
