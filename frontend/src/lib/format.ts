const UNITS = ["B", "KB", "MB", "GB", "TB"];

export function formatBytes(n: number): string {
  if (!Number.isFinite(n) || n <= 0) return "0 B";
  let unit = 0;
  while (unit < UNITS.length - 1 && n >= 1024 ** (unit + 1)) unit += 1;
  const value = n / 1024 ** unit;
  return `${unit >= 2 ? value.toFixed(1) : Math.round(value)} ${UNITS[unit]}`;
}

export function capitalise(value: unknown): string {
  const text = String(value ?? "");
  return text.charAt(0).toUpperCase() + text.slice(1);
}

const compact = new Intl.NumberFormat("en", { notation: "compact", maximumFractionDigits: 1 });

export function compactNumber(n = 0): string {
  return compact.format(n);
}

const shortDate = new Intl.DateTimeFormat("en-US", { month: "short", day: "numeric", year: "numeric" });

export function formatDate(value: unknown): string {
  if (value === null || value === undefined || value === "") return "Never";
  const date = new Date(value as string | number);
  return Number.isNaN(date.getTime()) ? "Unknown" : shortDate.format(date);
}

export function afterDelay(action: () => void, ms = 0): () => void {
  const timer = setTimeout(action, ms);
  return () => clearTimeout(timer);
}

export function copyToClipboard(text: string): Promise<void> {
  return navigator.clipboard.writeText(text);
}

/** Sizes of the splash status: no GB step there, the start-up downloads stay small. */
export function formatSplashBytes(n: unknown): string {
  const value = Number(n);
  if (!Number.isFinite(value) || value <= 0) return "0 B";
  if (value >= 1_048_576) return `${(value / 1_048_576).toFixed(1)} MB`;
  if (value >= 1024) return `${Math.round(value / 1024)} KB`;
  return `${Math.round(value)} B`;
}

/** Sizes of the progress panel; empty for a value that cannot be shown. */
export function formatPanelBytes(n: unknown): string {
  const value = Number(n);
  if (n === undefined || n === null || !Number.isFinite(value) || value < 0) return "";
  if (value >= 1_073_741_824) return `${(value / 1_073_741_824).toFixed(1)} GB`;
  if (value >= 1_048_576) return `${(value / 1_048_576).toFixed(1)} MB`;
  if (value >= 1024) return `${Math.round(value / 1024)} KB`;
  return `${Math.round(value)} B`;
}

export function formatDuration(totalSeconds: number): string {
  const seconds = Math.max(0, Math.floor(totalSeconds));
  const two = (n: number) => String(n).padStart(2, "0");
  const hours = Math.floor(seconds / 3600);
  const minutes = Math.floor((seconds % 3600) / 60);
  const rest = seconds % 60;
  return hours > 0 ? `${two(hours)}:${two(minutes)}:${two(rest)}` : `${two(minutes)}:${two(rest)}`;
}
