import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { translate } from "../i18n";
import { invokeCommand, toErrorMessage } from "../lib/bridge";
import { useToast } from "../shell/Toasts";
import { useLauncher } from "../state/LauncherProvider";
import { Icon } from "../ui/Icon";
import { Card, EmptyState, PageHeader, Spinner, classNames } from "../ui/primitives";
import { PartnerLogo, type Partner } from "./PartnerLogo";

export default function Partners() {
  const { selectedProfile, accounts, partners, refreshPartners, launch, launching, gameRunning, settings } = useLauncher();
  const { showToast } = useToast();
  const t = (key: string) => translate(settings.language, key);
  const [joining, setJoining] = useState("");
  const guard = useRef(false);

  useEffect(() => {
    refreshPartners().catch((error) => console.warn("Partners API is not available", error));
  }, [refreshPartners]);

  const locked = launching || gameRunning || !!joining;

  const join = async (partner: Partner, key: string) => {
    if (gameRunning || launching || joining || guard.current) return;
    guard.current = true;
    try {
      if (!selectedProfile) {
        window.location.hash = "#/profiles";
        return;
      }
      if (!accounts.length) {
        window.location.hash = "#/accounts";
        return;
      }
      const running = await invokeCommand<boolean>("is_game_running").catch(() => false);
      if (running === true) return;
      setJoining(key);
      await launch({ address: String(partner.serverIp ?? ""), port: typeof partner.serverPort === "number" ? partner.serverPort : null });
      showToast(`Joining ${String(partner.name ?? "")}`, "success");
    } catch (error) {
      showToast(toErrorMessage(error), "error");
    } finally {
      guard.current = false;
      setJoining("");
    }
  };

  const list = partners as Partner[];
  return (
    <div className="page partners-page">
      <PageHeader icon="server" eyebrow={t("partners.eyebrow")} title={t("partners.title")} description={t("partners.description")} />
      {!list.length ? (
        <Card>
          <EmptyState icon="server" title={t("partners.emptyTitle")} description={t("partners.emptyDescription")} />
        </Card>
      ) : (
        <div className="partner-grid">
          {list.map((partner, index) => {
            const n = index + 1;
            const key = String(partner.id ?? `partner-${n}`);
            const known = partner.online !== undefined && partner.online !== null;
            const online = partner.online === true;
            const counts = online && typeof partner.playersOnline === "number" && typeof partner.playersMax === "number";
            const motd = typeof partner.motd === "string" ? partner.motd.trim() : "";
            return (
              <div
                key={key}
                role="button"
                tabIndex={locked ? -1 : 0}
                aria-disabled={locked}
                className={classNames("partner-tile", `partner-rank-${Math.min(n, 6)}`, partner.featured && "is-featured", locked && "is-interaction-locked")}
                onClick={() => {
                  if (!locked) void join(partner, key);
                }}
                onKeyDown={(event: KeyboardEvent) => {
                  if (event.key !== "Enter" && event.key !== " ") return;
                  event.preventDefault();
                  if (!locked) void join(partner, key);
                }}
              >
                <span className="partner-rank">#{n}</span>
                <div className="partner-tile-head">
                  <PartnerLogo server={partner} className="partner-tile-logo" />
                  <div className="partner-tile-title">
                    <h2>{String(partner.name ?? "")}</h2>
                    <span>{String(partner.serverIp ?? "")}</span>
                  </div>
                </div>
                <p className="partner-tile-description">{motd || (known ? "Server MOTD unavailable" : "Loading server MOTD…")}</p>
                <div className="partner-tile-status">
                  <span className={classNames("partner-state", online && "online")}>
                    {online ? t("partners.online") : known ? t("partners.unavailable") : t("partners.checking")}
                  </span>
                  <span className="partner-count">
                    {joining === key ? <Spinner size={15} /> : <Icon name="users" size={15} />}
                    {counts ? `${partner.playersOnline}/${partner.playersMax}` : "—"}
                  </span>
                </div>
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
