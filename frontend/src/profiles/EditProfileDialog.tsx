import { useEffect, useRef, useState } from "react";
import { invokeCommand, isAndroidRuntime } from "../lib/bridge";
import { ProfileIconPicker } from "../skins/ProfileIcon";
import type { ProfileIconRecord } from "../skins/profileIcons";
import { requiredJavaMajor } from "../state/launch/launchRun";
import { findQuickStart, LOADER_INFO, loaderDisplayName, namesLatestLoader, optimizationPackLabel, platformName } from "../state/profileOps";
import { Icon } from "../ui/Icon";
import { Modal } from "../ui/Modal";
import { Button, Field, Spinner, StatusLine, TextInput } from "../ui/primitives";
import { CompactSelect } from "../ui/selection";
import { LoaderVersionField, useFirstBuildOnAnswer, useLoaderVersions } from "./LoaderVersionPicker";
import { gigabytes, highMemoryWarning } from "./profileModel";

type Json = Record<string, unknown>;

export interface EditForm {
  name: string;
  version: string;
  memory: number;
  memoryAuto: boolean;
  modLoader: string;
  modPreset: string;
  loaderVersion: string;
}

export function editFormFor(profile: Json): EditForm {
  return {
    name: String(profile.name ?? ""),
    version: String(profile.version ?? ""),
    memory: typeof profile.memory === "number" ? profile.memory : 3072,
    memoryAuto: profile.memoryAuto !== false,
    modLoader: String(profile.modLoader || "vanilla"),
    modPreset: String(profile.modPreset ?? ""),
    // Launch and the badges read a stored "latest" as no build, and so does the picker.
    loaderVersion: namesLatestLoader(profile.loaderVersion) ? "" : String(profile.loaderVersion ?? ""),
  };
}

export const presetFor = (catalogue: readonly Json[], version: string, loader: string) =>
  String(findQuickStart(catalogue, version, loader)?.presetId ?? "");

const LOADERS = ["fabric", "neoforge", "forge", "vanilla"];

