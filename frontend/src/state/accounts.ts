import { invokeCommand } from "../lib/bridge";

export interface AccountProfile {
  username?: string;
  uuid?: string;
  skinUrl?: string;
  activeSkinUrl?: string;
  capeUrl?: string;
  skinVariant?: string;
  [key: string]: unknown;
}

export interface Account {
  id: string;
  type?: string;
  profile?: AccountProfile;
  authState?: string;
  [key: string]: unknown;
}

/** The player name lives in the account's game profile; anything else there is not a name. */
export function accountName(account: Account | null | undefined): string {
  const name = account?.profile && typeof account.profile === "object" ? account.profile.username : undefined;
  return typeof name === "string" ? name : "";
}

export interface AccountsData {
  accounts: Account[];
  activeAccountId?: string | null;
}

export const EMPTY_ACCOUNTS: AccountsData = { accounts: [], activeAccountId: null };

export async function loadAccounts(): Promise<AccountsData> {
  const answer = (await invokeCommand<Record<string, unknown> | null>("get_accounts")) ?? {};
  return {
    accounts: Array.isArray(answer.accounts) ? (answer.accounts as Account[]) : [],
    activeAccountId: (answer.activeAccountId as string | null | undefined) ?? null,
  };
}
