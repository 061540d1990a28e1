import { invokeCommand } from "../lib/bridge";

export interface Account {
  id: string;
  type?: string;
  username?: string;
  [key: string]: unknown;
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
