import type { ButtonHTMLAttributes, HTMLAttributes, InputHTMLAttributes, ReactNode } from "react";
import { Icon, type IconName } from "./Icon";

const join = (...names: Array<string | false | undefined | null>) => names.filter(Boolean).join(" ");

type ButtonProps = ButtonHTMLAttributes<HTMLButtonElement> & {
  variant?: "primary" | "secondary" | "ghost" | string;
  size?: "sm" | "md" | "icon" | string;
};

export function Button({ variant = "primary", size = "md", className, type = "button", ...rest }: ButtonProps) {
  return <button type={type} className={join("button", `button-${variant}`, `button-${size}`, className)} {...rest} />;
}

export function Card({ className, ...rest }: HTMLAttributes<HTMLDivElement>) {
  return <div className={join("card", className)} {...rest} />;
}

export function Badge({ tone = "neutral", className, ...rest }: HTMLAttributes<HTMLSpanElement> & { tone?: string }) {
  return <span className={join("badge", `badge-${tone}`, className)} {...rest} />;
}

export function Field({ label, hint, className, children }: { label: ReactNode; hint?: ReactNode; className?: string; children: ReactNode }) {
  return (
    <label className={join("field", className)}>
      <span className="field-label">{label}</span>
      {children}
      {hint ? <span className="field-hint">{hint}</span> : null}
    </label>
  );
}

export function TextInput({ className, ...rest }: InputHTMLAttributes<HTMLInputElement>) {
  return <input className={join("input", className)} {...rest} />;
}

export function ToggleRow({ checked, onChange, label, description }: { checked: boolean; onChange: (next: boolean) => void; label: ReactNode; description?: ReactNode }) {
  return (
    <button type="button" className="toggle-row" aria-pressed={checked} onClick={() => onChange(!checked)}>
      <span className="toggle-copy">
        <span className="toggle-label">{label}</span>
        {description ? <span className="toggle-description">{description}</span> : null}
      </span>
      <span className={join("toggle", checked && "is-on")} aria-hidden="true">
        <span className="toggle-knob" />
      </span>
    </button>
  );
}

export function PageHeader({ icon, eyebrow, title, description, actions }: { icon: IconName; eyebrow?: ReactNode; title: ReactNode; description?: ReactNode; actions?: ReactNode }) {
  return (
    <header className="page-header">
      <div className="page-title-wrap">
        <span className="page-icon">
          <Icon name={icon} size={24} />
        </span>
        <div>
          {eyebrow ? <span className="eyebrow">{eyebrow}</span> : null}
          <h1>{title}</h1>
          {description ? <p>{description}</p> : null}
        </div>
      </div>
      {actions ? <div className="page-actions">{actions}</div> : null}
    </header>
  );
}

export function EmptyState({ icon, title, description, action }: { icon: IconName; title: ReactNode; description?: ReactNode; action?: ReactNode }) {
  return (
    <div className="empty-state">
      <Icon name={icon} size={28} />
      <strong>{title}</strong>
      {description ? <p>{description}</p> : null}
      {action}
    </div>
  );
}

export function Spinner({ size = 18 }: { size?: number }) {
  return <span className="spinner" role="status" aria-label="Loading" style={{ width: size, height: size }} />;
}

export function StatusLine({ tone = "blue", icon, children }: { tone?: string; icon?: IconName; children: ReactNode }) {
  return (
    <div className={join("status-line", `status-${tone}`)}>
      {icon ? <Icon name={icon} size={17} /> : null}
      <span>{children}</span>
    </div>
  );
}

export { join as classNames };
