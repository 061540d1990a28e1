import { translate } from "../i18n";
import { useLauncher } from "../state/LauncherProvider";
import type { IconName } from "../ui/Icon";
import { EmptyState, PageHeader } from "../ui/primitives";

interface ScreenText {
  icon: IconName;
  eyebrow?: string;
  title: string;
  description: string;
  emptyTitle: string;
  emptyDescription: string;
}

/** A screen's header and empty state, shown until the screen's own content lands. */
export function ScreenFrame({ icon, eyebrow, title, description, emptyTitle, emptyDescription }: ScreenText) {
  const { settings } = useLauncher();
  const t = (key: string) => translate(settings.language, key);
  return (
    <div className="page">
      <PageHeader icon={icon} eyebrow={eyebrow && t(eyebrow)} title={t(title)} description={t(description)} />
      <EmptyState icon={icon} title={t(emptyTitle)} description={t(emptyDescription)} />
    </div>
  );
}
