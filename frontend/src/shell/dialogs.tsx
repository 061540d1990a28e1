import { translate } from "../i18n";
import { useLauncher } from "../state/LauncherProvider";
import { Icon } from "../ui/Icon";
import { Modal } from "../ui/Modal";
import { Button } from "../ui/primitives";
import { SelectionControl } from "../ui/selection";
import { accountName } from "../state/accounts";
import { AccountAvatar } from "./AccountAvatar";
import { navigate } from "./routes";

export function AccountPicker({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { settings, accounts, activeAccount, setActiveAccount } = useLauncher();
  const t = (key: string) => translate(settings.language, key);
  return (
    <Modal open={open} width="small" className="account-picker-modal" title={t("header.switchAccount")} subtitle={t("accounts.pickerSubtitle")} onClose={onClose}>
      {accounts.length ? (
        <SelectionControl
          compact
          columns={1}
          value={activeAccount?.id}
          options={accounts.map((account) => ({
            value: account.id,
            title: accountName(account),
            description: account.type === "MICROSOFT" ? t("accounts.microsoft") : t("accounts.offline"),
            visual: <AccountAvatar account={account} size={38} />,
            badge: account.id === activeAccount?.id ? t("common.active") : undefined,
            badgeTone: "blue",
          }))}
          onChange={(id) => {
            void setActiveAccount(id).catch(() => undefined);
            onClose();
          }}
        />
      ) : (
        <p className="account-picker-empty">{t("accounts.noneAdded")}</p>
      )}
      <div className="modal-actions">
        <Button
          variant="secondary"
          onClick={() => {
            onClose();
            navigate("accounts");
          }}
        >
          <Icon name="users" size={16} />
          {t("header.manageAccounts")}
        </Button>
      </div>
    </Modal>
  );
}

export function CrashDialog() {
  const { settings, crashInfo, dismissCrash } = useLauncher();
  const t = (key: string) => translate(settings.language, key);
  const hasCode = !!crashInfo && Object.hasOwn(crashInfo, "exitCode");
  const code = crashInfo?.exitCode === null || crashInfo?.exitCode === undefined ? "unknown" : String(crashInfo.exitCode);
  return (
    <Modal open={!!crashInfo} width="medium" title={t("crash.title")} subtitle={t("crash.subtitle")} onClose={dismissCrash}>
      <div className="crash-dialog">
        <span className="crash-icon">
          <Icon name="warning" size={28} />
        </span>
        <div>
          <p className="crash-message">{typeof crashInfo?.message === "string" && crashInfo.message ? crashInfo.message : t("crash.defaultMessage")}</p>
          {hasCode ? <p className="crash-code">{t("crash.exitCode").replace("{code}", code)}</p> : null}
        </div>
      </div>
      <div className="modal-actions">
        <Button variant="secondary" onClick={dismissCrash}>
          {t("crash.close")}
        </Button>
        <Button
          variant="primary"
          onClick={() => {
            dismissCrash();
            navigate("settings");
          }}
        >
          <Icon name="wrench" size={16} />
          {t("crash.troubleshoot")}
        </Button>
      </div>
    </Modal>
  );
}
