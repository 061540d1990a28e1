import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Account, AccountsData } from "./accounts";
import { useAccountOperations } from "./useAccountOperations";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => {
  delete window.__SKERRY_IPC__;
  vi.useRealTimers();
});

const stale: Account = {
  id: "microsoft-1",
  type: "MICROSOFT",
  authState: "authenticated",
  profile: { username: "Walker" },
  tokens: { refreshToken: "", accessToken: "a", expiresAt: 0 },
};

function Probe({ doc, ready, publish }: { doc: AccountsData; ready: boolean; publish: (d: AccountsData) => void }) {
  useAccountOperations(async () => doc, publish, ready, doc.accounts);
  return null;
}

describe("the refresh of every account after start", () => {
  it("waits for the first accounts load, then runs once", async () => {
    vi.useFakeTimers();
    const calls: string[] = [];
    window.__SKERRY_IPC__ = {
      invoke: async (name: string) => {
        calls.push(name);
        return name === "resolve_public_player_skin" ? Promise.reject("offline") : null;
      },
      listen: async () => async () => undefined,
    };
    const published: AccountsData[] = [];
    const empty: AccountsData = { accounts: [], activeAccountId: null };
    const loaded: AccountsData = { accounts: [stale], activeAccountId: "microsoft-1" };
    const host = document.createElement("div");
    const root = createRoot(host);
    await act(async () => root.render(<Probe doc={empty} ready={false} publish={(d) => published.push(d)} />));
    await act(async () => vi.advanceTimersByTime(2000));
    expect(published).toEqual([]);
    // The load arrives late: the refresh runs on what it brought, and only once.
    await act(async () => root.render(<Probe doc={loaded} ready publish={(d) => published.push(d)} />));
    await act(async () => vi.advanceTimersByTime(10));
    await act(async () => root.render(<Probe doc={{ ...loaded }} ready publish={(d) => published.push(d)} />));
    await act(async () => vi.advanceTimersByTime(10));
    expect(published).toHaveLength(1);
    expect(published[0].accounts[0].authState).toBe("expired");
    expect(calls.filter((c) => c === "save_accounts")).toHaveLength(1);
    act(() => root.unmount());
  });
});
