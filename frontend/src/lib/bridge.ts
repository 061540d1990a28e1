import { callAndroidBridge, isAndroidRuntime } from "./android";
import { toErrorMessage } from "./errors";
import { invokePreviewCommand } from "./preview";

export { callAndroidBridge, isAndroidRuntime } from "./android";
export { toErrorMessage } from "./errors";

export const LAUNCHER_VERSION = "1.3.14";

export type Unsubscribe = () => Promise<void>;

interface ShellBridge {
  invoke: (command: string, args: Record<string, unknown>) => Promise<unknown>;
  listen?: (event: string, handler: (payload: unknown) => void) => Promise<Unsubscribe>;
}

declare global {
  interface Window {
    __SKERRY_IPC__?: ShellBridge;
  }
}

function shellBridge(): ShellBridge | undefined {
  const bridge = typeof window === "undefined" ? undefined : window.__SKERRY_IPC__;
  return bridge && typeof bridge.invoke === "function" ? bridge : undefined;
}

export function isDesktopShell(): boolean {
  return shellBridge() !== undefined;
}

/** Decided on every call: the shell may be injected or removed after the page loads (tests do both). */
export function invokeCommand<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const shell = shellBridge();
  if (shell) return shell.invoke(name, args) as Promise<T>;
  if (isAndroidRuntime()) return callAndroidBridge(name, args) as Promise<T>;
  return invokePreviewCommand(name, args) as Promise<T>;
}

export async function listenToEvent(name: string, handler: (payload: unknown) => void): Promise<Unsubscribe> {
  const shell = shellBridge();
  if (shell && typeof shell.listen === "function") {
    return shell.listen(name, handler);
  }
  const pageEvent = `skerryclient:${name}`;
  const listener = (event: Event) => handler((event as CustomEvent).detail);
  window.addEventListener(pageEvent, listener);
  return async () => window.removeEventListener(pageEvent, listener);
}

/** For long-lived subscriptions: a refused one is logged and unsubscribes as a no-op, never an unhandled rejection. */
export function listenOrWarn(name: string, handler: (payload: unknown) => void): Promise<Unsubscribe> {
  return listenToEvent(name, handler).catch((error: unknown) => {
    console.warn(`Could not listen to ${name}:`, toErrorMessage(error));
    return async () => undefined;
  });
}

export function openBrowserUrl(url: string): Promise<unknown> {
  return invokeCommand("open_browser_url", { url });
}
