import { useEffect, useState } from "react";
import { invokeCommand, openBrowserUrl, toErrorMessage } from "../lib/bridge";
import { capitalise, compactNumber } from "../lib/format";
import { Icon } from "../ui/Icon";
import { Modal } from "../ui/Modal";
import { Badge, Button, Card, Spinner, StatusLine } from "../ui/primitives";
import { SelectionControl } from "../ui/selection";
import { ContentMarkdown } from "./ContentMarkdown";
import { installedAsProject, loaderFor, releaseDate, str } from "./contentModel";

type Json = Record<string, unknown>;

export function ContentDetailsModal({ open, project, installed, kind, profile, busy, close, install, remove }: {
  open: boolean;
  project: Json | null;
  installed: Json | null;
  kind: string;
  profile: Json;
  busy: boolean;
  close: () => void;
  install: (project: Json, releaseId: string | null, replace: boolean) => void;
  remove: (item: Json) => void;
}) {
  const [shown, setShown] = useState<Json | null>(project);
  const [releases, setReleases] = useState<Json[]>([]);
  const [selected, setSelected] = useState("");
  const [tab, setTab] = useState<"description" | "versions" | "gallery">("description");
  const [error, setError] = useState("");
  const [loading, setLoading] = useState(false);
  const local = installed?.provider === "local";
  const version = str(profile.version);
  const loader = str(profile.modLoader);

  useEffect(() => {
    if (!open || !project) return undefined;
    setShown(project);
    setReleases([]);
    setSelected(str(installed?.version_id) || str(project.latest_version_id));
    setTab("description");
    setError("");
    if (local && installed) {
      setShown(installedAsProject(installed));
      return undefined;
    }
    let live = true;
    setLoading(true);
    const common = { projectId: str(project.project_id), slug: str(project.slug), minecraftVersion: version, modLoader: loaderFor(kind, profile) };
    Promise.all([
      invokeCommand<Json>("get_modrinth_content_details", { ...common, contentType: kind }),
      invokeCommand<unknown>("list_modrinth_content_versions", { ...common, includePrereleases: false }),
    ]).then(
      ([details, list]) => {
        if (!live) return;
        setShown({ ...project, ...(details ?? {}), author: str(project.author) || (details ?? {}).author });
        const rows = Array.isArray(list) ? (list as Json[]) : [];
        setReleases(rows);
        setSelected((s) => s || str(installed?.version_id) || str(rows[0]?.id));
      },
      (e) => live && setError(toErrorMessage(e)),
    ).finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
    // the dialog reloads only for another project, installed release, kind or profile target
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, project, installed?.provider, installed?.version_id, kind, version, loader]);

  if (!shown) return null;
  const release = releases.find((r) => r.id === selected) ?? releases[0] ?? null;
  const isUpdate = installed !== null && (installed.update_available === true || (release !== null && str(installed.version_id) !== str(release.id)));
  const label = local ? "Local file" : installed ? (isUpdate ? "Update" : "Switch version") : "Install";
  const releaseId = local ? null : str(release?.id) || str(shown.latest_version_id) || null;
  const incompatible = shown.is_compatible === false;
  const disabled = busy || loading || local || !releaseId || incompatible;
  const gameVersions = Array.isArray(shown.versions) && shown.versions.length ? (shown.versions as string[]).slice(0, 12) : [version];
  const loaders = Array.isArray(shown.loaders) && shown.loaders.length ? (shown.loaders as string[]) : [loader];
  const environment = shown.environment && typeof shown.environment === "object" ? Object.entries(shown.environment as Json) : [];
  const links = shown.links && typeof shown.links === "object" ? Object.entries(shown.links as Json).filter(([, url]) => typeof url === "string" && url) : [];
  const gallery = Array.isArray(shown.gallery) ? (shown.gallery as Json[]) : [];
  const body = str(shown.body) || str(shown.description) || "The creator did not provide a description.";

  return (
    <Modal open={open} width="large" className="content-details-modal" title={str(shown.title)}
      subtitle={`${str(profile.name)} • Minecraft ${version} • ${capitalise(loader)}`} onClose={() => !busy && close()}>
      <div className="content-details">
        <div className="content-details-main">
          <div className="content-details-badges">
            <Badge tone="blue">{capitalise(kind)}</Badge>
            {installed ? <Badge tone="green">Installed</Badge> : null}
            {installed?.update_available === true ? <Badge tone="amber">Update available</Badge> : null}
          </div>
          <p>{str(shown.description) || "No summary provided by the creator."}</p>
          <p className="content-details-stats">
            {compactNumber(Number(shown.downloads ?? 0))} downloads · {compactNumber(Number(shown.follows ?? 0))} followers · by {str(shown.author) || "Unknown creator"}
          </p>
          {error ? <StatusLine tone="amber" icon="warning">Details could not be refreshed: {error}</StatusLine> : null}
          <div className="content-tabs" role="tablist">
            <Button variant={tab === "description" ? "primary" : "ghost"} size="sm" onClick={() => setTab("description")}>Description</Button>
            <Button variant={tab === "versions" ? "primary" : "ghost"} size="sm" onClick={() => setTab("versions")}>Versions ({releases.length})</Button>
            <Button variant={tab === "gallery" ? "primary" : "ghost"} size="sm" onClick={() => setTab("gallery")}>Gallery</Button>
          </div>
          {tab === "description" ? (
            loading && !shown.body ? <p><Spinner size={14} /> Loading Modrinth details…</p> : (
              <div>
                <h3>{str(shown.title)}</h3>
                <ContentMarkdown text={body} />
                {str(release?.changelog) ? (
                  <Card className="content-changelog">
                    <strong>Latest changelog</strong> <span>{str(release?.version_number)}</span>
                    <ContentMarkdown text={str(release?.changelog)} />
                  </Card>
                ) : null}
              </div>
            )
          ) : null}
          {tab === "versions" ? (
            releases.length ? (
              <ul className="content-releases">
                {releases.map((r) => {
                  const number = str(r.version_number) || str(r.name) || str(r.id);
                  const type = str(r.version_type) || "release";
                  return (
                    <li key={str(r.id)}>
                      <strong>{number}</strong> {str(r.name) && str(r.name) !== number ? `${str(r.name)} • ` : ""}{releaseDate(r.date_published)}{" "}
                      <Badge tone={type === "release" ? "green" : "amber"}>{capitalise(type)}</Badge>
                      {installed && str(installed.version_id) === str(r.id) ? <Badge tone="blue">Current</Badge> : null}
                    </li>
                  );
                })}
              </ul>
            ) : <p>No compatible stable versions were found for this profile.</p>
          ) : null}
          {tab === "gallery" ? (
            gallery.length ? (
              <div className="content-gallery">
                {gallery.filter((g) => /^https:\/\//i.test(str(g.url))).map((g) => (
                  <figure key={str(g.url)}>
                    <img src={str(g.url)} alt={str(g.title) || "Project screenshot"} loading="lazy" decoding="async" referrerPolicy="no-referrer" />
                    <figcaption>{str(g.title)}</figcaption>
                  </figure>
                ))}
              </div>
            ) : <p>This project has no screenshots.</p>
          ) : null}
        </div>
        <aside className="content-details-side">
          <strong>Compatibility {incompatible ? null : <Icon name="check" size={14} />}</strong>
          <span>Minecraft: Java Edition</span>
          <div className="content-chips">{gameVersions.map((v) => <Badge key={v} tone={v === version ? "blue" : "neutral"}>{v}</Badge>)}</div>
          <strong>Platforms</strong>
          <div className="content-chips">{loaders.map((l) => <Badge key={l} tone={l === loader ? "blue" : "neutral"}>{capitalise(l)}</Badge>)}</div>
          {environment.length ? (
            <>
              <strong>Supported environments</strong>
              <div className="content-chips">{environment.map(([name, value]) => <Badge key={name}>{name}: {String(value)}</Badge>)}</div>
            </>
          ) : null}
          <strong>Selected release</strong>
          <SelectionControl
            columns={1}
            compact
            searchable
            searchPlaceholder="Search compatible releases…"
            emptyText="No compatible release"
            options={releases.map((r) => ({ value: str(r.id), title: str(r.version_number) || str(r.id), description: releaseDate(r.date_published), badge: installed && str(installed.version_id) === str(r.id) ? "CURRENT" : undefined }))}
            value={selected}
            onChange={setSelected}
          />
          <span className="content-selected-release">
            {installed && release && str(installed.version_id) === str(release.id)
              ? `Installed ${str(installed.version)}`
              : release ? `${str(release.version_number)} • ${releaseDate(release.date_published)}` : "Choose a compatible release"}
          </span>
          {links.length ? (
            <>
              <strong>Links</strong>
              <div className="content-chips">
                {links.map(([name, url]) => (
                  <Button key={name} variant="ghost" size="sm" onClick={() => openBrowserUrl(String(url)).catch((e) => console.warn(toErrorMessage(e)))}>
                    {name.replace(/_/g, " ")}
                  </Button>
                ))}
              </div>
            </>
          ) : null}
          <div className="modal-actions">
            {installed ? <Button variant="secondary" disabled={busy} onClick={() => remove(installed)}><Icon name="trash" size={15} /> Remove</Button> : null}
            <Button disabled={disabled} onClick={() => install(shown, releaseId, installed !== null)}>{busy ? <Spinner size={15} /> : null}{label}</Button>
          </div>
        </aside>
      </div>
    </Modal>
  );
}
