import { ScreenFrame } from "./placeholder";

export default function Settings() {
  return (
    <ScreenFrame
      icon="settings"
      title="settings.title"
      description="settings.description"
      emptyTitle="settings.general"
      emptyDescription="settings.description"
    />
  );
}
