import type { KeyboardEvent } from "react";
import { openBrowserUrl } from "../lib/bridge";
import { platformName } from "../state/profileOps";
import { Icon } from "../ui/Icon";
import { Button, Field, Spinner, StatusLine, TextInput } from "../ui/primitives";
import { MAX_NAME_LENGTH, STORE_URL } from "./accountsModel";
// The panels also show over other screens (first-run setup), so they bring their own styles.
import "../styles/accounts.css";

export interface AccountMethodsProps {
  busy: string | null;
  name: string;
  onName: (name: string) => void;
  onNameKey: (event: KeyboardEvent<HTMLInputElement>) => void;
  validation: string;
  onMicrosoft: () => void;
  onOffline: () => void;
  /** The dialog's last failure, shown below the panels. */
  error: string;
}

const openStore = () => void openBrowserUrl(STORE_URL).catch(() => undefined);

/** The two ways to add an account, shared by the Accounts screen and the first-run setup. */
export function AccountMethods({ busy, name, onName, onNameKey, validation, onMicrosoft, onOffline, error }: AccountMethodsProps) {
  return (
    <>
      <div className="account-methods fast-account-methods">
        <section className="account-method microsoft-method">
          <span className="method-icon">
            <Icon name="microsoft" size={24} />
          </span>
          <span className="eyebrow">RECOMMENDED</span>
          <h3>Microsoft account</h3>
          <p>Use your official Minecraft Java account. The secure sign-in window is handled by Microsoft.</p>
          <ul>
            <li><Icon name="check" size={15} /> Online multiplayer</li>
            <li><Icon name="check" size={15} /> Skins and capes</li>
            <li><Icon name="shield" size={15} /> {platformName()}-secured tokens</li>
          </ul>
          <Button size="lg" onClick={onMicrosoft} disabled={!!busy}>
            {busy === "microsoft" ? <Spinner size={18} /> : <Icon name="microsoft" size={18} />}
            {busy === "microsoft" ? "Waiting for Microsoft…" : "Sign in with Microsoft"}
          </Button>
          <button type="button" className="text-link" onClick={openStore}>
            Don’t own Minecraft? View the official store <Icon name="external" size={14} />
          </button>
        </section>
        <section className="account-method offline-method">
          <span className="method-icon">
            <Icon name="offline" size={24} />
          </span>
          <span className="eyebrow">LOCAL MODE</span>
          <h3>Enter Username</h3>
          <p>For offline play and compatible servers. This does not grant ownership of Minecraft.</p>
          <Field label="Minecraft username" hint={`${name.length}/${MAX_NAME_LENGTH} characters`}>
            <TextInput
              value={name}
              placeholder="Enter Username"
              maxLength={MAX_NAME_LENGTH}
              onChange={(event) => onName(event.target.value.slice(0, MAX_NAME_LENGTH))}
              onKeyDown={onNameKey}
            />
          </Field>
          {validation ? (
            <StatusLine tone="red" icon="warning">
              {validation}
            </StatusLine>
          ) : null}
          <Button variant="secondary" size="lg" onClick={onOffline} disabled={!!busy || !name || !!validation}>
            {busy === "offline" ? <Spinner size={18} /> : <Icon name="plus" size={18} />} Add offline account
          </Button>
        </section>
      </div>
      {error ? (
        <StatusLine tone="red" icon="warning">
          {error}
        </StatusLine>
      ) : null}
    </>
  );
}
