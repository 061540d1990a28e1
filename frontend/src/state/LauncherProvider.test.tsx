import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LauncherProvider } from "./LauncherProvider";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => {
  delete window.__SKERRY_IPC__;
  vi.restoreAllMocks();
});

describe("event subscriptions", () => {
  it("a shell that refuses a subscription leaves no unhandled rejection behind", async () => {
    const unhandled = vi.fn();
    process.on("unhandledRejection", unhandled);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    window.__SKERRY_IPC__ = {
      invoke: async () => null,
      listen: () => Promise.reject("event facility unavailable"),
    };
    const host = document.createElement("div");
    const root = createRoot(host);
    try {
      await act(async () => root.render(<LauncherProvider>{null}</LauncherProvider>));
      await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
      expect(unhandled).not.toHaveBeenCalled();
      expect(warn).toHaveBeenCalledWith("Could not listen to game-process-exited:", "event facility unavailable");
    } finally {
      act(() => root.unmount());
      await new Promise((resolve) => setTimeout(resolve, 20));
      process.off("unhandledRejection", unhandled);
    }
    expect(unhandled).not.toHaveBeenCalled();
  });
});

describe("start-up", () => {
  it("goes on after a failed automatic update even when the session storage refuses the note", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("blocked", "SecurityError");
    });
    const calls: string[] = [];
    const answers: Record<string, unknown> = {
      get_settings: { autoUpdate: true },
      check_launcher_update: { available: true, buildId: "0123456789abcdef" },
    };
    window.__SKERRY_IPC__ = {
      invoke: async (name: string) => {
        calls.push(name);
        if (name === "install_launcher_update") throw "signature mismatch";
        return answers[name] ?? null;
      },
    };
    const root = createRoot(document.createElement("div"));
    try {
      await act(async () => root.render(<LauncherProvider>{null}</LauncherProvider>));
      await act(() => new Promise((resolve) => setTimeout(resolve, 250)));
      expect(calls).toContain("install_launcher_update");
      expect(calls).toContain("prepare_launcher_components");
    } finally {
      act(() => root.unmount());
    }
  });
});
