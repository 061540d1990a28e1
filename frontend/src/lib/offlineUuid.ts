/** The preview's stand-in for the offline player id: a UUID-shaped text from a 32-bit rolling hash. */
export function previewOfflineUuid(username = "Player"): string {
  let hash = 0;
  for (const byte of new TextEncoder().encode(`OfflinePlayer:${username}`)) {
    hash = (Math.imul(hash, 31) + byte) | 0;
  }
  const hex = Math.abs(hash).toString(16).padStart(32, "0");
  const third = `3${hex.slice(13, 16)}`;
  const fourth = `8${hex.slice(17, 20)}`;
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${third}-${fourth}-${hex.slice(20, 32)}`;
}
