import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ToastProvider } from "../shell/Toasts";
import type { Account } from "../state/accounts";
import type { LauncherValue } from "../state/LauncherProvider";
import Home from "./Home";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let launcher: Partial<LauncherValue> = {};
vi.mock("../state/LauncherProvider", () => ({ useLauncher: () => launcher }));
vi.mock("../lib/bridge", async (actual) => ({
  ...(await actual<typeof import("../lib/bridge")>()),
  invokeCommand: vi.fn(async () => null),
  openBrowserUrl: vi.fn(async () => undefined),
}));
// The real viewer needs WebGL; this one only says that it was asked for and reports drawn.
vi.mock("../skins/MinecraftSkinViewer", () => ({
  default: ({ onReady }: { onReady?: () => void }) => {
    queueMicrotask(() => onReady?.());
    return <div className="test-3d-viewer" />;
  },
}));

const ALEX = { id: "offline-1", type: "OFFLINE", profile: { username: "Alex", skinUrl: "/default-skin.png", skinVariant: "slim" } } as unknown as Account;
const PROFILE = { id: "p1", name: "Survival", version: "1.21.1", modLoader: "vanilla" };

let root: Root | null = null;
let host: HTMLElement;
beforeEach(() => {
  host = document.createElement("div");
  document.body.append(host);
});
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = "";
});

async function render(values: Partial<LauncherValue>) {
  launcher = {
    booting: false, accountsReady: true, discordUrl: "https://discord.example/invite", accounts: [], activeAccount: null,
    profiles: [PROFILE], partners: [], selectedProfile: PROFILE, settings: {}, hardware: null, installedVersions: [],
    gameRunning: false, gameStartedAt: null, launching: false, progress: null, progressPaused: false,
    launch: vi.fn(), stopGame: vi.fn(), selectProfile: vi.fn(), reloadCore: vi.fn(),
    ...values,
  } as unknown as Partial<LauncherValue>;
  root = createRoot(host);
  await act(async () => root!.render(<ToastProvider><Home /></ToastProvider>));
  // Lets the lazy viewer module resolve.
  await act(async () => { await new Promise((r) => setTimeout(r, 0)); });
}

const viewport = () => host.querySelector(".avatar-viewport")!;

describe("the Home character card", () => {
  it.each([
    ["before the accounts are read", { accountsReady: false, accounts: [ALEX], activeAccount: ALEX }],
    ["without an active account", { accountsReady: true, accounts: [ALEX], activeAccount: null }],
    ["with the 3-D viewer turned off", { accountsReady: true, accounts: [ALEX], activeAccount: ALEX, settings: { hide3dViewer: true } }],
  ])("shows the flat thumbnail and no 3-D viewer %s", async (_, values) => {
    await render(values as Partial<LauncherValue>);
    expect(viewport().querySelector(".test-3d-viewer")).toBeNull();
    const thumbnail = viewport().querySelector<HTMLCanvasElement>("canvas.skin-body-thumbnail");
    expect(thumbnail).not.toBeNull();
    expect([thumbnail!.width, thumbnail!.height]).toEqual([64, 112]);
  });

  it("shows the 3-D viewer once the accounts are read and one is active", async () => {
    await render({ accountsReady: true, accounts: [ALEX], activeAccount: ALEX });
    expect(viewport().querySelector(".test-3d-viewer")).not.toBeNull();
    expect(viewport().querySelector(".skin-body-thumbnail")).toBeNull();
  });

  it("reports Home ready without waiting for a viewer that is not wanted", async () => {
    const ready = vi.fn();
    window.addEventListener("skerryclient-home-ready", ready);
    await render({ accountsReady: true, accounts: [], activeAccount: null });
    await act(async () => { await new Promise((r) => setTimeout(r, 100)); });
    window.removeEventListener("skerryclient-home-ready", ready);
    expect(ready).toHaveBeenCalled();
  });
});

describe("the Home play column", () => {
  it("draws the active account's body thumbnail on the community card", async () => {
    await render({ accounts: [ALEX], activeAccount: ALEX });
    const card = host.querySelector(".community-card")!;
    const thumbnail = card.querySelector<HTMLCanvasElement>(".community-character canvas.skin-body-thumbnail");
    expect(thumbnail).not.toBeNull();
    expect([thumbnail!.width, thumbnail!.height]).toEqual([64, 112]);
  });

  it("marks the profile menu button with a chevron", async () => {
    await render({ accounts: [ALEX], activeAccount: ALEX });
    const button = [...host.querySelectorAll(".stage-profile-menu > button")][0];
    expect(button.querySelector("svg.lucide-chevron-right")).not.toBeNull();
    expect(button.querySelector("svg.lucide-chevron-down")).toBeNull();
  });
});
