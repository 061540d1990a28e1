import { act, useState } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { QuickStart } from "../lib/controlPlane";
import { defaultProfileIcon } from "../skins/profileIcons";
import { storedLoaderVersion } from "../state/profileOps";
import { EditProfileDialog, editFormFor, type EditForm } from "./EditProfileDialog";
import { formFromQuickStart, initialCreationForm, ProfileSetupDetails, type CreationForm } from "./ProfileCreation";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// Builds per game version, as the back-end answers "get_mod_loader_versions".
const BUILDS: Record<string, string[]> = { "1.21.4": ["0.16.14", "0.16.10"], "1.21.1": ["0.16.5", "0.15.11"] };
const asked: Array<Record<string, unknown>> = [];
vi.mock("../lib/bridge", () => ({
  isAndroidRuntime: () => false,
  toErrorMessage: (error: unknown) => String(error),
  invokeCommand: async (name: string, args: Record<string, unknown> = {}) => {
    if (name !== "get_mod_loader_versions") return null;
    asked.push(args);
    return BUILDS[String(args.minecraftVersion)] ?? [];
  },
}));

let root: Root | null = null;
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.replaceChildren();
  asked.length = 0;
});

const settle = () => act(async () => { await new Promise((r) => setTimeout(r, 0)); });
const select = (className: string) => document.body.querySelector(`.${className}`)!;
const shownBuild = () => select("loader-version-select").querySelector(".compact-select-trigger .selection-title")?.textContent;
async function choose(className: string, title: string) {
  act(() => (select(className).querySelector(".compact-select-trigger") as HTMLElement).click());
  const option = [...select(className).querySelectorAll<HTMLElement>("[role=option]")].find((o) => o.querySelector(".selection-title")?.textContent === title);
  if (!option) throw new Error(`no option ${title}`);
  act(() => option.click());
  await settle();
}

/** The Profiles screen's part around the editor: open a stored profile, save it back, open it again. */
function renderEditor(stored: Record<string, unknown>) {
  let profile = { ...stored };
  const view = { form: null as EditForm | null, open: (): void => undefined, save: (): void => undefined, profile: () => profile };
  function Host() {
    const [open, setOpen] = useState(true);
    const [form, setForm] = useState(() => editFormFor(profile));
    view.form = form;
    view.save = () => {
      profile = { ...profile, ...form, loaderVersion: storedLoaderVersion(form.loaderVersion) };
      setOpen(false);
    };
    view.open = () => {
      setForm(editFormFor(profile));
      setOpen(true);
    };
    return (
      <EditProfileDialog
        open={open} form={form} setForm={setForm} versions={["1.21.4", "1.21.1"]} versionsLoading={false} catalogue={CATALOGUE}
        recommended={3072} sliderMax={8192} installed={0} busy={false} onClose={() => setOpen(false)} onSave={view.save}
        icon={defaultProfileIcon()} onIconChange={() => undefined}
      />
    );
  }
  root = createRoot(document.body.appendChild(document.createElement("div")));
  act(() => root!.render(<Host />));
  return view;
}

const CATALOGUE: Record<string, unknown>[] = [];
const FABRIC = { id: "p1", name: "World", version: "1.21.4", modLoader: "fabric", memory: 4096, memoryAuto: false };

describe("the Edit Profile dialog's loader version", () => {
  it.each([
    ["a kept build", "0.16.10", "0.16.10"],
    ["a build the version no longer offers", "0.12.0", "0.16.14"],
    ["no build (saved as latest)", undefined, ""],
  ])("%s opens as %s → %j once the builds arrive", async (_label, loaderVersion, expected) => {
    const view = renderEditor({ ...FABRIC, loaderVersion });
    await settle();
    expect(view.form?.loaderVersion).toBe(expected);
  });

  it("\"Latest compatible\" stays chosen, saves as no build and opens again as \"Latest compatible\"", async () => {
    const view = renderEditor({ ...FABRIC, loaderVersion: "0.16.10" });
    await settle();
    await choose("loader-version-select", "Latest compatible");
    expect(view.form?.loaderVersion).toBe("");
    expect(shownBuild()).toBe("Latest compatible");
    act(() => view.save());
    expect(view.profile().loaderVersion).toBeNull();
    act(() => view.open());
    await settle();
    expect(asked).toHaveLength(2);
    expect(view.form?.loaderVersion).toBe("");
    expect(shownBuild()).toBe("Latest compatible");
  });

  it.each(["latest", "LATEST", " Latest "])("a stored %j opens as \"Latest compatible\" and an untouched save keeps it latest", async (stored) => {
    const view = renderEditor({ ...FABRIC, loaderVersion: stored });
    await settle();
    expect(asked).toHaveLength(1);
    expect(view.form?.loaderVersion).toBe("");
    expect(shownBuild()).toBe("Latest compatible");
    expect(document.body.querySelector(".edit-profile-summary")?.textContent).toContain("Loader versionLatest");
    act(() => view.save());
    expect(view.profile().loaderVersion).toBeNull();
  });

  it("a change of version takes the first build the new version offers", async () => {
    const view = renderEditor({ ...FABRIC, loaderVersion: "0.16.10" });
    await settle();
    await choose("version-select", "Minecraft 1.21.1");
    expect(view.form?.loaderVersion).toBe("0.16.5");
    await choose("loader-version-select", "Latest compatible");
    expect(view.form?.loaderVersion).toBe("");
  });
});

function renderDetails(entry: QuickStart) {
  const view = { form: null as CreationForm | null };
  function Host() {
    const [form, setForm] = useState(() => formFromQuickStart(initialCreationForm("1.21.11", 3072), entry));
    view.form = form;
    return (
      <ProfileSetupDetails
        form={form} setForm={setForm} memory={{ sliderMax: 8192, installed: 0 }} creating={false} error="" progress={null}
        onBack={() => undefined} onCreate={() => undefined} icon={defaultProfileIcon()} onIconChange={() => undefined}
      />
    );
  }
  root = createRoot(document.body.appendChild(document.createElement("div")));
  act(() => root!.render(<Host />));
  return view;
}

describe("the creation details step's loader version", () => {
  it("takes the first build when the answer arrives, and keeps \"Latest compatible\" once chosen", async () => {
    const view = renderDetails({ id: "q1", name: "Boost", minecraftVersion: "1.21.4", loader: "fabric", skerryClientHud: true });
    await settle();
    expect(view.form?.loaderVersion).toBe("0.16.14");
    await choose("loader-version-select", "Latest compatible");
    await settle();
    expect(view.form?.loaderVersion).toBe("");
    expect(shownBuild()).toBe("Latest compatible");
  });

  it("keeps the build a quick start names", async () => {
    const view = renderDetails({ id: "q1", name: "Boost", minecraftVersion: "1.21.4", loader: "fabric", loaderVersion: "0.15.0", skerryClientHud: true });
    await settle();
    expect(view.form?.loaderVersion).toBe("0.15.0");
  });
});
