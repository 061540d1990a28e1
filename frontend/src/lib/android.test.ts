import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { callAndroidBridge } from "./android";
import { invokeCommand } from "./bridge";

function fakeHost() {
  const host = {
    sent: [] as Array<{ id: number; command: string; args: unknown }>,
    postMessage(text: string) {
      host.sent.push(JSON.parse(text));
    },
    onmessage: null as null | ((event: { data: string }) => void),
    reply(body: unknown) {
      host.onmessage?.({ data: JSON.stringify(body) });
    },
  };
  return host;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  delete window.SkerryClientAndroid;
  delete window.__SKERRY_IPC__;
});

describe("Android bridge", () => {
  it.each([
    ["launch_game", 900_000],
    ["open_oauth_webview", 600_000],
    ["get_profiles", 120_000],
  ])("%s gives up after %i ms", async (command, limit) => {
    window.SkerryClientAndroid = fakeHost();
    const call = callAndroidBridge(command);
    const outcome = vi.fn();
    call.catch(outcome);
    await vi.advanceTimersByTimeAsync(limit - 1);
    expect(outcome).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    await expect(call).rejects.toThrow("Android launcher did not respond");
  });

  it("matches replies by id, in any order, and drops late or unknown ones", async () => {
    const host = fakeHost();
    window.SkerryClientAndroid = host;
    const first = callAndroidBridge("get_profiles");
    const second = callAndroidBridge("get_settings", { a: 1 });
    const [a, b] = host.sent;
    expect(b).toEqual({ id: a.id + 1, command: "get_settings", args: { a: 1 } });
    host.reply({ id: 9999, result: "stray" });
    host.reply({ id: b.id, result: { theme: "dark" } });
    host.reply({ id: a.id, error: "No profiles" });
    await expect(second).resolves.toEqual({ theme: "dark" });
    await expect(first).rejects.toThrow("No profiles");
  });

  it("treats an empty error text as success", async () => {
    const host = fakeHost();
    window.SkerryClientAndroid = host;
    const call = callAndroidBridge("get_profiles");
    host.reply({ id: host.sent[0].id, error: "", result: [1] });
    await expect(call).resolves.toEqual([1]);
  });

  it("installs the reply handler on a replaced host object", async () => {
    window.SkerryClientAndroid = fakeHost();
    void callAndroidBridge("get_profiles").catch(() => undefined);
    const replacement = fakeHost();
    window.SkerryClientAndroid = replacement;
    const call = callAndroidBridge("get_profiles");
    expect(replacement.onmessage).toBeTypeOf("function");
    replacement.reply({ id: replacement.sent[0].id, result: "new" });
    await expect(call).resolves.toBe("new");
  });

  it("rejects with what posting threw and without a host", async () => {
    window.SkerryClientAndroid = { postMessage: () => { throw new Error("closed"); } };
    await expect(callAndroidBridge("x")).rejects.toThrow("closed");
    delete window.SkerryClientAndroid;
    await expect(callAndroidBridge("x")).rejects.toThrow("SkerryClient Android runtime is unavailable");
  });

  it("prefers the desktop shell over the Android host", async () => {
    const host = fakeHost();
    window.SkerryClientAndroid = host;
    window.__SKERRY_IPC__ = { invoke: vi.fn(async () => "shell") };
    await expect(invokeCommand("get_profiles")).resolves.toBe("shell");
    expect(host.sent).toHaveLength(0);
  });

  it("answers null from the preview after 30 ms for an unknown command", async () => {
    const call = invokeCommand("no_such_command");
    const done = vi.fn();
    void call.then(done);
    await vi.advanceTimersByTimeAsync(29);
    expect(done).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toHaveBeenCalledWith(null);
  });
});
