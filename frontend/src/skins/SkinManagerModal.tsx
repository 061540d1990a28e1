import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState, type DragEvent, type ReactNode } from "react";
import { translate } from "../i18n";
import { invokeCommand, openBrowserUrl, toErrorMessage } from "../lib/bridge";
import { FeatureErrorBoundary } from "../shell/FeatureErrorBoundary";
import { accountName, type Account } from "../state/accounts";
import { normaliseTextureUrl } from "../state/accountRefresh";
import { useLauncher } from "../state/LauncherProvider";
import { Icon } from "../ui/Icon";
import { Modal } from "../ui/Modal";
import { Badge, Button, Spinner, StatusLine } from "../ui/primitives";
import { accountSkinUrl, displayableImageUrl, forgetAccountImages, STEVE_SKIN } from "./images";
import { SkinBodyThumbnail } from "./SkinBodyThumbnail";
import {
  DEFAULT_SKIN_ENTRY,
  DEFAULT_SKIN_ID,
  MAX_SAVED_SKINS,
  SKIN_MESSAGES,
  WEEKLY_FRESH_MS,
  accountCapes,
  activeCapeId,
  dedupeByContent,
  dedupeSkins,
  findSaved,
  newSkinId,
  normaliseLibrary,
  normaliseSkinEntry,
  readSkinFile,
  readVariant,
  readWeeklyCache,
  shownLibrary,
  skinFingerprint,
  textureKey,
  textureToDataUrl,
  validWeekly,
  weeklyBodyRender,
  writeWeeklyCache,
  type Cape,
  type SkinLibraryEntry,
  type SkinVariant,
  type WeeklyItem,
} from "./skinLibrary";
import "../styles/skins.css";

const MinecraftSkinViewer = lazy(() => import("./MinecraftSkinViewer"));

const EDIT_SOURCE_KEY = "skerryclient-skin-edit-source";
const NAMEMC_SITE = "https://namemc.com";

interface Preview {
  id: string;
  texture: string;
  name: string;
  origin?: string;
  fingerprint: string;
  variant: SkinVariant;
  capeId: string | null;
}

const invoke = (name: string, args?: Record<string, unknown>) => invokeCommand(name, args);

function setEditSource(url: string | undefined) {
  try {
    if (url) sessionStorage.setItem(EDIT_SOURCE_KEY, url);
    else sessionStorage.removeItem(EDIT_SOURCE_KEY);
  } catch {
    // Only the source link of an edited skin is lost.
  }
}
const editSource = () => {
  try {
    return sessionStorage.getItem(EDIT_SOURCE_KEY) ?? undefined;
  } catch {
    return undefined;
  }
};

const isNameMc = (texture: string) => {
  try {
    const host = new URL(texture).hostname;
    return host === "namemc.com" || host.endsWith(".namemc.com");
  } catch {
    return false;
  }
};

