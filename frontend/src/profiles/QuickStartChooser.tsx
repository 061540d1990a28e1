import { useState } from "react";
import type { QuickStart } from "../lib/controlPlane";
import { loaderDisplayName } from "../state/profileOps";
import { ProfileFeatureBadge } from "../screens/profileBadges";
import { Icon } from "../ui/Icon";
import { Badge, Button, TextInput } from "../ui/primitives";

export function QuickStartBadges({ entry }: { entry: QuickStart }) {
  return (
    <span className="quick-start-badges">
      <Badge className="quick-start-loader-badge">{loaderDisplayName(entry.loader)}</Badge>
      <ProfileFeatureBadge kind="skerryui" className="quick-start-feature-badge" />
      <ProfileFeatureBadge kind={entry.optimizationMode === "none" ? "no-optimization" : "optimization"} className="quick-start-feature-badge" />
    </span>
  );
}

const entryTitle = (entry: QuickStart) => String(entry.name || entry.minecraftVersion);

function VersionLine({ entry }: { entry: QuickStart }) {
  return entryTitle(entry) !== entry.minecraftVersion ? <span className="quick-start-mc">Minecraft {entry.minecraftVersion}</span> : null;
}

export function QuickStartChooser({ presets, onPick, onRetry, showSkerryUi, androidTargets }: {
  presets: readonly QuickStart[];
  onPick: (entry: QuickStart) => void;
  onRetry?: () => void;
  showSkerryUi?: (entry: QuickStart) => boolean;
  /** The Android host's versions; undefined while they are asked for, null where there is no such filter. */
  androidTargets: readonly string[] | null | undefined;
}) {
  const [view, setView] = useState<"grid" | "list">("grid");
  const [search, setSearch] = useState("");

  if (androidTargets === undefined) {
    return (
      <div className="fast-new-profile-flow">
        <div className="quick-start-empty">
          <Icon name="refresh" size={22} />
          <span>Loading supported versions…</span>
        </div>
      </div>
    );
  }

  const eligible = presets.filter(
    (entry) => entry.skerryClientHud === true && (showSkerryUi ? showSkerryUi(entry) : true) && (androidTargets === null || androidTargets.includes(entry.minecraftVersion)),
  );

  if (eligible.length === 0) {
    return (
      <div className="fast-new-profile-flow">
        <div className="quick-start-empty">
          <Icon name="wifi" size={22} />
          <strong>Supported versions are not loaded yet</strong>
          <p>SkerryClient needs to reach its server once to list the versions it supports.</p>
          {onRetry ? (
            <Button variant="secondary" onClick={onRetry}>
              <Icon name="refresh" size={16} /> Try again
            </Button>
          ) : null}
        </div>
      </div>
    );
  }

  if (view === "list") {
    const needle = search.trim().toLowerCase();
    const shown = needle
      ? eligible.filter((e) => e.minecraftVersion.toLowerCase().includes(needle) || String(e.name ?? "").toLowerCase().includes(needle))
      : eligible;
    return (
      <div className="fast-new-profile-flow quick-start-all">
        <Button variant="ghost" className="quick-start-back" onClick={() => setView("grid")}>
          <Icon name="chevron" size={16} className="icon-flip" /> Back
        </Button>
        <div className="quick-start-label">
          <strong>All Supported Versions</strong>
          <span>{eligible.length} available in SkerryClient</span>
        </div>
        {eligible.length > 8 ? (
          <TextInput autoFocus className="quick-start-search" placeholder="Search versions…" value={search} onChange={(e) => setSearch(e.target.value)} />
        ) : null}
        <div className="quick-start-rows">
          {shown.map((entry, index) => (
            <button key={entry.id} type="button" className="quick-start-row" onClick={() => onPick(entry)}>
              <Icon name="layers" size={18} />
              <span className="quick-start-row-copy">
                <span className="quick-start-version">
                  {entryTitle(entry)}
                  {index === 0 && !needle ? <span className="quick-start-latest">Latest</span> : null}
                </span>
                <VersionLine entry={entry} />
              </span>
              <QuickStartBadges entry={entry} />
              <Icon name="chevron" size={16} />
            </button>
          ))}
          {shown.length === 0 ? <p className="quick-start-all-empty">No supported version matches "{search.trim()}".</p> : null}
        </div>
      </div>
    );
  }

  const count = eligible.length;
  return (
    <div className="fast-new-profile-flow">
      <div className="quick-start-label">
        <strong>Quick Start</strong>
        <span>Latest supported versions</span>
      </div>
      <div className="quick-start-grid">
        {eligible.slice(0, 5).map((entry, index) => (
          <button key={entry.id} type="button" className="quick-start-card" onClick={() => onPick(entry)}>
            <Icon name="layers" size={24} />
            <span className="quick-start-version">
              {entryTitle(entry)}
              {index === 0 ? <span className="quick-start-latest">Latest</span> : null}
            </span>
            <VersionLine entry={entry} />
            <QuickStartBadges entry={entry} />
          </button>
        ))}
        <button type="button" className="quick-start-card custom-setup-card" onClick={() => setView("list")}>
          <Icon name="grid" size={24} />
          <span className="quick-start-version">View All Versions</span>
          <span className="quick-start-mc">{count} supported {count === 1 ? "version" : "versions"}, all with SkerryClient's setup.</span>
        </button>
      </div>
    </div>
  );
}
