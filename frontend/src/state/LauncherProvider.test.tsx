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
