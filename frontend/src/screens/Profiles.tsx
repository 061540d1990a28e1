import { ScreenFrame } from "./placeholder";

export default function Profiles() {
  return (
    <ScreenFrame
      icon="profile"
      eyebrow="profiles.eyebrow"
      title="profiles.title"
      description="profiles.description"
      emptyTitle="profiles.emptyTitle"
      emptyDescription="profiles.emptyDescription"
    />
  );
}
