import { Suspense, lazy, useEffect, useState } from "react";
import { translate } from "../i18n";
import { useLauncher } from "../state/LauncherProvider";
import { Spinner } from "../ui/primitives";
import { AppShell } from "./AppShell";
import { navigate, pageFromHash, type PageKey } from "./routes";

const loaders = {
  home: () => import("../screens/Home"),
  profiles: () => import("../screens/Profiles"),
  partners: () => import("../screens/Partners"),
  accounts: () => import("../screens/Accounts"),
  settings: () => import("../screens/Settings"),
} satisfies Record<PageKey, () => Promise<unknown>>;

const SCREENS = {
  home: lazy(loaders.home),
  profiles: lazy(loaders.profiles),
  partners: lazy(loaders.partners),
  accounts: lazy(loaders.accounts),
  settings: lazy(loaders.settings),
};

function PageLoading() {
  const { settings } = useLauncher();
  return (
    <div className="page-loading">
      <Spinner size={28} />
      <span>{translate(settings.language, "common.loading")}</span>
    </div>
  );
}

export function LauncherApp() {
  const { booting } = useLauncher();
  const [page, setPage] = useState<PageKey>(() => pageFromHash(window.location.hash));

  useEffect(() => {
    const onHash = () => setPage(pageFromHash(window.location.hash));
    window.addEventListener("hashchange", onHash);
    return () => window.removeEventListener("hashchange", onHash);
  }, []);

  useEffect(() => {
    if (booting) return undefined;
    const timer = setTimeout(() => {
      for (const key of ["profiles", "accounts", "partners", "settings"] as const) loaders[key]().catch(() => undefined);
    }, 700);
    return () => clearTimeout(timer);
  }, [booting]);

  const Screen = SCREENS[page];
  return (
    <AppShell page={page} onNavigate={navigate}>
      <Suspense fallback={<PageLoading />}>
        <Screen />
      </Suspense>
    </AppShell>
  );
}
