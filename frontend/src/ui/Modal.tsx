import { useEffect, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { isAndroidRuntime } from "../lib/android";
import { Icon } from "./Icon";
import { Button, classNames } from "./primitives";

let openModals = 0;

function markModalOpen(delta: 1 | -1) {
  openModals = Math.max(0, openModals + delta);
  document.documentElement.classList.toggle("skerryclient-modal-open", openModals > 0);
}

interface ModalProps {
  open: boolean;
  title: ReactNode;
  subtitle?: ReactNode;
  onClose?: () => void;
  width?: "small" | "medium" | "large" | string;
  dismissible?: boolean;
  className?: string;
  children?: ReactNode;
}

export function Modal({ open, title, subtitle, onClose, width = "medium", dismissible = true, className, children }: ModalProps) {
  useEffect(() => {
    if (!open) return undefined;
    markModalOpen(1);
    return () => markModalOpen(-1);
  }, [open]);

  if (!open) return null;
  return createPortal(
    <div
      className={classNames("modal-backdrop", isAndroidRuntime() && "android-modal-backdrop")}
      onMouseDown={() => {
        if (dismissible) onClose?.();
      }}
    >
      <section
        className={classNames("modal", `modal-${width}`, className)}
        role="dialog"
        aria-modal="true"
        aria-labelledby="modal-title"
        onMouseDown={(event) => event.stopPropagation()}
      >
        <header className="modal-header">
          <div>
            <h2 id="modal-title">{title}</h2>
            {subtitle ? <p>{subtitle}</p> : null}
          </div>
          {dismissible ? (
            <Button variant="ghost" size="icon" aria-label="Close" onClick={() => onClose?.()}>
              <Icon name="x" />
            </Button>
          ) : null}
        </header>
        <div className="modal-body">{children}</div>
      </section>
    </div>,
    document.body,
  );
}
