import { useEffect, useState } from "react";
import { safeHttpsUrl } from "../lib/controlPlane";
import { Icon } from "../ui/Icon";
import { classNames } from "../ui/primitives";

export interface Partner {
  id?: string;
  name?: string;
  serverIp?: string;
  serverPort?: number;
  online?: boolean | null;
  playersOnline?: number;
  playersMax?: number;
  motd?: string;
  featured?: boolean;
  logoUrl?: string;
  image?: string;
}

// Logos come from the service's list: only https addresses or the page's own pictures are drawn.
function logoAddress(server: Partner): string {
  for (const value of [server.logoUrl, server.image]) {
    if (typeof value !== "string" || !value.trim()) continue;
    const text = value.trim();
    if (text.startsWith("/") && !text.startsWith("//")) return text;
    return safeHttpsUrl(text);
  }
  return "";
}

export function PartnerLogo({ server, className }: { server: Partner; className?: string }) {
  const address = logoAddress(server);
  const [failed, setFailed] = useState("");
  useEffect(() => setFailed(""), [address]);
  const name = String(server.name ?? "");
  if (!address || failed === address) {
    return (
      <span className={classNames("partner-logo-placeholder", className)} role="img" aria-label={`${name} server icon`}>
        <Icon name="server" size={28} />
      </span>
    );
  }
  return <img className={className} src={address} alt={`${name} logo`} loading="lazy" decoding="async" onError={() => setFailed(address)} />;
}
