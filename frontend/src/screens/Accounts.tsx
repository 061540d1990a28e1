import { lazy, Suspense, useState, type KeyboardEvent } from "react";
import { translate } from "../i18n";
import { toErrorMessage } from "../lib/bridge";
import { formatDate } from "../lib/format";
import { AccountAvatar } from "../shell/AccountAvatar";
import { useToast } from "../shell/Toasts";
import { accountName, type Account } from "../state/accounts";
import { useLauncher } from "../state/LauncherProvider";
import { Icon } from "../ui/Icon";
import { Modal } from "../ui/Modal";
import { Badge, Button, Card, EmptyState, PageHeader, Spinner, StatusLine } from "../ui/primitives";
import { AccountMethods } from "./AccountMethods";
import { nameValidationMessage } from "./accountsModel";
import "../styles/accounts.css";

const SkinManagerModal = lazy(() => import("../skins/SkinManagerModal"));

type Busy = "offline" | "microsoft" | "delete" | null;

const isCancel = (message: string) => /cancel|closed/i.test(message);

export default function Accounts() {
  const { accounts, activeAccount, addOfflineAccount, addMicrosoftAccount, setActiveAccount, removeAccount, reloadCore, settings } = useLauncher();
  const { showToast } = useToast();
  const t = (key: string) => translate(settings.language, key);
  const [adding, setAdding] = useState(false);
  const [removing, setRemoving] = useState<Account | null>(null);
  const [skinsFor, setSkinsFor] = useState<Account | null>(null);
  const [name, setName] = useState("");
  const [busy, setBusy] = useState<Busy>(null);
  const [error, setError] = useState("");

  const openAdd = () => {
    setError("");
    setAdding(true);
  };

  const addOffline = async () => {
    setBusy("offline");
    setError("");
    try {
      const account = await addOfflineAccount(name);
      showToast(`${accountName(account)} added`, "success");
      setName("");
      setAdding(false);
    } catch (failure) {
      setError(toErrorMessage(failure));
    } finally {
      setBusy(null);
    }
  };

  const addMicrosoft = async () => {
    setBusy("microsoft");
    setError("");
    try {
      const account = await addMicrosoftAccount();
      if (account) {
        showToast(`${accountName(account)} connected`, "success");
        setAdding(false);
      }
    } catch (failure) {
      const message = toErrorMessage(failure);
      if (!isCancel(message)) setError(message);
    } finally {
      setBusy(null);
    }
  };

  const reconnect = () => {
    openAdd();
    void addMicrosoft();
  };

  const activate = async (account: Account) => {
    try {
      await setActiveAccount(account.id);
      showToast(`${accountName(account)} is now active`, "success");
    } catch (failure) {
      showToast(toErrorMessage(failure), "error");
    }
  };

  const confirmRemove = async () => {
    if (!removing) return;
    setBusy("delete");
    try {
      await removeAccount(removing.id);
      setRemoving(null);
      showToast("Account removed", "success");
    } catch (failure) {
      showToast(toErrorMessage(failure), "error");
    } finally {
      setBusy(null);
    }
  };

  const validation = nameValidationMessage(name);
  const onNameKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter" && !validation && !busy) void addOffline();
  };

  return (
    <div className="page accounts-page">
      <PageHeader icon="users" eyebrow={t("accounts.eyebrow")} title={t("accounts.title")} description={t("accounts.description")} />

      {accounts.length === 0 ? (
        <Card className="account-welcome">
          <div className="welcome-steps">
            <span className="eyebrow">GETTING STARTED</span>
            <h2>Connect an account to play</h2>
            <p>Add your Microsoft Minecraft account, or create an offline identity for local and offline servers.</p>
            <ol>
              <li><strong>Add an account</strong><span>Microsoft or offline</span></li>
              <li><strong>Create a profile</strong><span>Choose version and optimization</span></li>
              <li><strong>Press Play</strong><span>SkerryClient handles setup</span></li>
            </ol>
          </div>
          <EmptyState
            icon="account"
            title="No accounts yet"
            description="Your launcher is ready. Add an identity to continue."
            action={
              <Button onClick={openAdd}>
                <Icon name="plus" size={18} /> Add first account
              </Button>
            }
          />
        </Card>
      ) : (
        <>
          <button type="button" className="account-add-banner" onClick={openAdd}>
            <Icon name="plus" size={21} />
            <span className="account-add-copy">
              <strong>Add Account</strong>
              <span>Connect Microsoft or create an offline identity</span>
            </span>
            <Icon name="chevron" size={18} />
          </button>
          <h2 className="accounts-section-title">Your Accounts</h2>
          <div className="account-list">
            {accounts.map((account) => {
              const active = account.id === activeAccount?.id;
              const username = accountName(account);
              const microsoft = account.type === "MICROSOFT";
              return (
                <Card key={account.id} className={active ? "account-list-card is-active" : "account-list-card"}>
                  <div className="account-list-avatar">
                    <AccountAvatar account={account} size={56} />
                    {active ? (
                      <span className="account-active-mark">
                        <Icon name="check" size={14} />
                      </span>
                    ) : null}
                  </div>
                  <div className="account-list-identity">
                    <strong>
                      {username} <Icon name={microsoft ? "microsoft" : "offline"} size={16} />
                    </strong>
                    <span>
                      <Badge tone={microsoft ? "blue" : "neutral"}>{String(account.type ?? "")}</Badge> Added {formatDate(account.createdAt)}
                    </span>
                  </div>
                  <div className="account-list-actions">
                    {!active ? (
                      <Button size="sm" onClick={() => void activate(account)}>
                        Set active
                      </Button>
                    ) : null}
                    {account.authState === "expired" ? (
                      <Button size="sm" onClick={reconnect}>
                        <Icon name="refresh" size={15} /> Reconnect
                      </Button>
                    ) : null}
                    <Button variant="secondary" size="sm" onClick={() => setSkinsFor(account)}>
                      <Icon name="shirt" size={15} /> Skins &amp; Capes
                    </Button>
                    <Button variant="ghost" size="icon" aria-label={`Remove ${username}`} title={`Remove ${username}`} onClick={() => setRemoving(account)}>
                      <Icon name="trash" size={16} />
                    </Button>
                  </div>
                </Card>
              );
            })}
          </div>
        </>
      )}

      <Modal
        open={adding}
        title="Add Account"
        subtitle="Sign in with Microsoft or enter an offline username."
        width="large"
        className="fast-account-modal"
        onClose={() => !busy && setAdding(false)}
      >
        <AccountMethods
          busy={busy}
          name={name}
          onName={setName}
          onNameKey={onNameKey}
          validation={validation}
          onMicrosoft={() => void addMicrosoft()}
          onOffline={() => void addOffline()}
          error={error}
        />
      </Modal>

      <Modal open={!!removing} title="Remove this account?" subtitle="Profiles and game files will stay on this PC." onClose={() => busy !== "delete" && setRemoving(null)}>
        <StatusLine tone="amber" icon="warning">
          Remove <strong>{accountName(removing)}</strong> from SkerryClient?
        </StatusLine>
        <div className="modal-actions">
          <Button variant="secondary" onClick={() => setRemoving(null)} disabled={!!busy}>
            Cancel
          </Button>
          <Button variant="danger" onClick={() => void confirmRemove()} disabled={!!busy}>
            {busy === "delete" ? <Spinner size={16} /> : <Icon name="trash" size={16} />} Remove account
          </Button>
        </div>
      </Modal>

      {skinsFor ? (
        <Suspense fallback={null}>
          <SkinManagerModal account={skinsFor} onClose={() => setSkinsFor(null)} onSaved={reloadCore} />
        </Suspense>
      ) : null}
    </div>
  );
}
