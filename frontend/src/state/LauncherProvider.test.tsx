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

describe("the start-up's transfer poll", () => {
  it.each([
    ["before its answer", false],
    ["after its answer", true],
  ])("ends with a failed start-up whose events came %s", async (_label, late) => {
    vi.useFakeTimers();
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const handlers = new Map<string, (payload: unknown) => void>();
    let polls = 0;
    const java = { stage: "java", message: "Installing Eclipse Temurin Bundle · Java 25", percentage: 42 };
    window.__SKERRY_IPC__ = {
      invoke: async (name: string) => {
        if (name === "get_transfer_status") polls += 1;
        if (name === "prepare_launcher_components") {
          // The events travel apart from the answer; on a busy machine they can come after it.
          const send = () => handlers.get("bootstrap-progress")?.(java);
          if (late) setTimeout(send, 705);
          else send();
          await new Promise((answer) => setTimeout(answer, 700));
          throw "Could not download Java 25";
        }
        return null;
      },
      listen: async (event: string, handler: (payload: unknown) => void) => {
        handlers.set(event, handler);
        return async () => undefined;
      },
    };
    const root = createRoot(document.createElement("div"));
    try {
      await act(async () => root.render(<LauncherProvider>{null}</LauncherProvider>));
      await act(() => vi.advanceTimersByTimeAsync(3_000));
      expect(polls).toBeGreaterThan(0);
      const after = polls;
      await act(() => vi.advanceTimersByTimeAsync(5_000));
      expect(polls - after).toBe(0);
    } finally {
      act(() => root.unmount());
      vi.useRealTimers();
    }
  });
});
