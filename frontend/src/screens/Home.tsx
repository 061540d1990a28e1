import { lazy, Suspense, useCallback, useEffect, useRef, useState } from "react";
import { translate } from "../i18n";
import { invokeCommand, openBrowserUrl, toErrorMessage } from "../lib/bridge";
import { FeatureErrorBoundary } from "../shell/FeatureErrorBoundary";
import { useToast } from "../shell/Toasts";
import { accountName } from "../state/accounts";
import { requiredJavaMajor } from "../state/launch/launchRun";
import { useLauncher, type Profile } from "../state/LauncherProvider";
import { Icon } from "../ui/Icon";
import { Modal } from "../ui/Modal";
import { Badge, Button, Card, Spinner, StatusLine, classNames } from "../ui/primitives";
import { accountSkinUrl } from "../skins/images";
import { ProfileIcon } from "../skins/ProfileIcon";
import { hasCustomIcon, loadProfileIcon } from "../skins/profileIcons";
import { readVariant } from "../skins/skinLibrary";
import { SkinBodyThumbnail } from "../skins/SkinBodyThumbnail";
import { GameConsole } from "./home/GameConsole";
import { checkPackReady, featureStateOf, playLabel, runTime, shownMemory, versionInstalled, type FeatureState } from "./home/homeModel";
import { PartnerLogo, type Partner } from "./PartnerLogo";
import { ProfileFeatureBadge, loaderBadgeText } from "./profileBadges";

const MinecraftSkinViewer = lazy(() => import("../skins/MinecraftSkinViewer"));
const SkinManagerModal = lazy(() => import("../skins/SkinManagerModal"));

const go = (route: string) => {
  window.location.hash = route;
};

function CharacterCard({ viewerWanted, onReady, onCustomize, managerOpen }: {
  viewerWanted: boolean;
  onReady: () => void;
  onCustomize: () => void;
  managerOpen: boolean;
}) {
  const { activeAccount } = useLauncher();
  const name = accountName(activeAccount);
  const variant = String(activeAccount?.profile?.skinVariant || "auto");
  // The 3-D figure gives way while the skin manager has its own viewers on screen; until it is
  // wanted the flat front view stands in, without a 3-D context.
  const show3d = viewerWanted && !managerOpen;
  return (
    <Card className="avatar-card">
      <header className="avatar-card-header">
        <Icon name="shirt" size={17} />
        <span>YOUR CHARACTER</span>
      </header>
      <div className="avatar-viewport">
        {show3d ? (
          <Suspense fallback={<div className="skin-viewer-loading" />}>
            <MinecraftSkinViewer
              account={activeAccount}
              skinUrl={accountSkinUrl(activeAccount)}
              variant={variant}
              interactive
              idleMotion="home"
              zoom={0.78}
              verticalOffset={0}
              initialRotationY={0.2}
              onReady={onReady}
            />
          </Suspense>
        ) : (
          <SkinBodyThumbnail
            className={classNames("avatar-thumbnail", !activeAccount && "is-placeholder")}
            skinUrl={accountSkinUrl(activeAccount)}
            variant={readVariant(variant)}
          />
        )}
      </div>
      <div className="avatar-identity">
        <strong>{name || "Your character"}</strong>
        <span>{activeAccount?.type === "MICROSOFT" ? "Microsoft account" : "Offline account"}</span>
      </div>
      <button type="button" className="avatar-customize" onClick={onCustomize}>
        <Icon name="shirt" size={16} /> Customize skin <Icon name="chevron" size={15} />
      </button>
    </Card>
  );
}

function SkinManagerHost({ onClose }: { onClose: () => void }) {
  const { activeAccount, reloadCore } = useLauncher();
  const accountKey = activeAccount?.id ?? "no-account";
  return (
    <FeatureErrorBoundary
      resetKey={`${accountKey}:true`}
      fallback={(error, reset) => (
        <Modal
          open
          width="medium"
          className="skin-manager-fallback-modal"
          title="Skins & Capes"
          subtitle="SkerryClient kept the launcher alive after the Skin Manager hit an unexpected rendering error."
          onClose={() => {
            reset();
            onClose();
          }}
        >
          <StatusLine tone="red" icon="warning">
            Skin Manager could not render: {error instanceof Error && error.message ? error.message : "Unknown error"}
          </StatusLine>
          <div className="modal-actions">
            <Button
              variant="secondary"
              onClick={() => {
                reset();
                onClose();
              }}
            >
              Close
            </Button>
            <Button variant="primary" onClick={reset}>
              <Icon name="refresh" size={16} /> Try again
            </Button>
          </div>
        </Modal>
      )}
    >
      <Suspense
        fallback={
          <Modal open width="large" title="Skins & Capes" subtitle="Loading the skin library…" onClose={onClose}>
            <div className="skin-manager-loading">
              <Spinner size={28} />
              <span>Opening Skin Manager…</span>
            </div>
          </Modal>
        }
      >
        <SkinManagerModal key={accountKey === "no-account" ? "offline" : accountKey} open account={activeAccount} onClose={onClose} onSaved={reloadCore} />
      </Suspense>
    </FeatureErrorBoundary>
  );
}

