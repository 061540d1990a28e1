import { useEffect, useState } from "react";
import { invokeCommand, isAndroidRuntime, toErrorMessage } from "../lib/bridge";
import type { QuickStart } from "../lib/controlPlane";
import { ProfileIconPicker } from "../skins/ProfileIcon";
import { defaultProfileIcon, saveProfileIcon, type ProfileIconRecord } from "../skins/profileIcons";
import { requiredJavaMajor } from "../state/launch/launchRun";
import { availableLoaders, defaultLoaderFor, LOADER_INFO, loaderDisplayName, platformName, type ProfileForm } from "../state/profileOps";
import type { ProgressRecord } from "../state/progressModel";
import { Icon } from "../ui/Icon";
import { Modal } from "../ui/Modal";
import { Button, Field, Spinner, StatusLine, TextInput } from "../ui/primitives";
import { CompactSelect } from "../ui/selection";
import { LoaderVersionField, useFirstBuildOnAnswer, useLoaderVersions } from "./LoaderVersionPicker";
import { createProgressView, defaultProfileName, gigabytes, highMemoryWarning, setupStageLabel } from "./profileModel";
import { QuickStartChooser } from "./QuickStartChooser";

export interface CreationForm extends ProfileForm {
  javaPath: string;
  memory: number;
  memoryAuto: boolean;
  modLoader: string;
  modPreset: string;
  loaderVersion: string;
  modpackName: string;
  quickStart: QuickStart | null;
}

export function initialCreationForm(version: string, memory: number, name = ""): CreationForm {
  return { name, version, javaPath: "auto", memory, memoryAuto: false, modLoader: "fabric", modPreset: "", loaderVersion: "", modpackName: "", quickStart: null };
}

export function formFromQuickStart(form: CreationForm, entry: QuickStart): CreationForm {
  const loader = String(entry.loader ?? "fabric");
  return {
    ...form,
    name: String(entry.name || defaultProfileName(entry.minecraftVersion, loader)),
    version: entry.minecraftVersion,
    modLoader: loader,
    modPreset: "",
    loaderVersion: typeof entry.loaderVersion === "string" ? entry.loaderVersion : "",
    modpackName: String(entry.name ?? ""),
    quickStart: entry,
  };
}

export function ProfileCreateProgress({ progress }: { progress: ProgressRecord | null }) {
  const view = createProgressView(progress as Record<string, unknown> | null);
  return (
    <div className="profile-create-progress" aria-live="polite">
      <div className="profile-create-progress-head">
        <Spinner size={14} />
        <span>
          <strong>{setupStageLabel(progress)}</strong> {view.message}
        </span>
        <span className="profile-create-progress-percent">{view.percent}%</span>
      </div>
      <div className="profile-create-track">
        <div className="profile-create-fill" style={{ width: `${view.percent}%` }} />
      </div>
      <span className="profile-create-progress-note">
        Minecraft and Java stay for Download &amp; Play{view.details ? ` · ${view.details}` : ""}
      </span>
    </div>
  );
}

export interface MemoryContext {
  sliderMax: number;
  installed: number;
}

