export function updatePercentage(payload: unknown): number | null {
  const p = payload && typeof payload === "object" ? (payload as Record<string, unknown>) : {};
  if (typeof p.percentage === "number" && Number.isFinite(p.percentage)) return Math.min(100, Math.round(p.percentage));
  if (typeof p.downloaded === "number" && typeof p.total === "number" && p.total > 0) return Math.min(100, Math.round((p.downloaded / p.total) * 100));
  return null;
}

/** How an install failure reads in the banner: a message text unchanged, an error object with its name. */
export function installFailureText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return `Error: ${error.message}`;
  return String(error);
}

export const buildLabel = (buildId: unknown) => (typeof buildId === "string" && buildId ? buildId.slice(0, 12) : "new build");
