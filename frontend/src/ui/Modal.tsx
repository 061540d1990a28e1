import { useEffect, useId, useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { isAndroidRuntime } from "../lib/android";
import { Icon } from "./Icon";
import { Button, classNames } from "./primitives";

let openModals = 0;

function markModalOpen(delta: 1 | -1) {
  openModals = Math.max(0, openModals + delta);
  document.documentElement.classList.toggle("skerryclient-modal-open", openModals > 0);
}

// Open dialogs, newest last: only the top one answers Escape and holds the focus.
const stack: symbol[] = [];

const FOCUSABLE = 'button:not([disabled]), [href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function focusables(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => !el.closest("[inert]") && el.getClientRects().length > 0);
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
  const dialog = useRef<HTMLElement>(null);
  const titleId = useId();
  const latest = useRef({ onClose, dismissible });
  latest.current = { onClose, dismissible };

  useEffect(() => {
    if (!open) return undefined;
    markModalOpen(1);
    return () => markModalOpen(-1);
  }, [open]);

  useEffect(() => {
    if (!open) return undefined;
    const me = Symbol("modal");
    stack.push(me);
    const returnTo = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const root = dialog.current;
    if (root && !root.contains(document.activeElement)) {
      // The first control a player would use, not the close button, takes the focus.
      const inside = focusables(root);
      (inside.find((el) => !el.classList.contains("modal-close")) ?? inside[0] ?? root).focus({ preventScroll: true });
    }
    const onKey = (event: KeyboardEvent) => {
      if (stack.at(-1) !== me || !dialog.current) return;
      if (event.key === "Escape") {
        if (latest.current.dismissible) {
          event.preventDefault();
          event.stopPropagation();
          latest.current.onClose?.();
        }
        return;
      }
      if (event.key !== "Tab") return;
      const list = focusables(dialog.current);
      if (!list.length) {
        event.preventDefault();
        dialog.current.focus({ preventScroll: true });
        return;
      }
      const first = list[0];
      const last = list[list.length - 1];
      const active = document.activeElement;
      if (event.shiftKey && (active === first || !dialog.current.contains(active))) {
        event.preventDefault();
        last.focus({ preventScroll: true });
      } else if (!event.shiftKey && (active === last || !dialog.current.contains(active))) {
        event.preventDefault();
        first.focus({ preventScroll: true });
      }
    };
    // Focus that wanders out (a click on the backdrop of another layer) is brought back.
    const onFocusIn = (event: FocusEvent) => {
      if (stack.at(-1) !== me || !dialog.current) return;
      if (event.target instanceof Node && !dialog.current.contains(event.target)) dialog.current.focus({ preventScroll: true });
    };
    document.addEventListener("keydown", onKey, true);
    document.addEventListener("focusin", onFocusIn);
    return () => {
      document.removeEventListener("keydown", onKey, true);
      document.removeEventListener("focusin", onFocusIn);
      const at = stack.indexOf(me);
      if (at >= 0) stack.splice(at, 1);
      if (returnTo?.isConnected) returnTo.focus({ preventScroll: true });
    };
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
        ref={dialog}
        className={classNames("modal", `modal-${width}`, className)}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        onMouseDown={(event) => event.stopPropagation()}
      >
        <header className="modal-header">
          <div>
            <h2 id="modal-title">
              <span id={titleId}>{title}</span>
            </h2>
            {subtitle ? <p>{subtitle}</p> : null}
          </div>
          {dismissible ? (
            <Button variant="ghost" size="icon" className="modal-close" aria-label="Close" onClick={() => onClose?.()}>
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
