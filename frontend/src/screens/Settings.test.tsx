import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ToastProvider } from "../shell/Toasts";
import { DEFAULT_SETTINGS } from "../state/settings";
import Settings from "./Settings";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const FOLDERS: Record<string, string> = {
  get_install_directory: "/data/skerryclient",
  get_game_directory: "/data/skerryclient/game",
  get_config_directory: "/data/skerryclient",
  get_java_directory: "/data/skerryclient/java",
  get_logs_directory: "/data/skerryclient/logs",
};
const MOVED = "/mnt/games/skerryclient";
// The look-ups named in `failing` fail; a move answers with the folder the dialog chose.
const back = { failing: new Set<string>(), asked: [] as Array<{ name: string; args: Record<string, unknown> }> };
vi.mock("../lib/bridge", () => ({
  isAndroidRuntime: () => false,
  toErrorMessage: (error: unknown) => (error instanceof Error ? error.message : String(error)),
  invokeCommand: async (name: string, args: Record<string, unknown> = {}) => {
    back.asked.push({ name, args });
    if (back.failing.has(name)) throw new Error("The data directory is not reachable");
    if (name === "get_game_dir_size") return 4096;
    if (name === "show_directory_dialog") return MOVED;
    if (name === "change_game_directory") return args.newPath;
    if (!(name in FOLDERS)) return null;
    return FOLDERS[name];
  },
}));
vi.mock("../state/LauncherProvider", () => ({
  useLauncher: () => ({ settings: DEFAULT_SETTINGS, hardware: null, saveSettings: async () => undefined }),
}));

let root: Root | null = null;
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.replaceChildren();
  back.failing.clear();
  back.asked.length = 0;
});

const settle = () => act(async () => { await new Promise((r) => setTimeout(r, 0)); });
const tab = (label: string) =>
  act(() => [...document.body.querySelectorAll<HTMLElement>(".settings-tab")].find((b) => b.textContent?.includes(label))!.click());
const lookUps = () => back.asked.filter(({ name }) => name in FOLDERS).length;
const askedFor = (name: string) => back.asked.filter((call) => call.name === name);
const rowOf = (title: string) => [...document.body.querySelectorAll<HTMLElement>(".settings-directory")].find((r) => r.textContent?.includes(title));
const row = (title: string) => rowOf(title)?.textContent;
const press = (scope: HTMLElement | undefined, label: string) =>
  act(() => [...(scope ?? document.body).querySelectorAll<HTMLElement>("button")].find((b) => b.textContent?.includes(label))!.click());
const openLogs = () => press([...document.body.querySelectorAll<HTMLElement>(".settings-row")].find((r) => r.textContent?.includes("Open logs")), "Open");
const activeTab = () => document.body.querySelector(".settings-tab.is-active")?.textContent;
function renderSettings() {
  root = createRoot(document.body.appendChild(document.createElement("div")));
  act(() => root!.render(<ToastProvider><Settings /></ToastProvider>));
}

describe("the Settings screen's folders", () => {
  it("asks again on the next visit after a failed look-up, and no more once they are known", async () => {
    for (const name of Object.keys(FOLDERS)) back.failing.add(name);
    renderSettings();
    tab("Storage");
    await settle();
    expect(lookUps()).toBe(5);
    expect(row("Logs Directory")).toContain("The data directory is not reachable");
    expect(document.body.querySelector(".toast")?.textContent).toContain("The data directory is not reachable");

    back.failing.clear();
    tab("General");
    tab("Support & Recovery");
    await settle();
    expect(lookUps()).toBe(10);
    tab("Storage");
    await settle();
    expect(row("Logs Directory")).toContain("/data/skerryclient/logs");
    expect(row("Java Directory")).toContain("/data/skerryclient/java");

    tab("General");
    tab("Storage");
    await settle();
    expect(lookUps()).toBe(10);
  });

  it("asks again only the folder whose look-up failed, and \"Open logs\" opens it once known", async () => {
    back.failing.add("get_logs_directory");
    renderSettings();
    tab("Support & Recovery");
    await settle();
    expect(lookUps()).toBe(5);
    openLogs();
    expect(activeTab()).toContain("Storage");
    await settle();
    expect(askedFor("get_logs_directory")).toHaveLength(2);
    expect(lookUps()).toBe(6);
    expect(row("Logs Directory")).toContain("The data directory is not reachable");

    back.failing.clear();
    tab("Support & Recovery");
    await settle();
    expect(askedFor("get_logs_directory")).toHaveLength(3);
    expect(lookUps()).toBe(7);
    openLogs();
    await settle();
    expect(activeTab()).toContain("Support");
    expect(askedFor("open_folder").map((call) => call.args)).toEqual([{ path: FOLDERS.get_logs_directory }]);
  });

  it("keeps asking for a failed folder after the game folder moved, and keeps the moved folder", async () => {
    back.failing.add("get_logs_directory").add("get_game_directory");
    renderSettings();
    tab("Storage");
    await settle();
    press(rowOf("Game Data Directory"), "Change");
    await settle();
    expect(row("Game Data Directory")).toContain(MOVED);
    expect(row("Game Data Directory")).not.toContain("not reachable");

    back.failing.clear();
    tab("Support & Recovery");
    await settle();
    expect(askedFor("get_logs_directory")).toHaveLength(2);
    expect(askedFor("get_game_directory")).toHaveLength(1);
    tab("Storage");
    await settle();
    expect(row("Logs Directory")).toContain(FOLDERS.get_logs_directory);
    expect(row("Game Data Directory")).toContain(MOVED);
  });
});
