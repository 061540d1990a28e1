import { act, useState } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { QuickStart } from "../lib/controlPlane";
import { loadProfileIcon } from "../skins/profileIcons";
import { initialCreationForm, NewProfileDialog } from "./ProfileCreation";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

vi.mock("../lib/bridge", () => ({
  isAndroidRuntime: () => false,
  toErrorMessage: (error: unknown) => String(error),
  invokeCommand: async () => null,
}));

const BOOST: QuickStart = { id: "q1", name: "Boost", minecraftVersion: "1.21.4", loader: "fabric", skerryClientHud: true };

let root: Root | null = null;
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.replaceChildren();
  vi.unstubAllGlobals();
});

function renderDialog(createProfile: () => Promise<{ id: string }>) {
  // The icon catalogue's service is out of reach: the built-in icons remain.
  vi.stubGlobal("fetch", vi.fn(async () => { throw new TypeError("offline"); }));
  const view = { setOpen: (_open: boolean): void => undefined };
  function Host() {
    const [open, setOpen] = useState(true);
    view.setOpen = setOpen;
    return (
      <NewProfileDialog
        open={open} onClose={() => setOpen(false)} quickStarts={[BOOST]} initial={() => initialCreationForm("1.21.11", 3072)}
        memory={{ sliderMax: 8192, installed: 0 }} progress={null} createProfile={createProfile} clearProgress={() => undefined}
        refreshPartners={async () => undefined} onCreated={() => setOpen(false)} androidTargets={null}
      />
    );
  }
  root = createRoot(document.body.appendChild(document.createElement("div")));
  act(() => root!.render(<Host />));
  return view;
}

const settle = () => act(async () => { await new Promise((r) => setTimeout(r, 0)); });
const click = (selector: string) => act(() => document.body.querySelector<HTMLElement>(selector)!.click());
const shownIcon = () => document.body.querySelector(".profile-summary .profile-icon-trigger .profile-custom-icon")!.classList;
async function pickDiamond() {
  click(".quick-start-card");
  click(".profile-summary .profile-icon-trigger");
  await settle();
  click(".profile-icon-select-grid button[title='Diamond']");
  expect(shownIcon().contains("has-symbol")).toBe(true);
}

describe("the New Profile dialog's icon", () => {
  it("starts from the default icon each time the dialog opens", async () => {
    const view = renderDialog(async () => ({ id: "p1" }));
    await pickDiamond();
    click(".modal-close");
    act(() => view.setOpen(true));
    click(".quick-start-card");
    expect(shownIcon().contains("is-empty")).toBe(true);
  });

  it("is stored under the created profile", async () => {
    renderDialog(async () => ({ id: "p-made" }));
    await pickDiamond();
    const create = [...document.body.querySelectorAll<HTMLElement>("button")].find((b) => b.textContent?.includes("Create Profile"))!;
    act(() => create.click());
    await settle();
    expect(loadProfileIcon("p-made").symbol).toContain("/render/item/diamond.png");
  });
});
