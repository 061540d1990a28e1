import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ProgressRecord } from "../state/progressModel";
import { useSplash } from "./useSplash";

const launcher = vi.hoisted(() => ({
  value: { booting: false, bootError: null as string | null, progress: null as unknown, reloadCore: async () => undefined },
}));
vi.mock("../state/LauncherProvider", () => ({ useLauncher: () => launcher.value }));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function Probe({ page }: { page: string }) {
  useSplash(page);
  return null;
}

let root: Root;
const render = () => act(() => root.render(<Probe page="home" />));
const splash = () => document.getElementById("splash");

beforeEach(() => {
  vi.useFakeTimers();
  document.body.innerHTML = `<div id="splash"><span id="splash-title"></span></div><div id="root"></div>`;
  launcher.value = { booting: false, bootError: null, progress: null, reloadCore: async () => undefined };
  root = createRoot(document.getElementById("root")!);
});

afterEach(() => {
  act(() => root.unmount());
  vi.useRealTimers();
});

describe("splash ending", () => {
  it("is removed once its fade-out has begun, even when the state changes during the fade", () => {
    render();
    act(() => window.dispatchEvent(new Event("skerryclient-home-ready")));
    expect(splash()!.classList.contains("splash-ready")).toBe(true);
    act(() => vi.advanceTimersByTime(140));
    expect(splash()!.classList.contains("splash-hidden")).toBe(true);

    launcher.value = { ...launcher.value, progress: { stage: "done", message: "Ready" } as ProgressRecord };
    render();
    act(() => vi.advanceTimersByTime(300));
    expect(splash()).toBeNull();
  });

  it("a change within the first 140 ms restarts the wait instead of hiding", () => {
    render();
    act(() => window.dispatchEvent(new Event("skerryclient-home-ready")));
    act(() => vi.advanceTimersByTime(100));
    launcher.value = { ...launcher.value, progress: { stage: "done", message: "Ready" } as ProgressRecord };
    render();
    act(() => vi.advanceTimersByTime(100));
    expect(splash()!.classList.contains("splash-hidden")).toBe(false);
    act(() => vi.advanceTimersByTime(40 + 300));
    expect(splash()).toBeNull();
  });

  it("on Home without the screen's ready signal, ends 6,500 ms after start-up finished", () => {
    render();
    expect(document.getElementById("splash-title")!.textContent).toBe("Almost Ready");
    act(() => vi.advanceTimersByTime(6_499));
    expect(document.getElementById("splash-title")!.textContent).toBe("Almost Ready");
    act(() => vi.advanceTimersByTime(1));
    expect(document.getElementById("splash-title")!.textContent).toBe("Ready");
    act(() => vi.advanceTimersByTime(440));
    expect(splash()).toBeNull();
  });
});
