import type { IconName } from "../ui/Icon";

export type PageKey = "home" | "profiles" | "partners" | "accounts" | "settings";

export const NAV_ITEMS: ReadonlyArray<{ key: PageKey; icon: IconName }> = [
  { key: "home", icon: "home" },
  { key: "profiles", icon: "profile" },
  { key: "partners", icon: "server" },
  { key: "accounts", icon: "users" },
  { key: "settings", icon: "settings" },
];

export function pageFromHash(hash: string): PageKey {
  const key = hash.replace(/^#/, "").replace(/^\//, "");
  return NAV_ITEMS.some((item) => item.key === key) ? (key as PageKey) : "home";
}

export function navigate(key: PageKey) {
  window.location.hash = `/${key}`;
}
