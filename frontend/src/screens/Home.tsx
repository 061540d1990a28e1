import { useEffect } from "react";
import { translate } from "../i18n";
import { useLauncher } from "../state/LauncherProvider";
import { EmptyState } from "../ui/primitives";

export default function Home() {
  const { settings, selectedProfile } = useLauncher();
  const t = (key: string) => translate(settings.language, key);
  useEffect(() => {
    const frame = requestAnimationFrame(() => window.dispatchEvent(new Event("skerryclient-home-ready")));
    return () => cancelAnimationFrame(frame);
  }, []);
  return (
    <div className="page home-page">
      <section className="home-hero card">
        <span className="eyebrow">{t("home.profile")}</span>
        <h1>{selectedProfile ? String(selectedProfile.name ?? "") : t("home.noProfile")}</h1>
        <p>{selectedProfile ? String(selectedProfile.version ?? "") : t("home.noProfileDescription")}</p>
      </section>
      <section className="home-partners card">
        <h2>{t("home.partnerServers")}</h2>
        <EmptyState icon="server" title={t("home.noPartner")} />
      </section>
    </div>
  );
}
