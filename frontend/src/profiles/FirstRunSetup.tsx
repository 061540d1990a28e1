import { useEffect, useState, type KeyboardEvent } from "react";
import { toErrorMessage } from "../lib/bridge";
import { AccountMethods } from "../screens/AccountMethods";
import { setupNameValidationMessage } from "../screens/accountsModel";
import { useLauncher } from "../state/LauncherProvider";
import { SUPPORTED_GAME_VERSIONS } from "../state/profileOps";
import { Modal } from "../ui/Modal";
import { defaultProfileIcon, saveProfileIcon, type ProfileIconRecord } from "../skins/profileIcons";
import { initialCreationForm, ProfileSetupDetails, runCreate, formFromQuickStart, type CreationForm } from "./ProfileCreation";
import { installedMemory, MEMORY_FALLBACK_MB, sliderMaximum } from "./profileModel";
import { QuickStartChooser } from "./QuickStartChooser";
import "../styles/profiles.css";

const firstRunForm = (defaultMemory: unknown): CreationForm =>
  initialCreationForm(SUPPORTED_GAME_VERSIONS[0], typeof defaultMemory === "number" && defaultMemory > 0 ? defaultMemory : MEMORY_FALLBACK_MB, "Default");

/**
 * The first account: the Add Account dialog's panels, but every failure (a cancelled Microsoft sign-in too)
 * stays in the dialog as its error, and nothing is toasted; the setup moves on once the account is stored.
 */
function AccountStep() {
  const { addOfflineAccount, addMicrosoftAccount } = useLauncher();
  const [name, setName] = useState("");
  const [busy, setBusy] = useState<"offline" | "microsoft" | null>(null);
  const [error, setError] = useState("");
  const validation = setupNameValidationMessage(name);
  const canAddOffline = !!name.trim() && !validation && !busy;

  const run = async (kind: "offline" | "microsoft", add: () => Promise<unknown>) => {
    setBusy(kind);
    setError("");
    try {
      await add();
    } catch (failure) {
      setError(toErrorMessage(failure));
    } finally {
      setBusy(null);
    }
  };
  const addOffline = () => {
    if (canAddOffline) void run("offline", () => addOfflineAccount(name.trim()));
  };
  const onNameKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") addOffline();
  };

  return (
    <Modal
      open
      dismissible={false}
      width="large"
      className="fast-account-modal first-run-setup"
      title="Add Account"
      subtitle="Sign in with Microsoft or enter an offline username."
    >
      <AccountMethods
        busy={busy}
        name={name}
        onName={setName}
        onNameKey={onNameKey}
        validation={validation}
        onMicrosoft={() => void run("microsoft", addMicrosoftAccount)}
        onOffline={addOffline}
        error={error}
      />
    </Modal>
  );
}

/** The first-run setup: an account first, then the first profile. It cannot be dismissed and goes away once both exist. */
export function FirstRunSetup() {
  const launcher = useLauncher();
  const { booting, accountsReady, accounts, profiles, quickStarts, settings, hardware, progress } = launcher;
  const [step, setStep] = useState<"chooser" | "details">("chooser");
  const [form, setForm] = useState<CreationForm>(() => firstRunForm(settings.defaultMemory));
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState("");
  const [icon, setIcon] = useState<ProfileIconRecord>(defaultProfileIcon);

  // Settings arrive after the first render; the form follows the player's default until they pick.
  useEffect(() => {
    setForm((f) => (f.quickStart ? f : firstRunForm(settings.defaultMemory)));
  }, [settings.defaultMemory]);

  // Once a profile exists the setup is gone; should the last one be deleted it starts over.
  const hasProfiles = profiles.length > 0;
  useEffect(() => {
    if (!hasProfiles) return;
    setStep("chooser");
    setError("");
    setIcon(defaultProfileIcon());
    setForm(firstRunForm(settings.defaultMemory));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [hasProfiles]);

  const create = async () => {
    const made = await runCreate(form, launcher.createProfile, launcher.clearProgress, setCreating, setError);
    if (made) saveProfileIcon(made.id, icon);
  };

  if (booting || !accountsReady) return null;
  if (accounts.length === 0) return <AccountStep key="account" />;
  if (profiles.length > 0) return null;
  const details = step === "details";
  return (
    <Modal
      key="profile"
      open
      dismissible={false}
      width="large"
      className={details ? "profile-setup-modal first-run-setup" : "profile-chooser-modal first-run-setup"}
      title={details ? `Minecraft ${form.version} Setup` : "New Profile"}
      subtitle={
        details
          ? `Minecraft ${form.version} and its loader are locked for this setup. Adjust the name and memory.`
          : "Pick a supported version. Every setup includes SkerryClient's tuned Fabric profile."
      }
    >
      {details ? (
        <ProfileSetupDetails
          form={form}
          setForm={setForm}
          memory={{ sliderMax: sliderMaximum(settings as unknown as Record<string, unknown>), installed: installedMemory(hardware) }}
          creating={creating}
          error={error}
          progress={progress}
          onBack={() => setStep("chooser")}
          onCreate={() => void create()}
          icon={icon}
          onIconChange={setIcon}
        />
      ) : (
        <QuickStartChooser
          presets={quickStarts}
          androidTargets={null}
          onRetry={() => void launcher.refreshPartners().catch(() => undefined)}
          onPick={(entry) => {
            setForm((f) => formFromQuickStart(f, entry));
            setStep("details");
          }}
        />
      )}
    </Modal>
  );
}