export function EditProfileDialog({ open, form, setForm, versions, versionsLoading, catalogue, recommended, sliderMax, installed, busy, onClose, onSave, icon, onIconChange }: {
  open: boolean;
  form: EditForm;
  setForm: (change: (form: EditForm) => EditForm) => void;
  versions: readonly string[];
  versionsLoading: boolean;
  catalogue: readonly Json[];
  recommended: number;
  sliderMax: number;
  installed: number;
  busy: boolean;
  onClose: () => void;
  onSave: () => void;
  icon: ProfileIconRecord;
  onIconChange: (icon: ProfileIconRecord) => void;
}) {
  const offered = useLoaderVersions(form.version, form.modLoader, open);
  const [, setCompatibility] = useState<Json[]>([]);

  // A profile without a build was saved as "Latest compatible" and opens so; a build the new
  // version does not offer, or none after a change of version or loader, becomes the first offered.
  const changedTarget = useRef(false);
  useEffect(() => {
    if (open) changedTarget.current = false;
  }, [open]);
  useFirstBuildOnAnswer(offered, setForm, (f) => f.loaderVersion !== "" || changedTarget.current);
  const retarget = (change: (f: EditForm) => EditForm) => {
    changedTarget.current = true;
    setForm(change);
  };

  useEffect(() => {
    if (!open) return undefined;
    const { version, modLoader } = form;
    if (!version || modLoader === "vanilla" || modLoader === "forge") {
      setCompatibility([]);
      setForm((f) => (f.modPreset ? { ...f, modPreset: "" } : f));
      return undefined;
    }
    let live = true;
    invokeCommand<unknown>("get_preset_compatibility", { minecraftVersion: version, modLoader }).then(
      (answer) => {
        if (!live) return;
        const list = Array.isArray(answer) ? (answer as Json[]) : [];
        setCompatibility(list);
        const preset = presetFor(catalogue, version, modLoader);
        const refused = list.some((entry) => entry?.id === preset && entry?.supported === false);
        setForm((f) => ({ ...f, modPreset: preset && !refused ? preset : "" }));
      },
      () => {
        if (!live) return;
        setCompatibility([]);
        setForm((f) => ({ ...f, modPreset: "" }));
      },
    );
    return () => {
      live = false;
    };
  }, [open, form.version, form.modLoader, catalogue, setForm]); // eslint-disable-line react-hooks/exhaustive-deps

  const shown = form.memoryAuto ? recommended : form.memory;
  const warn = !form.memoryAuto && highMemoryWarning(form.memory, installed);
  const hasPack = Boolean(form.modPreset);
  const loaders = isAndroidRuntime() ? ["fabric", "vanilla"] : LOADERS;
  return (
    <Modal
      open={open}
      width="large"
      className="edit-profile-modal"
      title="Edit Profile"
      subtitle="Update this profile using the same setup controls as profile creation."
      onClose={() => !busy && onClose()}
    >
      <div className="profile-form-layout fast-profile-form">
        <div className="profile-form-fields">
          <Field label="Profile name">
            <TextInput maxLength={48} placeholder="Profile name" value={form.name} onChange={(e) => setForm((f) => ({ ...f, name: e.target.value }))} />
          </Field>
          <Field label="Minecraft version">
            <CompactSelect
              className="version-select"
              searchable
              searchPlaceholder="Search Minecraft versions…"
              disabled={versionsLoading}
              options={versions.map((v, i) => ({ value: v, title: `Minecraft ${v}`, description: `Java ${requiredJavaMajor(v)}`, icon: "gamepad", badge: i === 0 ? "LATEST" : undefined }))}
              value={form.version}
              onChange={(v) => retarget((f) => ({ ...f, version: v, loaderVersion: "" }))}
            />
          </Field>
          <Field label="Mod loader">
            <CompactSelect
              className="loader-select"
              options={loaders.map((l) => ({ value: l, ...LOADER_INFO[l], badge: l === "fabric" ? "RECOMMENDED" : undefined }))}
              value={form.modLoader}
              onChange={(l) => retarget((f) => ({ ...f, modLoader: l, modPreset: presetFor(catalogue, f.version, l), loaderVersion: "" }))}
            />
          </Field>
          {form.modLoader !== "vanilla" ? (
            <LoaderVersionField
              offered={offered}
              loader={form.modLoader}
              value={form.loaderVersion}
              onChange={(v) => {
                changedTarget.current = false;
                setForm((f) => ({ ...f, loaderVersion: v }));
              }}
            />
          ) : null}
          <Field label={`Memory Allocation — ${gigabytes(shown)} GB`} hint="Drag to change this profile's Minecraft RAM allocation. RAM is only reserved when Minecraft runs.">
            <input
              type="range"
              className="memory-slider"
              min={1024}
              max={sliderMax}
              step={512}
              value={shown}
              onChange={(e) => {
                const value = Number(e.target.value);
                setForm((f) => ({ ...f, memory: value, memoryAuto: false }));
              }}
            />
          </Field>
          {warn ? (
            <StatusLine tone="amber" icon="warning">
              This manual allocation is unusually high for this {isAndroidRuntime() ? "device" : "PC"} and may cause {platformName()} or Minecraft to stutter.
            </StatusLine>
          ) : null}
          <div className={`optimization-pack-status ${hasPack ? "has-pack" : "no-pack"}`}>
            <Icon name={hasPack ? "speed" : "settings"} size={18} />
            <span>
              <strong>{optimizationPackLabel(hasPack)}</strong>
              <span>{hasPack ? "SkerryClient automatically keeps the supported optimization pack for this profile." : "This version has no bundled SkerryClient optimization pack."}</span>
            </span>
          </div>
        </div>
        <aside className="profile-summary edit-profile-summary">
          <ProfileIconPicker value={icon} onChange={onIconChange} />
          <span className="eyebrow">PROFILE SUMMARY</span>
          <strong className="profile-summary-name">{form.name.trim() || "Profile"}</strong>
          <dl>
            <dt>Minecraft</dt><dd>{form.version}</dd>
            <dt>Java</dt><dd>{requiredJavaMajor(form.version)}</dd>
            <dt>Loader</dt><dd>{loaderDisplayName(form.modLoader)}</dd>
            <dt>Loader version</dt><dd>{form.loaderVersion || "Latest"}</dd>
            <dt>Memory</dt><dd>{gigabytes(shown)}GB</dd>
            <dt>Optimization</dt><dd>{optimizationPackLabel(hasPack)}</dd>
          </dl>
        </aside>
      </div>
      <div className="modal-actions">
        <Button variant="secondary" disabled={busy} onClick={onClose}>
          <Icon name="x" size={16} /> Cancel
        </Button>
        <Button disabled={busy} onClick={onSave}>
          {busy ? <><Spinner size={15} /> Saving…</> : <><Icon name="check" size={16} /> Save changes</>}
        </Button>
      </div>
    </Modal>
  );
}
