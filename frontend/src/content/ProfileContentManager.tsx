import { useCallback, useEffect, useRef, useState } from "react";
import { invokeCommand, isAndroidRuntime, toErrorMessage } from "../lib/bridge";
import { capitalise, compactNumber } from "../lib/format";
import { useToast } from "../shell/Toasts";
import { Icon } from "../ui/Icon";
import { Badge, Button, Card, EmptyState, Field, Spinner, StatusLine, TextInput } from "../ui/primitives";
import { SelectionControl } from "../ui/selection";
import { ContentDetailsModal } from "./ContentDetailsModal";
import {
  compatibilityLine, CONTENT_KINDS, filterInstalled, installedAsProject, loaderFor, overlayUpdates, SEARCH_DELAY_MS, SEARCH_LIMIT, str, updatableItems,
  updateAllSummary,
} from "./contentModel";

type Json = Record<string, unknown>;

function ContentCard({ project, installed, working, onOpen, onAction }: {
  project: Json;
  installed: Json | null;
  working: boolean;
  onOpen: () => void;
  onAction: () => void;
}) {
  const incompatible = project.is_compatible === false;
  const update = installed?.update_available === true;
  const badge = incompatible ? ["Not compatible", "red"] : update ? ["Update available", "amber"] : installed ? ["Installed", "green"] : ["Compatible", "blue"];
  const button = incompatible ? "Not compatible" : update ? "Update" : installed ? "Installed" : "Install";
  const count = typeof project.downloads === "number" ? project.downloads : installed && typeof installed.file_size === "number" ? installed.file_size : 0;
  const categories = Array.isArray(project.categories) ? (project.categories as string[]).slice(0, 3) : [];
  const icon = str(project.icon_url);
  return (
    <div
      className="content-card content-card-clickable"
      role="button"
      tabIndex={0}
      data-slug={str(project.slug)}
      onClick={onOpen}
      onKeyDown={(e) => {
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          onOpen();
        }
      }}
    >
      <span className="content-card-icon">
        {/^https:\/\//i.test(icon) ? <img src={icon} alt="" loading="lazy" referrerPolicy="no-referrer" /> : <Icon name="package" size={26} />}
      </span>
      <div className="content-card-copy">
        <strong>{str(project.title)}</strong>
        <span className="content-card-author">by {str(project.author) || "Unknown creator"}</span>
        <Badge tone={badge[1]}>{badge[0]}</Badge>
        <p>{str(project.description) || "No description provided."}</p>
        <span className="content-card-meta">
          <Icon name="download" size={13} /> {compactNumber(count)} ·{" "}
          {compatibilityLine(project, installed)}
        </span>
        <span className="content-chips">
          {categories.map((c) => <Badge key={c}>{capitalise(c)}</Badge>)}
          {installed && str(installed.version) ? <Badge>v{str(installed.version)}</Badge> : null}
        </span>
      </div>
      <Button
        size="sm"
        variant={installed && !update ? "secondary" : "primary"}
        disabled={working || incompatible || (installed !== null && !update)}
        onClick={(e) => {
          e.stopPropagation();
          onAction();
        }}
      >
        {working ? <Spinner size={14} /> : null}
        {button}
      </Button>
    </div>
  );
}