/** The details step shared by the New Profile dialog and the first-run setup. */
export function ProfileSetupDetails({ form, setForm, memory, creating, error, progress, onBack, onCreate, androidCopy, icon, onIconChange }: {
  form: CreationForm;
  setForm: (change: (form: CreationForm) => CreationForm) => void;
  memory: MemoryContext;
  creating: boolean;
  error: string;
  progress: ProgressRecord | null;
  onBack: () => void;
  onCreate: () => void;
  androidCopy?: boolean;
  icon: ProfileIconRecord;
  onIconChange: (icon: ProfileIconRecord) => void;
}) {
  const [loaders, setLoaders] = useState<string[]>(["fabric", "vanilla"]);
  const [loadersLoading, setLoadersLoading] = useState(false);
  const offered = useLoaderVersions(form.version, form.modLoader);

  useEffect(() => {
    if (!form.version) return undefined;
    let live = true;
    setLoadersLoading(true);
    availableLoaders((name, args) => invokeCommand(name, args), form.version)
      .then(
        (list) => live && setLoaders(list.length ? list : ["vanilla"]),
        () => live && setLoaders([defaultLoaderFor(form.version), "vanilla"]),
      )
      .finally(() => live && setLoadersLoading(false));
    return () => {
      live = false;
    };
  }, [form.version]);

  useFirstBuildOnAnswer(offered, setForm, (f) => !f.quickStart?.loaderVersion);

  const recommendedLoader = defaultLoaderFor(form.version);
  const warn = memory.installed > 0 && highMemoryWarning(form.memory, memory.installed);
  const packName = String(form.quickStart?.name || form.version);
  return (
    <>
      <div className="profile-setup-scroll-body">
        <div className="profile-form-layout fast-profile-form">
          <div className="profile-form-fields">
            <Field label="Profile name">
              <TextInput autoFocus maxLength={48} placeholder="My Profile" value={form.name} onChange={(e) => setForm((f) => ({ ...f, name: e.target.value }))} />
            </Field>
            <Field label="Mod loader">
              <CompactSelect
                disabled
                options={loaders.map((l) => ({
                  value: l,
                  title: LOADER_INFO[l]?.title ?? loaderDisplayName(l),
                  description: LOADER_INFO[l]?.description,
                  icon: LOADER_INFO[l]?.icon ?? "layers",
                  badge: l === recommendedLoader ? "RECOMMENDED" : undefined,
                }))}
                value={form.modLoader}
                onChange={() => undefined}
                placeholder={loadersLoading ? "Loading loaders…" : undefined}
              />
            </Field>
            {form.modLoader !== "vanilla" ? (
              <LoaderVersionField offered={offered} loader={form.modLoader} value={form.loaderVersion} onChange={(v) => setForm((f) => ({ ...f, loaderVersion: v }))} />
            ) : null}
            <Field
              label={`Default Memory Allocation — ${gigabytes(form.memory)} GB`}
              hint="Starts from Settings → Default Memory Allocation. Drag the slider here to override RAM for this profile only."
            >
              <input
                type="range"
                className="memory-slider"
                min={1024}
                max={memory.sliderMax}
                step={512}
                value={form.memory}
                onChange={(e) => {
                  const value = Number(e.target.value);
                  setForm((f) => ({ ...f, memory: value, memoryAuto: false }));
                }}
              />
            </Field>
            {warn ? (
              <StatusLine tone="amber" icon="warning">
                This manual allocation leaves very little RAM for {platformName()} and other apps. Lower it unless you know this workload needs it.
              </StatusLine>
            ) : null}
            <div className="optimization-pack-status has-pack">
              <Icon name="speed" size={18} />
              <span>
                <strong>{packName} Pack</strong>
                <span>
                  {androidCopy
                    ? "SkerryClient installs this preset's Fabric and mod dependencies during Create. Minecraft and Java stay for Download & Play."
                    : "SkerryClient installs this preset's Fabric/mod/SkerryUI dependencies during Create. Minecraft and Java stay for Download & Play."}
                </span>
              </span>
            </div>
            {error ? <StatusLine tone="red" icon="warning">{error}</StatusLine> : null}
          </div>
          <aside className="profile-summary">
            <ProfileIconPicker value={icon} onChange={onIconChange} />
            <span className="eyebrow">PROFILE SUMMARY</span>
            <strong className="profile-summary-name">{form.name.trim() || "New profile"}</strong>
            <dl>
              <dt>Minecraft</dt><dd>{form.version}</dd>
              <dt>Java</dt><dd>{requiredJavaMajor(form.version)}</dd>
              <dt>Loader</dt><dd>{loaderDisplayName(form.modLoader)}</dd>
              <dt>Loader version</dt><dd>{form.loaderVersion || "Latest"}</dd>
              <dt>Memory</dt><dd>{gigabytes(form.memory)}GB</dd>
              <dt>Optimization</dt><dd>{String(form.quickStart?.name ?? "")}</dd>
            </dl>
          </aside>
        </div>
        {creating ? <ProfileCreateProgress progress={progress} /> : null}
      </div>
      <div className="modal-actions profile-setup-actions">
        <Button variant="secondary" disabled={creating} onClick={onBack}>
          <Icon name="chevron" size={16} className="icon-flip" /> Back
        </Button>
        <Button disabled={creating || !form.version} onClick={onCreate}>
          {creating ? <><Spinner size={15} /> Creating…</> : <><Icon name="plus" size={16} /> Create Profile</>}
        </Button>
      </div>
    </>
  );
}

