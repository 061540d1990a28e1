import type { Account } from "../state/accounts";
export default function SkinManagerModal(_: { account: Account; onClose: () => void; onSaved: () => Promise<void> }) {
  return null;
}
