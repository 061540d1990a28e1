import { useEffect, useState, type ReactNode } from "react";
import { invokeCommand, isAndroidRuntime } from "../lib/bridge";
import { normaliseLanguage, translate } from "../i18n";
import { useLauncher } from "../state/LauncherProvider";
import { Icon } from "../ui/Icon";
import { classNames } from "../ui/primitives";
import { AccountPicker, CrashDialog } from "./dialogs";
import { FirstRunSetup } from "../profiles/FirstRunSetup";
import { Header } from "./Header";
import { LaunchRocketOverlay } from "./LaunchRocketOverlay";
import { LauncherUpdateBanner } from "./LauncherUpdateBanner";
import { ProgressPanel } from "./ProgressPanel";
import { NAV_ITEMS, type PageKey } from "./routes";
import { useSplash } from "./useSplash";

export function versionLine(version: string, build: string): string {
  if (!version) return "";
  return /^[0-9a-f]{7,64}$/i.test(build) ? `Version ${version} • Build ${build.slice(0, 8)}` : `Version ${version}`;
}

function Footer() {
  const { settings } = useLauncher();
  const [env, setEnv] = useState({ version: "", build: "" });
  useEffect(() => {
    invokeCommand<{ currentVersion?: unknown; currentBuild?: unknown }>("get_update_environment").then(
      (answer) => setEnv({ version: String(answer?.currentVersion ?? ""), build: String(answer?.currentBuild ?? "") }),
      () => undefined,
    );
  }, []);
  const line = versionLine(env.version, env.build);
  return (
    <footer className="launcher-footer launcher-version-footer" aria-label="SkerryClient information">
      <span className="footer-rights">{translate(settings.language, "footer.rights")}</span>
      <span className="footer-note">Not affiliated with Mojang Studios or Microsoft.</span>
      {line ? (
        <span className="footer-version" title={env.build}>
          {line}
        </span>
      ) : null}
    </footer>
  );
}

export function AppShell({ page, onNavigate, children }: { page: PageKey; onNavigate: (key: PageKey) => void; children: ReactNode }) {
  const { settings, launchAnimationStartedAt, progress } = useLauncher();
  const [pickerOpen, setPickerOpen] = useState(false);
  const language = normaliseLanguage(settings.language);
  useSplash(page);

  useEffect(() => {
    document.documentElement.lang = language;
  }, [language]);

  return (
    <div className={classNames("app-shell", isAndroidRuntime() && "android-launcher")}>
      <div className="launcher-backdrop" aria-hidden="true">
        <img src="/launcher-background.webp" alt="" decoding="async" />
        <div className="launcher-shade" />
      </div>
      <Header onNavigate={onNavigate} onOpenAccounts={() => setPickerOpen(true)} />
      <main className="workspace">
        <div className="page-scroll">{children}</div>
        <ProgressPanel />
      </main>
      <nav className="launcher-dock" aria-label={translate(language, "header.navigationAria")}>
        {NAV_ITEMS.map((item) => {
          const label = translate(language, `nav.${item.key}`);
          return (
            <button
              key={item.key}
              type="button"
              className={classNames("dock-button", page === item.key && "is-active")}
              aria-current={page === item.key ? "page" : undefined}
              title={label}
              onClick={() => onNavigate(item.key)}
            >
              <Icon name={item.icon} size={22} />
              <span>{label}</span>
            </button>
          );
        })}
      </nav>
      <Footer />
      <LauncherUpdateBanner />
      <AccountPicker open={pickerOpen} onClose={() => setPickerOpen(false)} />
      <CrashDialog />
      <FirstRunSetup />
      <LaunchRocketOverlay startedAt={launchAnimationStartedAt} progress={progress} />
    </div>
  );
}
