import { accountName, type Account } from "../state/accounts";

/** A letter tile until the player-head renders of the accounts screen take over. */
export function AccountAvatar({ account, size }: { account: Account | null; size: number }) {
  const letter = accountName(account).trim().charAt(0).toUpperCase() || "?";
  return (
    <span className="account-avatar" style={{ width: size, height: size, fontSize: Math.round(size * 0.46) }} aria-hidden="true">
      {letter}
    </span>
  );
}
