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
const back = { failing: true, asked: [] as string[] };
vi.mock("../lib/bridge", () => ({
  isAndroidRuntime: () => false,
  toErrorMessage: (error: unknown) => (error instanceof Error ? error.message : String(error)),
  invokeCommand: async (name: string) => {
    back.asked.push(name);
    if (name === "get_game_dir_size") return 4096;
    if (!(name in FOLDERS)) return null;
    if (back.failing) throw new Error("The data directory is not reachable");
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
});

const settle = () => act(async () => { await new Promise((r) => setTimeout(r, 0)); });
const tab = (label: string) =>
  act(() => [...document.body.querySelectorAll<HTMLElement>(".settings-tab")].find((b) => b.textContent?.includes(label))!.click());
const lookUps = () => back.asked.filter((name) => name in FOLDERS).length;
const row = (title: string) => [...document.body.querySelectorAll(".settings-directory")].find((r) => r.textContent?.includes(title))?.textContent;

describe("the Settings screen's folders", () => {
  it("asks again on the next visit after a failed look-up, and no more once they are known", async () => {
    root = createRoot(document.body.appendChild(document.createElement("div")));
    act(() => root!.render(<ToastProvider><Settings /></ToastProvider>));
    tab("Storage");
    await settle();
    expect(lookUps()).toBe(5);
    expect(row("Logs Directory")).toContain("The data directory is not reachable");
    expect(document.body.querySelector(".toast")?.textContent).toContain("The data directory is not reachable");

    back.failing = false;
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
});
