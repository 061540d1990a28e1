import { useEffect, useRef, useState } from "react";
import { appConfig } from "../lib/appConfig";
import { openBrowserUrl } from "../lib/bridge";
import { LANGUAGES, normaliseLanguage, translate } from "../i18n";
import { useLauncher } from "../state/LauncherProvider";
import { Icon } from "../ui/Icon";
import { classNames } from "../ui/primitives";
import { accountName } from "../state/accounts";
import { AccountAvatar } from "./AccountAvatar";
import type { PageKey } from "./routes";

function LanguageMenu() {
  const { settings, saveSettings } = useLauncher();
  const [open, setOpen] = useState(false);
  const area = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const language = normaliseLanguage(settings.language);
  const current = LANGUAGES.find((l) => l.code === language)!;

  useEffect(() => {
    if (!open) return undefined;
    const onPointer = (event: PointerEvent) => {
      if (area.current && !area.current.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      setOpen(false);
      button.current?.focus({ preventScroll: true });
    };
    document.addEventListener("pointerdown", onPointer);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("pointerdown", onPointer);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  return (
    <div className="topbar-menu-wrap" ref={area}>
      <button
        ref={button}
        type="button"
        className={classNames("language-button", open && "is-open")}
        aria-label={translate(language, "header.language")}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        <Icon name="globe" size={16} />
        <span>{current.short}</span>
        <Icon name="down" size={13} />
      </button>
      {open ? (
        <div className="topbar-popover language-popover" role="menu">
          {LANGUAGES.map((item) => (
            <button
              key={item.code}
              type="button"
              role="menuitemradio"
              aria-checked={item.code === language}
              onClick={() => {
                setOpen(false);
                if (item.code !== settings.language) void saveSettings({ ...settings, language: item.code }).catch(() => undefined);
              }}
            >
              <span className="language-code">{item.short}</span>
              <span className="language-name">{item.name}</span>
              {item.code === language ? <Icon name="check" size={14} /> : null}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}

export function Header({ onNavigate, onOpenAccounts }: { onNavigate: (key: PageKey) => void; onOpenAccounts: () => void }) {
  const { settings, discordUrl, activeAccount } = useLauncher();
  const language = settings.language;
  const discordLabel = appConfig.discordButtonLabel || translate(language, "header.discord");
  return (
    <header className="launcher-header">
      <div className="topbar">
        <button type="button" className="brand" aria-label={translate(language, "header.homeAria")} onClick={() => onNavigate("home")}>
          <img className="brand-wordmark" src="/wordmark.png" alt="SkerryClient" />
        </button>
        <div className="topbar-actions">
          <a
            href={discordUrl || undefined}
            className={classNames("topbar-icon-button discord-header-button", discordUrl ? "is-configured" : "is-unconfigured")}
            aria-label={discordLabel}
            aria-disabled={!discordUrl}
            title={discordUrl ? discordLabel : "Discord link is not configured in API Home settings"}
            onClick={(event) => {
              event.preventDefault();
              if (discordUrl) void openBrowserUrl(discordUrl).catch(() => undefined);
            }}
          >
            <Icon name="discord" size={20} />
          </a>
          <LanguageMenu />
          <button type="button" className="account-chip" aria-label={translate(language, "header.switchAccount")} onClick={onOpenAccounts}>
            <span className="avatar">
              <AccountAvatar account={activeAccount} size={26} />
            </span>
            <span className="account-name">{accountName(activeAccount) || translate(language, "header.noAccount")}</span>
            <Icon name="users" size={14} />
          </button>
        </div>
      </div>
    </header>
  );
}
