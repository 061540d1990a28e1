import { ScreenFrame } from "./placeholder";

export default function Partners() {
  return (
    <ScreenFrame
      icon="server"
      eyebrow="partners.eyebrow"
      title="partners.title"
      description="partners.description"
      emptyTitle="partners.emptyTitle"
      emptyDescription="partners.emptyDescription"
    />
  );
}
