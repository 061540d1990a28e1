import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { translate } from "../i18n";
import { invokeCommand, toErrorMessage } from "../lib/bridge";
import { formatDate } from "../lib/format";
import { EditProfileDialog, editFormFor, type EditForm } from "../profiles/EditProfileDialog";
import { initialCreationForm, NewProfileDialog } from "../profiles/ProfileCreation";
import {
  gigabytes, installedMemory, newProfileMemory, offeredVersions, profileMemory, recommendedMemory, sliderMaximum, verifyOutcome,
} from "../profiles/profileModel";
import { useAndroidCompanionTargets } from "../profiles/useAndroidCompanionTargets";
import { FeatureErrorBoundary } from "../shell/FeatureErrorBoundary";
import { useToast } from "../shell/Toasts";
import { ProfileIcon } from "../skins/ProfileIcon";
import { defaultProfileIcon, loadProfileIcon, saveProfileIcon, type ProfileIconRecord } from "../skins/profileIcons";
import { useLauncher, type Profile } from "../state/LauncherProvider";
import { requiredJavaMajor } from "../state/launch/launchRun";
import { Icon } from "../ui/Icon";
import { Modal } from "../ui/Modal";
import { Badge, Button, Card, EmptyState, PageHeader, Spinner, StatusLine } from "../ui/primitives";
import { loaderBadgeText, ProfileFeatureBadge } from "./profileBadges";
import "../styles/profiles.css";

const ProfileContentManager = lazy(() => import("../content/ProfileContentManager"));

type Json = Record<string, unknown>;
type FeatureState = { skerryUiInstalled?: boolean; optimizationPackInstalled?: boolean; loaderVersion?: string };

export const PROFILE_TAB_KEY = "skerryclient-profile-tab";

function takePendingTab(): string | null {
  try {
    const value = sessionStorage.getItem(PROFILE_TAB_KEY);
    sessionStorage.removeItem(PROFILE_TAB_KEY);
    return value;
  } catch {
    return null;
  }
}