/** Both hosts' create step: the created profile, or null with the error already set. */
export async function runCreate(
  form: CreationForm,
  createProfile: (form: ProfileForm) => Promise<{ id: string }>,
  clearProgress: () => void,
  setCreating: (on: boolean) => void,
  setError: (text: string) => void,
): Promise<{ id: string; name: string } | null> {
  const name = form.name.trim();
  if (!name) {
    setError("Enter a profile name.");
    return null;
  }
  clearProgress();
  setCreating(true);
  setError("");
  try {
    const profile = await createProfile({ ...form, name });
    return { id: profile.id, name };
  } catch (error) {
    setError(toErrorMessage(error));
    return null;
  } finally {
    setCreating(false);
  }
}

export function NewProfileDialog({ open, onClose, quickStarts, initial, memory, progress, createProfile, clearProgress, refreshPartners, onCreated, androidTargets }: {
  open: boolean;
  onClose: () => void;
  quickStarts: readonly QuickStart[];
  initial: () => CreationForm;
  memory: MemoryContext;
  progress: ProgressRecord | null;
  createProfile: (form: ProfileForm) => Promise<{ id: string }>;
  clearProgress: () => void;
  refreshPartners: () => Promise<void>;
  onCreated: (profile: { id: string; name: string }) => void;
  androidTargets: readonly string[] | null | undefined;
}) {
  const [step, setStep] = useState<"chooser" | "details">("chooser");
  const [form, setForm] = useState<CreationForm>(initial);
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState("");
  const [icon, setIcon] = useState<ProfileIconRecord>(defaultProfileIcon);

  useEffect(() => {
    if (!open) return;
    setError("");
    setStep("chooser");
    setIcon(defaultProfileIcon());
    setForm((f) => ({ ...initial(), name: f.name }));
    // the initial form is read when the dialog opens, not on every render
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  const close = () => {
    if (creating) return;
    setStep("chooser");
    onClose();
  };
  const create = async () => {
    const made = await runCreate(form, createProfile, clearProgress, setCreating, setError);
    if (!made) return;
    saveProfileIcon(made.id, icon);
    setStep("chooser");
    setForm((f) => ({ ...f, name: "" }));
    onCreated(made);
  };

  const details = step === "details";
  return (
    <Modal
      open={open}
      width="large"
      className={details ? "profile-setup-modal" : "profile-chooser-modal"}
      title={details ? `Minecraft ${form.version} Setup` : "New Profile"}
      subtitle={
        details
          ? `Minecraft ${form.version} and its loader are locked for this setup. Adjust the name and memory.`
          : "Pick a supported version. Every setup includes SkerryClient's tuned Fabric profile."
      }
      onClose={close}
    >
      {details ? (
        <ProfileSetupDetails
          form={form}
          setForm={setForm}
          memory={memory}
          creating={creating}
          error={error}
          progress={progress}
          onBack={() => setStep("chooser")}
          onCreate={() => void create()}
          androidCopy={isAndroidRuntime()}
          icon={icon}
          onIconChange={setIcon}
        />
      ) : (
        <QuickStartChooser
          presets={quickStarts}
          androidTargets={androidTargets}
          onRetry={() => void refreshPartners().catch(() => undefined)}
          onPick={(entry) => {
            setForm((f) => formFromQuickStart(f, entry));
            setStep("details");
          }}
        />
      )}
    </Modal>
  );
}
