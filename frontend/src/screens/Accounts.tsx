import { ScreenFrame } from "./placeholder";

export default function Accounts() {
  return (
    <ScreenFrame
      icon="users"
      eyebrow="accounts.eyebrow"
      title="accounts.title"
      description="accounts.description"
      emptyTitle="accounts.noneAdded"
      emptyDescription="accounts.description"
    />
  );
}
