import { useEffect, useState } from "react";
import { useLauncher } from "../state/LauncherProvider";
import { SUPPORTED_GAME_VERSIONS } from "../state/profileOps";
import { Modal } from "../ui/Modal";
import { initialCreationForm, ProfileSetupDetails, runCreate, formFromQuickStart, type CreationForm } from "./ProfileCreation";
import { installedMemory, MEMORY_FALLBACK_MB, sliderMaximum } from "./profileModel";
import { QuickStartChooser } from "./QuickStartChooser";
import "../styles/profiles.css";

const firstRunForm = (defaultMemory: unknown): CreationForm =>
  initialCreationForm(SUPPORTED_GAME_VERSIONS[0], typeof defaultMemory === "number" && defaultMemory > 0 ? defaultMemory : MEMORY_FALLBACK_MB, "Default");

/** The profile step of the first-run setup: it cannot be dismissed and goes away once a profile exists. */
export function FirstRunSetup() {
  const launcher = useLauncher();
  const { booting, accountsReady, accounts, profiles, quickStarts, settings, hardware, progress } = launcher;
  const [step, setStep] = useState<"chooser" | "details">("chooser");
  const [form, setForm] = useState<CreationForm>(() => firstRunForm(settings.defaultMemory));
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState("");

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
    setForm(firstRunForm(settings.defaultMemory));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [hasProfiles]);

  // The account step joins this dialog with the account operations; until an account exists nothing is asked here.
  if (booting || !accountsReady || accounts.length === 0 || profiles.length > 0) return null;
  const details = step === "details";
  return (
    <Modal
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
          onCreate={() => void runCreate(form, launcher.createProfile, launcher.clearProgress, setCreating, setError)}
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