function StoredProfileIcon({ profileId }: { profileId: string }) {
  const icon = loadProfileIcon(profileId);
  return hasCustomIcon(icon) ? <ProfileIcon icon={icon} size={30} /> : <Icon name="profile" size={15} />;
}

function ProfileMenu({ profiles, selected, onSelect, label, createLabel }: {
  profiles: Profile[];
  selected: Profile | null;
  onSelect: (id: string) => void;
  label: string;
  createLabel: string;
}) {
  const [open, setOpen] = useState(false);
  const area = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return undefined;
    const onPointer = (event: PointerEvent) => {
      if (area.current && !area.current.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setOpen(false);
    };
    document.addEventListener("pointerdown", onPointer);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("pointerdown", onPointer);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);
  return (
    <div className="stage-profile-menu" ref={area}>
      <button type="button" className={classNames("stage-shortcut", open && "is-open")} aria-expanded={open} onClick={() => setOpen(!open)}>
        <Icon name="profile" size={16} />
        <span>{label}</span>
        <Icon name="chevron" size={14} />
      </button>
      {open ? (
        <div className="stage-profile-popover" role="menu">
          <span className="stage-popover-title">SELECT PROFILE</span>
          <div className="stage-popover-list">
            {profiles.map((profile) => (
              <button
                key={profile.id}
                type="button"
                role="menuitemradio"
                aria-checked={profile.id === selected?.id}
                className={classNames("stage-popover-item", profile.id === selected?.id && "is-selected")}
                onClick={() => {
                  setOpen(false);
                  onSelect(profile.id);
                }}
              >
                <span className="stage-popover-icon">
                  <StoredProfileIcon profileId={profile.id} />
                </span>
                <span className="stage-popover-copy">
                  <strong>{String(profile.name ?? "")}</strong>
                  <span>{`${String(profile.version ?? "")} · ${String(profile.modLoader || "vanilla")}`}</span>
                </span>
                {profile.id === selected?.id ? <Icon name="check" size={14} /> : null}
              </button>
            ))}
          </div>
          <button
            type="button"
            className="create-profile-link"
            onClick={() => {
              setOpen(false);
              go("#/profiles");
            }}
          >
            <Icon name="plus" size={15} />
            {createLabel}
          </button>
        </div>
      ) : null}
    </div>
  );
}

function PartnerSidebar({ onJoin, locked, t }: { onJoin: (partner: Partner) => void; locked: boolean; t: (key: string) => string }) {
  const { partners } = useLauncher();
  const list = (partners as Partner[]).slice(0, 5);
  return (
    <Card className="partner-sidebar">
      <header className="partner-sidebar-header">
        <Icon name="server" size={18} />
        <div>
          <strong>{t("home.partnerServers")}</strong>
          <span>Your next place to play</span>
        </div>
        <Button variant="ghost" size="icon" aria-label={t("home.viewAllServers")} title={t("home.viewAllServers")} onClick={() => go("#/partners")}>
          <Icon name="chevron" size={17} />
        </Button>
      </header>
      {list.length ? (
        <div className="partner-server-list">
          {list.map((partner, index) => {
            const counts = partner.online === true && typeof partner.playersOnline === "number" && typeof partner.playersMax === "number";
            const known = partner.online !== undefined && partner.online !== null;
            return (
              <button
                key={String(partner.id ?? index)}
                type="button"
                className={classNames("partner-server-row", index === 0 && "is-featured")}
                disabled={locked}
                onClick={() => onJoin(partner)}
              >
                <span className="partner-server-logo">
                  <PartnerLogo server={partner} />
                  <span className="partner-server-rank">#{index + 1}</span>
                </span>
                <span className="partner-server-copy">
                  <strong>
                    <span className="partner-server-name">{String(partner.name ?? "")}</span>
                    {partner.online === true ? <span className="online-dot" /> : partner.online === false ? <span className="offline-dot" /> : null}
                  </strong>
                  <span>{String(partner.serverIp ?? "")}</span>
                </span>
                <span className="partner-server-count">
                  <Icon name="users" size={14} />
                  {counts ? `${partner.playersOnline}/${partner.playersMax}` : known ? "Offline" : "…"}
                </span>
                <Icon name="chevron" size={17} />
              </button>
            );
          })}
        </div>
      ) : (
        <p className="partner-empty">{t("home.noPartner")}</p>
      )}
    </Card>
  );
}

