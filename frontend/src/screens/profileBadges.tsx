import { loaderDisplayName, namesLatestLoader } from "../state/profileOps";
import { Icon } from "../ui/Icon";
import { Badge, classNames } from "../ui/primitives";

export function loaderBadgeText(profile: Record<string, unknown>, installedLoaderVersion?: unknown): string {
  const loader = String(profile.modLoader ?? "").trim().toLowerCase() || "vanilla";
  const name = loaderDisplayName(loader);
  if (loader === "vanilla") return name;
  const installed = typeof installedLoaderVersion === "string" ? installedLoaderVersion.trim() : "";
  const own = namesLatestLoader(profile.loaderVersion) ? "" : String(profile.loaderVersion ?? "").trim();
  const version = installed || own;
  return version ? `${name} ${version}` : name;
}

export function ProfileFeatureBadge({ kind, className }: { kind: string; className?: string }) {
  if (kind === "skerryui") {
    return (
      <Badge tone="blue" className={classNames("profile-feature-badge profile-feature-badge-skerryui", className)}>
        <Icon name="shield" size={12} /> SkerryUI
      </Badge>
    );
  }
  if (kind === "optimization") {
    return (
      <Badge tone="green" className={classNames("profile-feature-badge profile-feature-badge-optimization", className)}>
        <Icon name="speed" size={13} /> Optimized
      </Badge>
    );
  }
  return (
    <Badge tone="red" className={classNames("profile-feature-badge profile-feature-badge-no-optimization", className)}>
      <Icon name="warning" size={13} /> Not optimized
    </Badge>
  );
}