export default function ProfileContentManager({ profile }: { profile: Json }) {
  const { showToast } = useToast();
  const android = isAndroidRuntime();
  const kinds = android ? CONTENT_KINDS.filter((k) => k.id === "mod") : CONTENT_KINDS;
  const [kind, setKind] = useState("mod");
  const [view, setView] = useState<"browse" | "installed">("browse");
  const [search, setSearch] = useState("");
  const [filter, setFilter] = useState("");
  const [results, setResults] = useState<Json[]>([]);
  const [items, setItems] = useState<Json[]>([]);
  const [untracked, setUntracked] = useState<string[]>([]);
  const [worlds, setWorlds] = useState<string[]>([]);
  const [world, setWorld] = useState("");
  const [searching, setSearching] = useState(false);
  const [searchedOnce, setSearchedOnce] = useState(false);
  const [loadingInstalled, setLoadingInstalled] = useState(false);
  const [updatingAll, setUpdatingAll] = useState(false);
  const [working, setWorking] = useState("");
  const [error, setError] = useState("");
  const [details, setDetails] = useState<{ project: Json; installed: Json | null } | null>(null);
  const installedSeq = useRef(0);
  const searchSeq = useRef(0);

  const profileId = str(profile.id);
  const version = str(profile.version);
  const loader = str(profile.modLoader);
  const label = CONTENT_KINDS.find((k) => k.id === kind)?.label ?? "Content";
  const lower = label.toLowerCase();
  const worldArg = kind === "datapack" ? world || null : null;

  const loadInstalled = useCallback(async () => {
    const seq = ++installedSeq.current;
    setLoadingInstalled(true);
    const args = { profileId, contentType: kind, worldName: worldArg };
    try {
      const answer = await invokeCommand<Json>("get_installed_content", args);
      if (seq !== installedSeq.current) return;
      const list = Array.isArray(answer?.items) ? (answer.items as Json[]) : [];
      setItems(list);
      setUntracked(Array.isArray(answer?.untracked_files) ? (answer.untracked_files as string[]) : []);
      if (!android) {
        invokeCommand("get_content_updates", args).then(
          (updates) => {
            if (seq === installedSeq.current) setItems((current) => overlayUpdates(current, updates));
          },
          () => undefined,
        );
      }
    } catch (e) {
      if (seq === installedSeq.current) setError(toErrorMessage(e));
    } finally {
      if (seq === installedSeq.current) setLoadingInstalled(false);
    }
  }, [profileId, kind, worldArg, android]);

  useEffect(() => {
    void loadInstalled();
  }, [loadInstalled]);

  useEffect(() => {
    if (kind !== "datapack") return;
    invokeCommand<unknown>("get_profile_worlds", { profileId }).then(
      (answer) => {
        const list = Array.isArray(answer) ? answer.filter((w): w is string => typeof w === "string") : [];
        setWorlds(list);
        setWorld((w) => w || list[0] || "");
      },
      () => setWorlds([]),
    );
  }, [kind, profileId]);

  useEffect(() => {
    if (view !== "browse") return undefined;
    const seq = ++searchSeq.current;
    const query = search.trim();
    const timer = setTimeout(() => {
      setSearching(true);
      setSearchedOnce(false);
      setError("");
      invokeCommand<unknown>("search_modrinth_content", {
        query, contentType: kind, minecraftVersion: version, modLoader: loaderFor(kind, profile),
        sortBy: query ? "relevance" : "downloads", sortOrder: "desc", limit: SEARCH_LIMIT, offset: 0,
      }).then(
        (answer) => {
          if (seq === searchSeq.current) setResults(Array.isArray(answer) ? (answer as Json[]) : []);
        },
        (e) => {
          if (seq !== searchSeq.current) return;
          setError(toErrorMessage(e));
          setResults([]);
        },
      ).finally(() => {
        if (seq !== searchSeq.current) return;
        setSearchedOnce(true);
        setSearching(false);
      });
    }, query ? SEARCH_DELAY_MS : 0);
    return () => {
      clearTimeout(timer);
      searchSeq.current += 1;
    };
    // the profile's id and record object do not change what is searched
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [search, view, kind, version, loader]);

  const installContent = async (project: Json, releaseId: string | null, replace = false): Promise<boolean> => {
    if (kind === "datapack" && !world) {
      showToast("Choose a world before installing this data pack", "error");
      return false;
    }
    setWorking(str(project.slug));
    try {
      await invokeCommand("install_modrinth_content", {
        profileId, projectId: str(project.project_id), slug: str(project.slug), contentType: kind, minecraftVersion: version,
        modLoader: loaderFor(kind, profile), worldName: kind === "datapack" ? world : null, replaceExistingContent: replace, versionId: releaseId,
      });
      showToast(`${str(project.title)} ${replace ? "updated" : "installed"}`, "success");
      setDetails(null);
      void loadInstalled();
      return true;
    } catch (e) {
      showToast(toErrorMessage(e), "error");
      return false;
    } finally {
      setWorking("");
    }
  };

  const updateContent = async (item: Json, releaseId: string | null = null): Promise<boolean> => {
    if (item.provider !== "modrinth") {
      showToast("This local file is not linked to a Modrinth project", "info");
      return false;
    }
    const release = releaseId ?? (str(item.latest_version_id) || null);
    if (!release) {
      setDetails({ project: installedAsProject(item), installed: item });
      return false;
    }
    return installContent(installedAsProject(item), release, true);
  };

  const updateAll = async () => {
    const todo = updatableItems(items);
    if (!todo.length) {
      showToast("All installed content is up to date", "info");
      return;
    }
    setUpdatingAll(true);
    let ok = 0;
    let failed = 0;
    for (const item of todo) {
      try {
        if (await updateContent(item, str(item.latest_version_id))) ok += 1;
        else failed += 1;
      } catch {
        failed += 1;
      }
    }
    await loadInstalled();
    const summary = updateAllSummary(ok, failed);
    showToast(summary.text, summary.tone);
    setUpdatingAll(false);
  };

  const removeContent = async (item: Json) => {
    setWorking(str(item.slug));
    try {
      await invokeCommand("remove_installed_content", { profileId, slug: str(item.slug), contentType: kind, provider: str(item.provider), worldName: worldArg });
      showToast(`${str(item.name) || str(item.slug)} removed`, "success");
      setDetails(null);
      void loadInstalled();
    } catch (e) {
      showToast(toErrorMessage(e), "error");
    } finally {
      setWorking("");
    }
  };

  const installLocalJar = async () => {
    try {
      const path = await invokeCommand<string | null>("show_file_dialog", { title: "Choose a Minecraft mod", filters: [{ name: "Minecraft mod", extensions: ["jar"] }] });
      if (!path) return;
      await invokeCommand("install_manual_mod", { profileId, sourcePath: path });
      showToast("Manual mod installed", "success");
      void loadInstalled();
    } catch (e) {
      showToast(toErrorMessage(e), "error");
    }
  };

  const chooseKind = (next: string) => {
    setKind(next);
    setResults([]);
    setSearch("");
    setFilter("");
    setError("");
    setDetails(null);
  };

  const findInstalled = (project: Json) =>
    items.find((i) => (str(i.slug) && i.slug === project.slug) || (str(i.project_id) && i.project_id === project.project_id)) ?? null;
  const updatesCount = items.filter((i) => i.update_available === true).length;
  const shownItems = filterInstalled(items, filter);

  return (
    <div className="profile-content-manager">
      <p className="content-heading">Compatible installs for {str(profile.name)} • Minecraft {version} • {capitalise(loader)}</p>
      <div className="content-target">
        <span className="eyebrow">INSTALL TARGET</span>
        <strong>{str(profile.name)}</strong> <Badge tone="blue">{version}</Badge>
      </div>
      <div className="content-kinds" role="tablist">
        {kinds.map((k) => (
          <button key={k.id} type="button" role="tab" aria-selected={kind === k.id} className={`content-kind${kind === k.id ? " is-active" : ""}`} onClick={() => chooseKind(k.id)}>
            <strong>{k.label}</strong>
            <span>{k.description}</span>
          </button>
        ))}
      </div>
      {kind === "datapack" ? (
        <Field label="World">
          <SelectionControl
            columns={2}
            compact
            searchable
            searchPlaceholder="Search worlds…"
            options={[{ value: "", title: "Choose world", description: "Select the world that will receive this data pack." }, ...worlds.map((w) => ({ value: w, title: w, description: "Minecraft world" }))]}
            value={world}
            onChange={setWorld}
          />
        </Field>
      ) : null}
      <div className="content-toolbar">
        <Button variant={view === "browse" ? "primary" : "secondary"} size="sm" onClick={() => setView("browse")}>Browse</Button>
        <Button variant={view === "installed" ? "primary" : "secondary"} size="sm" onClick={() => setView("installed")}>
          Installed <Badge>{items.length}</Badge>
        </Button>
        {view === "browse" ? (
          <TextInput className="content-search" placeholder={`Search ${lower} on SkerryClient…`} value={search} onChange={(e) => setSearch(e.target.value)} />
        ) : (
          <TextInput className="content-filter" placeholder={`Search installed ${lower}…`} value={filter} onChange={(e) => setFilter(e.target.value)} />
        )}
        {view === "installed" && updatesCount > 0 ? (
          <Button size="sm" disabled={updatingAll || working !== ""} onClick={() => void updateAll()}>
            {updatingAll ? <Spinner size={14} /> : <Icon name="refresh" size={15} />} Update all ({updatesCount})
          </Button>
        ) : null}
        {kind === "mod" && !android ? (
          <Button variant="secondary" size="sm" onClick={() => void installLocalJar()}>
            <Icon name="folder" size={15} /> Install local JAR
          </Button>
        ) : null}
      </div>
      {error ? <StatusLine tone="red" icon="warning">{error}</StatusLine> : null}
      {view === "browse" ? (
        results.length === 0 ? (
          searching ? <p className="content-wait"><Spinner size={14} /> Loading popular content…</p>
            : !searchedOnce ? <p className="content-wait"><Spinner size={14} /> Loading catalog…</p>
            : (
              <EmptyState
                icon="search"
                title="No compatible content found"
                description={`No ${lower} matched Minecraft ${version} and ${loader}.`}
                action={<Button variant="secondary" onClick={() => setSearch("")}>Show popular content</Button>}
              />
            )
        ) : (
          <div className="content-grid">
            {results.map((project) => {
              const item = findInstalled(project);
              return (
                <ContentCard
                  key={str(project.project_id) || str(project.slug)}
                  project={project}
                  installed={item}
                  working={working !== "" && working === str(project.slug)}
                  onOpen={() => working === "" && setDetails({ project, installed: item })}
                  onAction={() => void (item?.update_available === true ? updateContent(item) : installContent(project, null))}
                />
              );
            })}
          </div>
        )
      ) : loadingInstalled && items.length === 0 ? (
        <p className="content-wait"><Spinner size={14} /> Reading installed content…</p>
      ) : items.length === 0 && untracked.length === 0 ? (
        <EmptyState
          icon="package"
          title="Nothing installed here"
          description={`No managed ${lower} were found in this profile.`}
          action={<Button variant="secondary" onClick={() => setView("browse")}>Browse catalog</Button>}
        />
      ) : (
        <>
          <div className="content-grid">
            {shownItems.map((item) => {
              const project = installedAsProject(item);
              return (
                <ContentCard
                  key={`${str(item.provider)}:${str(item.slug)}`}
                  project={project}
                  installed={item}
                  working={working !== "" && working === str(item.slug)}
                  onOpen={() => working === "" && setDetails({ project, installed: item })}
                  onAction={() => void updateContent(item)}
                />
              );
            })}
          </div>
          {untracked.length ? (
            <Card className="content-untracked">
              <strong>Local files not linked to a catalog project</strong> <Badge>{untracked.length}</Badge>
              <ul>{untracked.map((name) => <li key={name}>{name}</li>)}</ul>
            </Card>
          ) : null}
        </>
      )}
      <ContentDetailsModal
        open={details !== null}
        project={details?.project ?? null}
        installed={details?.installed ?? null}
        kind={kind}
        profile={profile}
        busy={working !== ""}
        close={() => working === "" && setDetails(null)}
        install={(project, release, replace) => void installContent(project, release, replace)}
        remove={(item) => void removeContent(item)}
      />
    </div>
  );
}