/** The flat picture until the card is near the screen, then a small still 3-D figure. */
function SkinCardViewer({ texture, variant, enabled }: { texture: string; variant: SkinVariant; enabled: boolean }) {
  const box = useRef<HTMLDivElement>(null);
  const [near, setNear] = useState(typeof IntersectionObserver === "undefined");
  useEffect(() => {
    const element = box.current;
    if (!element || typeof IntersectionObserver === "undefined") return undefined;
    const observer = new IntersectionObserver((entries) => setNear(entries.some((e) => e.isIntersecting)), { rootMargin: "220px 0px", threshold: 0.01 });
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  const placeholder = <SkinBodyThumbnail skinUrl={texture} variant={variant} className="skin-card-viewer-placeholder" />;
  return (
    <div ref={box} className="skin-card-viewer">
      {near && enabled ? (
        <FeatureErrorBoundary resetKey={`${texture}|${variant}`} fallback={() => placeholder}>
          <Suspense fallback={placeholder}>
            <MinecraftSkinViewer skinUrl={texture} capeUrl="" variant={variant} interactive={false} idleMotion="none" zoom={0.74} verticalOffset={-4} initialRotationY={0.24} className="skin-card-viewer-3d" />
          </Suspense>
        </FeatureErrorBoundary>
      ) : (
        placeholder
      )}
    </div>
  );
}

/** The cape's back panel, scaled without smoothing. */
function CapePicture({ url, onFail }: { url: string; onFail: () => void }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const failed = useRef(onFail);
  failed.current = onFail;
  useEffect(() => {
    let current = true;
    displayableImageUrl(url).then((shown) => {
      const image = new Image();
      image.crossOrigin = "anonymous";
      image.onload = () => {
        const target = canvas.current;
        const g = target?.getContext("2d");
        if (!current || !target || !g) return;
        const unit = image.naturalWidth / 64;
        g.imageSmoothingEnabled = false;
        g.clearRect(0, 0, target.width, target.height);
        g.drawImage(image, 12 * unit, 1 * unit, 10 * unit, 16 * unit, 0, 0, 80, 128);
      };
      image.onerror = () => current && failed.current();
      image.src = shown;
    });
    return () => {
      current = false;
    };
  }, [url]);
  return <canvas ref={canvas} width={80} height={128} className="cape-picture" aria-hidden="true" style={{ imageRendering: "pixelated" }} />;
}

export interface SkinManagerModalProps {
  open?: boolean;
  account: Account | null;
  onClose: () => void;
  onSaved?: () => Promise<void> | void;
}

export function SkinManagerModal({ open = true, account, onClose, onSaved }: SkinManagerModalProps) {
  const { settings } = useLauncher();
  const t = (key: string) => translate(settings.language, key);
  const enabled3d = settings.hide3dViewer !== true;
  const offline = account?.type === "OFFLINE";
  const microsoft = account?.type === "MICROSOFT";
  const capes = useMemo(() => accountCapes(account), [account]);

  const [library, setLibrary] = useState<SkinLibraryEntry[]>([]);
  const [preview, setPreview] = useState<Preview | null>(null);
  const [applied, setApplied] = useState<{ texture: string; variant: SkinVariant; capeId: string | null }>({ texture: STEVE_SKIN, variant: "classic", capeId: null });
  const [editing, setEditing] = useState(false);
  const [applying, setApplying] = useState(false);
  const [dragging, setDragging] = useState(false);
  const [error, setError] = useState("");
  const [weekly, setWeekly] = useState<WeeklyItem[]>([]);
  const [weeklyLoading, setWeeklyLoading] = useState(false);
  const [weeklyUnavailable, setWeeklyUnavailable] = useState(false);
  const [resolving, setResolving] = useState("");
  const [failedCapes, setFailedCapes] = useState<string[]>([]);
  const openRef = useRef(open);
  openRef.current = open;

  const saved = useMemo(() => dedupeSkins(library), [library]);
  const shown = useMemo(() => shownLibrary(saved, offline), [saved, offline]);
  const accountSkin = accountSkinUrl(account);

  const storeLibrary = useCallback(
    (list: SkinLibraryEntry[]) => {
      const next = normaliseLibrary(list, capes);
      setLibrary(next);
      if (account) {
        invoke("save_account_skin_library", { accountId: account.id, skins: next }).catch((failure) =>
          console.warn("SkerryClient could not persist the native skin library", toErrorMessage(failure)),
        );
      }
      return next;
    },
    [account, capes],
  );

  const previewEntry = useCallback(
    (entry: SkinLibraryEntry) => {
      const e = normaliseSkinEntry(entry, capes) ?? entry;
      setPreview({
        id: e.id,
        texture: e.texture,
        name: e.name,
        origin: e.origin,
        fingerprint: e.fingerprint || skinFingerprint(e.texture),
        variant: e.variant,
        capeId: e.capeId ?? activeCapeId(capes),
      });
      setEditSource(e.sourceUrl);
      setError("");
    },
    [capes],
  );

  const previewTexture = (texture: string, name = "", variant: SkinVariant = "classic", origin?: string, sourceUrl?: string) => {
    const match = (origin ? saved.find((e) => e.origin === origin) : undefined) ?? findSaved(saved, { fingerprint: skinFingerprint(texture), texture });
    if (match) return previewEntry(match);
    setPreview({ id: "", texture, name, origin, fingerprint: skinFingerprint(texture), variant, capeId: activeCapeId(capes) });
    setEditSource(sourceUrl);
  };

  // Opening: the library, the applied look and the preview of the matching entry.
  const profile = account?.profile;
  useEffect(() => {
    if (!open || !account) return undefined;
    let current = true;
    (async () => {
      let list: SkinLibraryEntry[] = [];
      try {
        list = normaliseLibrary(await invoke("get_account_skin_library", { accountId: account.id }), capes);
      } catch (failure) {
        console.warn("SkerryClient could not read the native skin library", toErrorMessage(failure));
      }
      if (!current) return;
      list = dedupeSkins(list);
      const own = microsoft ? normaliseTextureUrl(profile?.activeSkinUrl) ?? normaliseTextureUrl(profile?.skinUrl) : undefined;
      const texture = own || accountSkinUrl(account) || STEVE_SKIN;
      const variant = readVariant(profile?.skinVariant);
      const capeId = activeCapeId(capes);
      setLibrary(list);
      setApplied({ texture, variant, capeId });
      const key = textureKey(texture);
      const match = [...(offline ? [DEFAULT_SKIN_ENTRY] : []), ...list].find((e) => textureKey(e.texture) === key);
      setPreview(
        match
          ? // The built-in default has no arm style of its own: the account's stands.
            { id: match.id, texture, name: match.name, origin: match.origin, fingerprint: match.fingerprint, variant: match.builtInDefault ? variant : match.variant, capeId: match.capeId }
          : { id: "", texture, name: "", fingerprint: skinFingerprint(texture), variant, capeId },
      );
      setEditSource(match?.sourceUrl);
      setError("");
      setDragging(false);
      setEditing(false);
      setFailedCapes([]);
      const byContent = await dedupeByContent(list);
      if (current && openRef.current && byContent.length !== list.length) storeLibrary(byContent);
    })();
    return () => {
      current = false;
    };
    // Reopened when the account's look changes, not on every new record object.
  }, [open, account?.id, profile?.skinUrl, profile?.activeSkinUrl, profile?.skinVariant]);

  // Weekly picks: the cache at once; the back-end only when the cache is stale.
  useEffect(() => {
    if (!open) return undefined;
    let current = true;
    const cached = readWeeklyCache();
    if (cached.items.length) setWeekly(cached.items);
    if (cached.items.length && Date.now() - cached.fetchedAt < WEEKLY_FRESH_MS) return undefined;
    setWeeklyLoading(true);
    invoke("fetch_namemc_weekly_skins")
      .then((answer) => {
        if (!current) return;
        const items = validWeekly(answer);
        if (items.length) {
          setWeekly(items);
          writeWeeklyCache(items, Date.now());
          setWeeklyUnavailable(false);
        } else if (!cached.items.length) {
          setWeekly([]);
          setWeeklyUnavailable(true);
        }
      })
      .catch((failure) => {
        console.warn("SkerryClient could not refresh NameMC weekly skins", toErrorMessage(failure));
        if (current && !cached.items.length) setWeeklyUnavailable(true);
      })
      .finally(() => current && setWeeklyLoading(false));
    return () => {
      current = false;
    };
  }, [open]);

  const addToLibrary = (texture: string, name = "") => {
    const existing = findSaved(saved, { fingerprint: skinFingerprint(texture), texture });
    if (existing) return previewEntry(existing);
    if (saved.length >= MAX_SAVED_SKINS) return setError(SKIN_MESSAGES.fullOnAdd);
    const now = new Date().toISOString();
    const active = capes.find((c) => c.state === "ACTIVE");
    const entry: SkinLibraryEntry = {
      id: newSkinId(),
      name: name.trim(),
      texture,
      variant: "classic",
      capeId: active?.id ?? null,
      ...(active ? { capeUrl: active.url } : {}),
      origin: `upload:${newSkinId()}`,
      fingerprint: skinFingerprint(texture),
      createdAt: now,
      lastUsedAt: now,
      favorite: false,
      builtInDefault: false,
    };
    storeLibrary([entry, ...saved]);
    previewEntry(entry);
  };

  const chooseSkinFile = async (mode: "add" | "replace") => {
    try {
      const path = await invoke("show_file_dialog", { title: t("skins.chooseDialogTitle"), filters: [{ name: "Minecraft skin PNG", extensions: ["png"] }] });
      if (typeof path !== "string" || !path) return;
      const dataUrl = String(await invoke("read_skin_file_data_url", { filePath: path }));
      if (mode === "replace") {
        setPreview((p) => ({ id: p?.id ?? "", name: p?.name ?? "", variant: p?.variant ?? "classic", capeId: p?.capeId ?? null, texture: dataUrl, origin: undefined, fingerprint: skinFingerprint(dataUrl) }));
      } else addToLibrary(dataUrl);
    } catch (failure) {
      setError(toErrorMessage(failure));
    }
  };

  const onDrop = async (event: DragEvent) => {
    event.preventDefault();
    setDragging(false);
    const file = event.dataTransfer.files?.[0];
    if (!file) return;
    try {
      addToLibrary(await readSkinFile(file));
    } catch (failure) {
      setError(toErrorMessage(failure));
    }
  };

  const previewWeekly = async (item: WeeklyItem) => {
    const origin = `namemc:weekly:${item.id}`;
    let texture = item.texture;
    if (!texture.startsWith("data:image/png;base64,")) {
      setResolving(item.id);
      try {
        texture = await textureToDataUrl(invoke, item.textureSourceUrl || item.texture);
        const resolved = { ...item, texture, resolved: true };
        setWeekly((list) => {
          const next = list.map((i) => (i.id === item.id ? resolved : i));
          writeWeeklyCache(next, readWeeklyCache().fetchedAt || Date.now());
          return next;
        });
      } catch (failure) {
        setError(`Could not load this weekly skin. ${toErrorMessage(failure)}`);
        return;
      } finally {
        setResolving("");
      }
    }
    previewTexture(texture, "", readVariant(item.variant), origin, item.sourceUrl);
  };

  const isDefaultPreview = (p: Preview) => offline && (p.id === DEFAULT_SKIN_ID || textureKey(p.texture) === textureKey(DEFAULT_SKIN_ENTRY.texture));

  const commitPreview = (p: Preview, markUsed: boolean, texture = p.texture): SkinLibraryEntry | null => {
    if (!texture) return null;
    if (isDefaultPreview(p)) {
      previewEntry(DEFAULT_SKIN_ENTRY);
      return DEFAULT_SKIN_ENTRY;
    }
    const existing = findSaved(saved, { id: p.id || undefined, origin: p.origin, fingerprint: p.fingerprint, texture });
    if (!existing && saved.length >= MAX_SAVED_SKINS) {
      setError(SKIN_MESSAGES.fullOnAdd);
      return null;
    }
    const now = new Date().toISOString();
    const cape = capes.find((c) => c.id === p.capeId);
    const entry: SkinLibraryEntry = {
      id: existing?.id ?? newSkinId(),
      name: p.name.trim(),
      texture,
      variant: p.variant,
      capeId: p.capeId,
      ...(cape ? { capeUrl: cape.url } : {}),
      ...((editSource() ?? existing?.sourceUrl) ? { sourceUrl: editSource() ?? existing?.sourceUrl } : {}),
      ...((p.origin ?? existing?.origin) ? { origin: p.origin ?? existing?.origin } : {}),
      fingerprint: p.fingerprint || existing?.fingerprint || skinFingerprint(texture),
      favorite: existing?.favorite ?? false,
      builtInDefault: false,
      createdAt: existing?.createdAt ?? now,
      lastUsedAt: markUsed ? now : (existing?.lastUsedAt ?? now),
    };
    storeLibrary([entry, ...saved.filter((e) => e.id !== entry.id)]);
    previewEntry(entry);
    return entry;
  };

  const applySkin = async (closeEditor: boolean) => {
    const p = preview;
    if (!p?.texture || !account) return;
    const known = isDefaultPreview(p) || !!findSaved(saved, { id: p.id || undefined, origin: p.origin, fingerprint: p.fingerprint, texture: p.texture });
    if (!known && saved.length >= MAX_SAVED_SKINS) return setError(SKIN_MESSAGES.fullOnApply);
    setApplying(true);
    setError("");
    try {
      let uploaded: string | undefined;
      if (microsoft) {
        if (p.texture.startsWith("data:image/png;base64,")) {
          uploaded = String(await invoke("upload_account_skin_data", { accountId: account.id, dataUrl: p.texture, variant: p.variant }));
        } else if (p.texture === STEVE_SKIN || p.texture.startsWith("/") || isNameMc(p.texture)) {
          const dataUrl = await textureToDataUrl(invoke, p.texture);
          uploaded = String(await invoke("upload_account_skin_data", { accountId: account.id, dataUrl, variant: p.variant }));
        } else {
          const url = normaliseTextureUrl(p.texture);
          if (url !== accountSkin || p.variant !== readVariant(profile?.skinVariant)) {
            uploaded = String(await invoke("upload_account_skin_url", { accountId: account.id, skinUrl: url ?? p.texture, variant: p.variant }));
          }
        }
        await invoke("set_account_cape", { accountId: account.id, capeId: p.capeId });
        forgetAccountImages(account.id);
      }
      const entry = commitPreview(p, true, uploaded || p.texture);
      if (!entry) return;
      if (offline) {
        const dataUrl = await textureToDataUrl(invoke, entry.texture);
        await invoke("set_offline_account_skin", { accountId: account.id, dataUrl, variant: entry.variant });
      }
      setApplied({ texture: entry.texture, variant: entry.variant, capeId: entry.capeId });
      setPreview((old) => (old ? { ...old, texture: entry.texture } : old));
      await onSaved?.();
      if (closeEditor) setEditing(false);
    } catch (failure) {
      setError(toErrorMessage(failure));
    } finally {
      setApplying(false);
    }
  };

  const resetPreview = (list = shown) => {
    const texture = applied.texture || accountSkin || STEVE_SKIN;
    const entry = list.find((e) => textureKey(e.texture) === textureKey(texture));
    setPreview({
      id: entry?.id ?? "",
      texture,
      name: entry?.name ?? "",
      origin: entry?.origin,
      fingerprint: entry?.fingerprint ?? skinFingerprint(texture),
      variant: entry?.variant ?? applied.variant,
      capeId: entry ? entry.capeId : applied.capeId,
    });
  };

  const deleteSkin = (id: string) => {
    if (id === DEFAULT_SKIN_ID) return;
    const next = storeLibrary(saved.filter((e) => e.id !== id));
    if (preview?.id === id) resetPreview(shownLibrary(next, offline));
    if (next.length < MAX_SAVED_SKINS) setError("");
  };

  const viewerSkin = preview?.texture || applied.texture || accountSkin || STEVE_SKIN;
  const viewerCape = capes.find((c) => c.id === preview?.capeId)?.url;
  const appliedKey = textureKey(applied.texture || accountSkin || STEVE_SKIN);
  const previewing = !!preview && (textureKey(viewerSkin) !== appliedKey || preview.variant !== applied.variant || preview.capeId !== applied.capeId);
  const appliedCard = shown.find((e) => textureKey(e.texture) === appliedKey);
  const full = saved.length >= MAX_SAVED_SKINS;
  const username = accountName(account);

  const viewer = (className: string) => {
    const mode = enabled3d ? "3d" : "static";
    const fallback = (
      <div className="skin-viewer-static">
        <SkinBodyThumbnail skinUrl={viewerSkin} variant={preview?.variant ?? "classic"} />
        <span className="skin-viewer-note">3D preview unavailable</span>
      </div>
    );
    return (
      <div className={className}>
        <FeatureErrorBoundary resetKey={`${viewerSkin}|${viewerCape ?? "none"}|${preview?.variant ?? "classic"}|${mode}`} fallback={() => fallback}>
          <Suspense fallback={<SkinBodyThumbnail skinUrl={viewerSkin} variant={preview?.variant ?? "classic"} />}>
            <MinecraftSkinViewer
              account={account}
              skinUrl={viewerSkin}
              capeUrl={viewerCape}
              variant={preview?.variant ?? "classic"}
              enabled={enabled3d}
              interactive
              idleMotion="home"
              zoom={0.64}
              verticalOffset={-3}
              initialRotationY={0.32}
            />
          </Suspense>
        </FeatureErrorBoundary>
        <span className="skin-viewer-hint">Drag to rotate</span>
      </div>
    );
  };

  const errorLine: ReactNode = error ? (
    <StatusLine tone="red" icon="warning">
      {error}
    </StatusLine>
  ) : null;

  const visibleCapes: Cape[] = capes.filter((c) => !failedCapes.includes(c.id));
  const capeFailed = useCallback(
    (id: string) => {
      setFailedCapes((list) => (list.includes(id) ? list : [...list, id]));
      setPreview((p) => (p && p.capeId === id ? { ...p, capeId: null } : p));
    },
    [],
  );

  return (
    <>
      <Modal open={open} title="Skin selector" subtitle={username || "Minecraft"} width="large" className="skin-selector-modal" onClose={() => !applying && onClose()}>
        <div className="skin-selector-layout">
          <section className="skin-selector-preview">
            <div className="skin-selector-preview-head">
              <strong>{username || "Minecraft"}</strong>
              {previewing ? <Badge tone="amber">Previewing</Badge> : null}
            </div>
            {viewer("skin-selector-viewer")}
            <div className="skin-selector-preview-actions">
              {previewing ? (
                <>
                  <Button variant="secondary" size="sm" onClick={() => resetPreview()} disabled={applying}>
                    Reset
                  </Button>
                  <Button size="sm" onClick={() => void applySkin(false)} disabled={!preview?.texture || applying}>
                    {applying ? <Spinner size={14} /> : <Icon name="check" size={15} />} {applying ? "Applying…" : "Apply"}
                  </Button>
                </>
              ) : (
                <Button variant="secondary" size="sm" onClick={() => setEditing(true)}>
                  <Icon name="edit" size={15} /> Edit skin
                </Button>
              )}
            </div>
          </section>
          <section className="skin-selector-library">
            <div className="skin-section-head">
              <h3>Saved skins</h3>
              <span>
                {saved.length}/{MAX_SAVED_SKINS}
              </span>
              {full ? (
                <Button variant="secondary" size="sm" onClick={() => setError(SKIN_MESSAGES.fullButton)}>
                  + Add
                </Button>
              ) : null}
            </div>
            <div className="skin-card-grid">
              {!full ? (
                <button
                  type="button"
                  className={dragging ? "skin-add-card is-dragging" : "skin-add-card"}
                  onClick={() => void chooseSkinFile("add")}
                  onDragOver={(event) => {
                    event.preventDefault();
                    setDragging(true);
                  }}
                  onDragLeave={() => setDragging(false)}
                  onDrop={(event) => void onDrop(event)}
                >
                  <Icon name="plus" size={22} />
                  <strong>Add skin</strong>
                  <span>Browse or drag &amp; drop PNG</span>
                </button>
              ) : null}
              {shown.map((entry) => {
                const label = entry.name || "Saved skin";
                const classes = ["skin-saved-card-shell", preview?.id === entry.id && "is-previewed", appliedCard?.id === entry.id && "is-applied"].filter(Boolean).join(" ");
                return (
                  <div key={entry.id} className={classes}>
                    <button type="button" className="skin-saved-card" title={`Preview ${label}`} onClick={() => previewEntry(entry)}>
                      <SkinCardViewer texture={entry.texture} variant={entry.variant} enabled />
                      {entry.builtInDefault ? <Badge className="skin-default-badge">DEFAULT</Badge> : null}
                      {appliedCard?.id === entry.id ? (
                        <span className="skin-applied-mark" title="Currently applied">
                          <Icon name="check" size={13} />
                        </span>
                      ) : null}
                      <span className="skin-card-name">{label}</span>
                    </button>
                    {!entry.builtInDefault ? (
                      <div className="skin-card-actions">
                        <Button
                          variant="secondary"
                          size="sm"
                          onClick={() => {
                            previewEntry(entry);
                            setEditing(true);
                          }}
                        >
                          Edit
                        </Button>
                        <Button variant="ghost" size="icon" aria-label={`Delete ${label}`} title={`Delete ${label}`} onClick={() => deleteSkin(entry.id)}>
                          <Icon name="trash" size={15} />
                        </Button>
                      </div>
                    ) : null}
                  </div>
                );
              })}
            </div>
            <div className="skin-section-head">
              <h3>Weekly picks</h3>
              <Button variant="secondary" size="sm" onClick={() => void openBrowserUrl(`${NAMEMC_SITE}/minecraft-skins`).catch(() => undefined)}>
                <Icon name="external" size={14} /> Browse skins
              </Button>
            </div>
            <div className="skin-weekly-grid">
              {weekly.length === 0 && weeklyLoading ? Array.from({ length: 12 }, (_, i) => <span key={i} className="skin-weekly-skeleton" />) : null}
              {weekly.length === 0 && !weeklyLoading && weeklyUnavailable ? <p className="skin-weekly-empty">Weekly picks could not be refreshed. Browse skins and try again later.</p> : null}
              {weekly.map((item) => (
                <WeeklyTile
                  key={item.id}
                  item={item}
                  previewed={preview?.origin === `namemc:weekly:${item.id}`}
                  resolving={resolving === item.id}
                  disabled={!!resolving}
                  onPick={() => void previewWeekly(item)}
                />
              ))}
            </div>
          </section>
        </div>
        {errorLine}
      </Modal>

      <Modal open={open && editing} title="Editing skin" width="large" className="skin-edit-modal" onClose={() => !applying && setEditing(false)}>
        <div className="skin-edit-layout">
          {viewer("skin-editor-viewer")}
          <div className="skin-edit-controls">
            <div className="skin-edit-group">
              <h4>Texture</h4>
              <Button variant="secondary" size="sm" onClick={() => void chooseSkinFile("replace")}>
                <Icon name="download" size={15} /> Replace texture
              </Button>
            </div>
            <div className="skin-edit-group">
              <h4>Arm style</h4>
              <div className="skin-arm-choice" role="radiogroup">
                {(["classic", "slim"] as const).map((variant) => (
                  <button
                    key={variant}
                    type="button"
                    role="radio"
                    aria-checked={preview?.variant === variant}
                    className={preview?.variant === variant ? "skin-choice is-selected" : "skin-choice"}
                    onClick={() => setPreview((p) => (p ? { ...p, variant } : p))}
                  >
                    {variant === "classic" ? "Wide" : "Slim"}
                  </button>
                ))}
              </div>
            </div>
            <div className="skin-edit-group">
              <h4>Cape</h4>
              <div className="skin-cape-grid" role="radiogroup">
                <button
                  type="button"
                  role="radio"
                  aria-checked={!preview?.capeId}
                  className={!preview?.capeId ? "skin-cape-card is-selected" : "skin-cape-card"}
                  onClick={() => setPreview((p) => (p ? { ...p, capeId: null } : p))}
                >
                  <span className="cape-none">
                    <Icon name="x" size={20} />
                  </span>
                  None
                </button>
                {visibleCapes.map((cape) => {
                  const label = cape.alias || "Minecraft cape";
                  return (
                    <button
                      key={cape.id}
                      type="button"
                      role="radio"
                      aria-checked={preview?.capeId === cape.id}
                      aria-label={label}
                      title={label}
                      className={preview?.capeId === cape.id ? "skin-cape-card is-selected" : "skin-cape-card"}
                      onClick={() => setPreview((p) => (p ? { ...p, capeId: cape.id } : p))}
                    >
                      <CapePicture url={cape.url} onFail={() => capeFailed(cape.id)} />
                      {label}
                    </button>
                  );
                })}
              </div>
              {offline ? <p className="skin-edit-note">Sign in with Microsoft to use Minecraft capes.</p> : null}
              {microsoft && capes.length === 0 ? <p className="skin-edit-note">No capes are available on this account.</p> : null}
            </div>
          </div>
        </div>
        {errorLine}
        <div className="modal-actions">
          <Button variant="secondary" onClick={() => setEditing(false)} disabled={applying}>
            Cancel
          </Button>
          <Button onClick={() => void applySkin(true)} disabled={!preview?.texture || applying}>
            {applying ? <Spinner size={15} /> : <Icon name="check" size={15} />} {applying ? "Saving…" : "Save skin"}
          </Button>
        </div>
      </Modal>
    </>
  );
}

function WeeklyTile({ item, previewed, resolving, disabled, onPick }: { item: WeeklyItem; previewed: boolean; resolving: boolean; disabled: boolean; onPick: () => void }) {
  const [picture, setPicture] = useState("");
  useEffect(() => {
    let current = true;
    // A resolved texture without a picture of its own is drawn flat in the page, with no request.
    if (!item.previewUrl && item.texture.startsWith("data:image/png;base64,")) setPicture("");
    else displayableImageUrl(item.previewUrl || weeklyBodyRender(item)).then((url) => current && setPicture(url));
    return () => {
      current = false;
    };
  }, [item]);
  return (
    <button type="button" className={previewed ? "skin-catalog-card is-previewed" : "skin-catalog-card"} title="Preview weekly trending skin" disabled={disabled} onClick={onPick}>
      {picture ? (
        <img src={picture} alt="" loading="lazy" decoding="async" />
      ) : !item.previewUrl && item.texture.startsWith("data:image/png;base64,") ? (
        <SkinBodyThumbnail skinUrl={item.texture} variant={readVariant(item.variant)} />
      ) : null}
      {resolving ? <span className="skin-catalog-loading">Loading…</span> : null}
    </button>
  );
}

export default SkinManagerModal;