export default function Profiles() {
  const launcher = useLauncher();
  const { profiles, selectedProfile, settings, hardware, versions, versionsLoading, quickStarts, progress } = launcher;
  const { showToast } = useToast();
  const t = (key: string) => translate(settings.language, key);
  const settingsJson = settings as unknown as Json;

  const [featureStates, setFeatureStates] = useState<Record<string, FeatureState>>({});
  const [catalogue, setCatalogue] = useState<Json[]>([]);
  const [newOpen, setNewOpen] = useState(false);
  const [editing, setEditing] = useState<Profile | null>(null);
  const [form, setForm] = useState<EditForm>(() => editFormFor({}));
  const [busy, setBusy] = useState(false);
  const [busyAction, setBusyAction] = useState("");
  const [deleting, setDeleting] = useState<Profile | null>(null);
  const [contentFor, setContentFor] = useState<Profile | null>(null);
  const [editIcon, setEditIcon] = useState<ProfileIconRecord>(defaultProfileIcon);
  // Icons live in page storage; a change there bumps this so the cards read them again.
  const [iconsRead, setIconsRead] = useState(0);
  const pendingContent = useRef(false);
  const androidTargets = useAndroidCompanionTargets();

  const recommended = recommendedMemory(hardware, settingsJson);
  const sliderMax = sliderMaximum(settingsJson);
  const installed = installedMemory(hardware);
  const versionIds = useMemo(() => offeredVersions(versions, settings.showSnapshots === true), [versions, settings.showSnapshots]);

  const loadFeatureStates = useCallback(() => {
    invokeCommand<unknown>("get_profile_feature_states").then(
      (answer) => setFeatureStates(answer && typeof answer === "object" && !Array.isArray(answer) ? (answer as Record<string, FeatureState>) : {}),
      () => setFeatureStates({}),
    );
  }, []);

  useEffect(() => {
    launcher.refreshPartners().catch(() => undefined);
    invokeCommand<{ packs?: unknown }>("get_optimization_pack_catalog").then(
      (answer) => setCatalogue(Array.isArray(answer?.packs) ? (answer.packs as Json[]) : []),
      () => setCatalogue([]),
    );
    pendingContent.current = takePendingTab() === "content";
    // mount only: the catalogue and the pending tab are read once
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    loadFeatureStates();
  }, [profiles, loadFeatureStates]);

  useEffect(() => {
    window.addEventListener("focus", loadFeatureStates);
    return () => window.removeEventListener("focus", loadFeatureStates);
  }, [loadFeatureStates]);

  useEffect(() => {
    if (pendingContent.current && selectedProfile) {
      pendingContent.current = false;
      setContentFor(selectedProfile);
    }
  }, [selectedProfile]);

  const runAction = async (key: string, action: () => Promise<string>) => {
    setBusyAction(key);
    try {
      showToast(await action(), "success");
    } catch (error) {
      showToast(toErrorMessage(error), "error");
    } finally {
      setBusyAction("");
    }
  };

  const openFolder = (profile: Profile) =>
    runAction("folder", async () => {
      const path = await invokeCommand<string>("get_profile_game_dir", { profileId: profile.id });
      await invokeCommand("open_folder", { path });
      return "Profile folder opened";
    });

  const verify = (profile: Profile) =>
    runAction("verify", async () => {
      const failure = verifyOutcome(await invokeCommand("verify_profile_integrity", { versionId: profile.version }));
      if (failure) throw new Error(failure);
      return "Integrity scan complete";
    });

  const openEditor = (profile: Profile | null = selectedProfile) => {
    if (!profile) return;
    void launcher.selectProfile(profile.id).catch(() => undefined);
    setForm(editFormFor(profile));
    setEditIcon(loadProfileIcon(profile.id));
    setEditing(profile);
  };

  const save = async () => {
    if (!editing) return;
    const name = form.name.trim();
    if (!name) {
      showToast("Enter a profile name.", "error");
      return;
    }
    setBusy(true);
    try {
      await launcher.updateProfile(editing.id, { ...form, name, memory: form.memoryAuto ? recommended : form.memory });
      saveProfileIcon(editing.id, editIcon);
      setIconsRead((n) => n + 1);
      setEditing(null);
      showToast("Profile updated", "success");
    } catch (error) {
      showToast(toErrorMessage(error), "error");
    } finally {
      setBusy(false);
    }
  };

  const confirmDelete = async () => {
    if (!deleting) return;
    setBusy(true);
    try {
      await launcher.deleteProfile(deleting.id);
      setDeleting(null);
      showToast("Profile deleted", "success");
    } catch (error) {
      showToast(toErrorMessage(error), "error");
    } finally {
      setBusy(false);
    }
  };

  const newButton = (
    <Button onClick={() => setNewOpen(true)}>
      <Icon name="plus" size={17} /> {t("profiles.new")}
    </Button>
  );

  return (
    <div className="page profiles-page fast-profiles-page">
      <PageHeader icon="profile" eyebrow={t("profiles.eyebrow")} title={t("profiles.title")} description={t("profiles.description")} actions={newButton} />
      {profiles.length === 0 ? (
        <Card>
          <EmptyState icon="layers" title={t("profiles.emptyTitle")} description={t("profiles.emptyDescription")} action={newButton} />
        </Card>
      ) : (
        <div className="profile-card-grid fast-profile-grid">
          {profiles.map((profile) => {
            const active = selectedProfile?.id === profile.id;
            const state = featureStates[profile.id] ?? {};
            const version = String(profile.version ?? "");
            const stop = (action: () => void) => (event: { stopPropagation: () => void }) => {
              event.stopPropagation();
              action();
            };
            return (
              <Card
                key={profile.id}
                className={`profile-card fast-profile-card${active ? " is-active" : ""}`}
                data-profile-id={profile.id}
                onClick={() => void launcher.selectProfile(profile.id).catch((e) => showToast(toErrorMessage(e), "error"))}
              >
                <span className="profile-card-accent" aria-hidden="true" />
                <div className="profile-card-head">
                  <ProfileIcon key={iconsRead} icon={loadProfileIcon(profile.id)} size={60} />
                  <div className="profile-card-title">
                    <strong>
                      {String(profile.name ?? "")} {active ? <Badge tone="blue">ACTIVE</Badge> : null}
                    </strong>
                    <span>{profile.modpackName ? String(profile.modpackName) : `Last played ${formatDate(profile.lastPlayed)}`}</span>
                  </div>
                  <Icon name="check" size={17} className="profile-active-check" style={{ visibility: active ? "visible" : "hidden" }} />
                </div>
                <dl className="profile-card-summary">
                  <div><dt>GAME VERSION</dt><dd>{version}</dd></div>
                  <div><dt>MOD LOADER</dt><dd>{String(profile.modLoader || "vanilla")}</dd></div>
                  <div><dt>MEMORY</dt><dd>{gigabytes(profileMemory(profile, recommended))} GB</dd></div>
                </dl>
                <div className="profile-card-badges">
                  <Badge><Icon name="java" size={12} /> Java {requiredJavaMajor(version)}+</Badge>
                  <Badge>{loaderBadgeText(profile, state.loaderVersion)}</Badge>
                  {state.skerryUiInstalled ? <ProfileFeatureBadge kind="skerryui" /> : null}
                  <ProfileFeatureBadge kind={state.optimizationPackInstalled ? "optimization" : "no-optimization"} />
                  {profile.modified === true ? <Badge tone="amber"><Icon name="warning" size={12} /> Modified</Badge> : null}
                </div>
                <div className="profile-card-actions">
                  <Button variant="secondary" size="sm" onClick={stop(() => openEditor(profile))}>
                    <Icon name="edit" size={15} /> Edit profile
                  </Button>
                  <Button
                    variant="secondary"
                    size="sm"
                    onClick={stop(() => {
                      void launcher.selectProfile(profile.id).catch(() => undefined);
                      setContentFor(profile);
                    })}
                  >
                    <Icon name="package" size={15} /> Mods &amp; Packs
                  </Button>
                  <Button variant="ghost" size="icon" aria-label="Open profile folder" title="Open profile folder" onClick={stop(() => void openFolder(profile))}>
                    <Icon name="folder" size={16} />
                  </Button>
                  <Button variant="ghost" size="icon" aria-label="Verify game files" title="Verify game files" disabled={busyAction !== ""} onClick={stop(() => void verify(profile))}>
                    {busyAction === "verify" ? <Spinner size={15} /> : <Icon name="shield" size={16} />}
                  </Button>
                  <Button variant="ghost" size="icon" aria-label="Delete profile" title="Delete profile" onClick={stop(() => setDeleting(profile))}>
                    <Icon name="trash" size={16} />
                  </Button>
                </div>
              </Card>
            );
          })}
        </div>
      )}

      <Modal
        open={contentFor !== null}
        width="large"
        className="content-manager-modal"
        title={`Mods & Packs · ${String(contentFor?.name || "Profile")}`}
        subtitle="Install and manage compatible SkerryClient content from the curated Modrinth catalog."
        onClose={() => setContentFor(null)}
      >
        {contentFor ? (
          <FeatureErrorBoundary
            resetKey={contentFor.id}
            fallback={(error) => <StatusLine tone="amber" icon="warning">Could not open Mods &amp; Packs. {toErrorMessage(error)}</StatusLine>}
          >
            <Suspense fallback={<div className="page-loading compact"><Spinner /> Opening content manager…</div>}>
              <ProfileContentManager key={contentFor.id} profile={contentFor} />
            </Suspense>
          </FeatureErrorBoundary>
        ) : null}
      </Modal>

      <NewProfileDialog
        open={newOpen}
        onClose={() => setNewOpen(false)}
        quickStarts={quickStarts}
        initial={() => initialCreationForm(versionIds[0] ?? "1.21.11", newProfileMemory(hardware, settingsJson))}
        memory={{ sliderMax, installed }}
        progress={progress}
        createProfile={launcher.createProfile}
        clearProgress={launcher.clearProgress}
        refreshPartners={launcher.refreshPartners}
        androidTargets={androidTargets}
        onCreated={(made) => {
          setNewOpen(false);
          setIconsRead((n) => n + 1);
          showToast(`${made.name} profile created`, "success");
        }}
      />

      <EditProfileDialog
        open={editing !== null}
        form={form}
        setForm={setForm}
        versions={versionIds}
        versionsLoading={versionsLoading}
        catalogue={catalogue}
        recommended={recommended}
        sliderMax={sliderMax}
        installed={installed}
        busy={busy}
        onClose={() => setEditing(null)}
        onSave={() => void save()}
        icon={editIcon}
        onIconChange={setEditIcon}
      />

      <Modal
        open={deleting !== null}
        title="Delete this profile?"
        subtitle="This action removes the isolated game directory."
        onClose={() => !busy && setDeleting(null)}
      >
        <StatusLine tone="amber" icon="warning">Delete {String(deleting?.name ?? "")} and its profile game files?</StatusLine>
        <div className="modal-actions">
          <Button variant="secondary" disabled={busy} onClick={() => setDeleting(null)}>Cancel</Button>
          <Button variant="danger" disabled={busy} onClick={() => void confirmDelete()}>
            {busy ? <Spinner size={15} /> : <Icon name="trash" size={16} />} Delete profile
          </Button>
        </div>
      </Modal>
    </div>
  );
}