export default function Home() {
  const launcher = useLauncher();
  const {
    booting, accountsReady, discordUrl, accounts, activeAccount, profiles, selectedProfile, settings, hardware,
    installedVersions, gameRunning, gameStartedAt, launching, progress, progressPaused, launch, stopGame, selectProfile,
  } = launcher;
  const { showToast } = useToast();
  const t = (key: string) => translate(settings.language, key);
  const [packReady, setPackReady] = useState(false);
  const [featureState, setFeatureState] = useState<FeatureState | null>(null);
  const [viewerReady, setViewerReady] = useState(false);
  const [consoleOpen, setConsoleOpen] = useState(false);
  const [skinsOpen, setSkinsOpen] = useState(false);
  const [now, setNow] = useState(() => Date.now());
  const readiness = useRef(0);
  const features = useRef(0);

  const installed = !!selectedProfile && versionInstalled(installedVersions, selectedProfile.version);
  const playable = installed && packReady;
  const quickStart = (selectedProfile?.quickStart ?? null) as Record<string, unknown> | null;
  const viewerWanted = accountsReady && !!activeAccount && !settings.hide3dViewer;

  useEffect(() => {
    const run = ++readiness.current;
    setPackReady(false);
    void checkPackReady((name, args) => invokeCommand(name, args), selectedProfile, installed).then((ready) => {
      if (run === readiness.current) setPackReady(ready);
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selectedProfile?.id, selectedProfile?.version, selectedProfile?.modLoader, selectedProfile?.loaderVersion, selectedProfile?.modPreset,
    quickStart?.id, quickStart?.revision, installed, launching]);

  const loadFeatures = useCallback(() => {
    const run = ++features.current;
    const id = selectedProfile?.id;
    if (!id) {
      setFeatureState(null);
      return;
    }
    invokeCommand("get_profile_feature_states").then(
      (answer) => run === features.current && setFeatureState(featureStateOf(answer, id)),
      () => run === features.current && setFeatureState(null),
    );
  }, [selectedProfile?.id]);

  useEffect(() => {
    loadFeatures();
    window.addEventListener("focus", loadFeatures);
    return () => window.removeEventListener("focus", loadFeatures);
  }, [loadFeatures, launching, gameRunning, selectedProfile]);

  useEffect(() => setViewerReady(false), [activeAccount?.id, settings.hide3dViewer]);

  useEffect(() => {
    if (booting || !accountsReady || (viewerWanted && !viewerReady)) return undefined;
    let second = 0;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(() => window.dispatchEvent(new Event("skerryclient-home-ready")));
    });
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
    };
  }, [booting, accountsReady, viewerWanted, viewerReady]);

  useEffect(() => {
    if (!gameRunning || !gameStartedAt) return undefined;
    setNow(Date.now());
    const tick = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(tick);
  }, [gameRunning, gameStartedAt]);

  const play = async (partner?: Partner) => {
    if (gameRunning || launching) return;
    if (!selectedProfile) return go("#/profiles");
    if (!accounts.length || !activeAccount) return go("#/accounts");
    try {
      await launch(partner ? { address: String(partner.serverIp ?? ""), port: typeof partner.serverPort === "number" ? partner.serverPort : null } : null);
      if (settings.autoOpenConsole) setConsoleOpen(true);
      showToast(partner ? `Joining ${String(partner.name ?? "")}` : "Minecraft launched", "success");
    } catch (error) {
      const message = toErrorMessage(error);
      if (/launch cancelled/i.test(message)) showToast("Download cancelled", "info");
      else showToast(message, "error");
    }
  };

  const stop = async () => {
    try {
      await stopGame();
      showToast("Minecraft stopped", "info");
    } catch (error) {
      showToast(toErrorMessage(error), "error");
    }
  };

  const label = playLabel(launching, progress, progressPaused, playable);
  return (
    <div className="page home-page launcher-grid">
      <div className="avatar-column">
        <CharacterCard
          viewerWanted={viewerWanted}
          onReady={() => setViewerReady(true)}
          onCustomize={() => setSkinsOpen(true)}
          managerOpen={skinsOpen}
        />
      </div>

      <div className="home-play-column">
        <Card className="play-stage">
          <img
            className="play-stage-art"
            src="/launcher-background.webp"
            alt=""
            onError={(event) => {
              if (!event.currentTarget.src.endsWith("/partner-banner.webp")) event.currentTarget.src = "/partner-banner.webp";
            }}
          />
          <div className="play-stage-shade" />
          {selectedProfile ? (
            <>
              <div className="stage-top">
                <div className="stage-eyebrow">
                  <span className="eyebrow">SELECTED PROFILE</span>
                  {activeAccount?.type === "MICROSOFT" ? <Badge tone="green">ONLINE</Badge> : <Badge tone="neutral">OFFLINE</Badge>}
                </div>
                <h1 className="stage-profile-name">{String(selectedProfile.name ?? "")}</h1>
                <div className="stage-chips">
                  <span className="stage-chip"><Icon name="package" size={15} />{String(selectedProfile.version ?? "")}</span>
                  <span className="stage-chip"><Icon name="layers" size={15} />{loaderBadgeText(selectedProfile, featureState?.loaderVersion)}</span>
                  <span className="stage-chip"><Icon name="java" size={15} /> Java {requiredJavaMajor(String(selectedProfile.version ?? ""))}+</span>
                  <span className="stage-chip"><Icon name="memory" size={15} />{shownMemory(selectedProfile, hardware)}</span>
                  {featureState?.skerryUiInstalled ? <ProfileFeatureBadge kind="skerryui" className="stage-feature-badge" /> : null}
                  {featureState?.optimizationPackInstalled ? <ProfileFeatureBadge kind="optimization" className="stage-feature-badge" /> : null}
                </div>
                <div className="stage-shortcuts">
                  <button type="button" className="stage-shortcut" onClick={() => setConsoleOpen(true)}>
                    <Icon name="terminal" size={16} />
                    <span>{t("home.console")}</span>
                  </button>
                  <ProfileMenu
                    profiles={profiles}
                    selected={selectedProfile}
                    label={t("home.profile")}
                    createLabel={t("home.createNewProfile")}
                    onSelect={(id) => void selectProfile(id).catch((error) => showToast(toErrorMessage(error), "error"))}
                  />
                </div>
              </div>
              <div className="stage-bottom">
                {!accounts.length ? (
                  <p className="stage-hint">
                    <Icon name="warning" size={15} /> Add an account before launching.
                  </p>
                ) : null}
                <Button
                  variant="secondary"
                  className={classNames("main-play-button", gameRunning && "is-running", !gameRunning && !playable && "is-download")}
                  disabled={launching || booting}
                  onClick={() => void (gameRunning ? stop() : play())}
                >
                  {launching ? <Spinner size={34} /> : gameRunning ? <Icon name="stop" size={25} /> : <Icon name={playable ? "play" : "download"} size={30} />}
                  {gameRunning ? <span className="game-runtime-timer">{runTime(gameStartedAt, now)}</span> : <span className="main-play-label">{label}</span>}
                </Button>
              </div>
            </>
          ) : (
            <div className="stage-empty">
              <Icon name="profile" size={34} />
              <strong>{t("home.noProfile")}</strong>
              <p>{t("home.noProfileDescription")}</p>
              <Button variant="primary" onClick={() => go("#/profiles")}>
                <Icon name="plus" size={16} />
                {t("home.createProfile")}
              </Button>
            </div>
          )}
        </Card>

        <div className="home-session-tools">
          <button type="button" className="session-tool" onClick={() => setConsoleOpen(true)}>
            <Icon name="terminal" size={17} />
            <span>Game console</span>
            <Icon name="chevron" size={15} />
          </button>
          <button type="button" className="session-tool" onClick={() => go("#/accounts")}>
            <Icon name="users" size={17} />
            <span>Manage accounts</span>
            <Icon name="chevron" size={15} />
          </button>
        </div>

        {discordUrl ? (
          <button type="button" className="community-card" onClick={() => void openBrowserUrl(discordUrl).catch(() => undefined)}>
            <span className="community-character">
              <SkinBodyThumbnail skinUrl={accountSkinUrl(activeAccount)} variant={readVariant(activeAccount?.profile?.skinVariant)} />
            </span>
            <span className="community-copy">
              <span className="eyebrow">YOUR COMMUNITY. YOUR REWARDS.</span>
              <strong>Join our Discord</strong>
              <span>Meet the community. Unlock your style.</span>
            </span>
            <Icon name="external" size={20} />
          </button>
        ) : null}
      </div>

      <div className="home-partner-column">
        <PartnerSidebar t={t} locked={launching || gameRunning} onJoin={(partner) => void play(partner)} />
      </div>

      <GameConsole open={consoleOpen} onClose={() => setConsoleOpen(false)} profileId={selectedProfile?.id ?? null} gameRunning={gameRunning} />
      {skinsOpen ? <SkinManagerHost onClose={() => setSkinsOpen(false)} /> : null}
    </div>
  );
}
