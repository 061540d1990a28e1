import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { invokeCommand, toErrorMessage } from "../lib/bridge";
import type { Account, AccountsData } from "./accounts";
import { preloadAccountImages } from "../skins/images";
import { addMicrosoftAccount, addOfflineAccount, refreshAllAccounts, removeAccount, type AccountEnv } from "./accountOps";

export interface AccountOperations {
  addOfflineAccount: (name: string) => Promise<Account>;
  addMicrosoftAccount: () => Promise<Account | null>;
  removeAccount: (id: string) => Promise<void>;
}

const REFRESH_DELAY_MS = 700;

/**
 * The account operations of the launcher state, and the one refresh of every account after start.
 * The refresh waits for the first accounts load: before it, the latest document is still empty.
 */
export function useAccountOperations(
  currentAccounts: () => Promise<AccountsData>,
  publishAccounts: (doc: AccountsData) => void,
  accountsReady: boolean,
  accounts: readonly Account[],
): AccountOperations {
  const env = useMemo<AccountEnv>(
    () => ({ invoke: (name, args) => invokeCommand(name, args), currentAccounts, publishAccounts }),
    [currentAccounts, publishAccounts],
  );
  const [delayPassed, setDelayPassed] = useState(false);
  const refreshed = useRef(false);

  useEffect(() => {
    const timer = setTimeout(() => setDelayPassed(true), REFRESH_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

  useEffect(() => {
    if (!delayPassed || !accountsReady || refreshed.current) return;
    refreshed.current = true;
    refreshAllAccounts(env).catch((error) => console.warn("Account refresh failed:", toErrorMessage(error)));
  }, [delayPassed, accountsReady, env]);

  useEffect(() => {
    if (accounts.length) void preloadAccountImages(accounts);
  }, [accounts]);

  const addOffline = useCallback((name: string) => addOfflineAccount(env, name), [env]);
  const addMicrosoft = useCallback(() => addMicrosoftAccount(env), [env]);
  const remove = useCallback((id: string) => removeAccount(env, id), [env]);
  return useMemo(() => ({ addOfflineAccount: addOffline, addMicrosoftAccount: addMicrosoft, removeAccount: remove }), [addOffline, addMicrosoft, remove]);
}
