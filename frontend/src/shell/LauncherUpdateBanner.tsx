import { useCallback, useEffect, useRef, useState } from "react";
import { invokeCommand, isAndroidRuntime, isDesktopShell, listenOrWarn, toErrorMessage } from "../lib/bridge";
import { useLauncher } from "../state/LauncherProvider";
import type { UpdateAnswer } from "../state/bootRecords";
import { Icon } from "../ui/Icon";
import { Button, classNames } from "../ui/primitives";
import { buildLabel, installFailureText, updatePercentage } from "./updateBannerModel";

export function LauncherUpdateBanner() {
  const { booting, settings, saveSettings, gameRunning, launching } = useLauncher();
  const [answer, setAnswer] = useState<UpdateAnswer | null>(null);
  const [installing, setInstalling] = useState(false);
  const [message, setMessage] = useState("");
  const [percentage, setPercentage] = useState<number | null>(null);
  const attempted = useRef("");
  const checking = useRef(false);
  const retry = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const active = (isDesktopShell() || isAndroidRuntime()) && !booting;

  useEffect(() => {
    if (!active) return undefined;
    let live = true;
    const check = async () => {
      if (checking.current || document.visibilityState === "hidden") return;
      checking.current = true;
      try {
        const next = await invokeCommand<UpdateAnswer>("check_launcher_update");
        if (!live) return;
        const note = sessionStorage.getItem("skerryclient-update-deferred");
        if (note !== null) {
          sessionStorage.removeItem("skerryclient-update-deferred");
          try {
            const parsed = JSON.parse(note) as { buildId?: string; message?: string };
            if (parsed.buildId && parsed.buildId === next?.buildId) {
              attempted.current = parsed.buildId;
              setMessage(String(parsed.message ?? ""));
            }
          } catch {
            // an unreadable note is dropped
          }
        }
        setAnswer(next);
      } catch {
        if (live && retry.current === undefined) {
          retry.current = setTimeout(() => {
            retry.current = undefined;
            void check();
          }, 15_000);
        }
      } finally {
        checking.current = false;
      }
    };
    const first = setTimeout(() => void check(), 3000);
    const every = setInterval(() => void check(), 120_000);
    const onWake = () => void check();
    document.addEventListener("visibilitychange", onWake);
    window.addEventListener("focus", onWake);
    window.addEventListener("online", onWake);
    return () => {
      live = false;
      clearTimeout(first);
      clearInterval(every);
      if (retry.current !== undefined) clearTimeout(retry.current);
      retry.current = undefined;
      document.removeEventListener("visibilitychange", onWake);
      window.removeEventListener("focus", onWake);
      window.removeEventListener("online", onWake);
    };
  }, [active]);

  useEffect(() => {
    const subscription = listenOrWarn("launcher-update-progress", (payload) => {
      const value = updatePercentage(payload);
      if (value !== null) setPercentage(value);
    });
    return () => void subscription.then((unsubscribe) => unsubscribe()).catch(() => undefined);
  }, []);

  const installUpdate = useCallback(async () => {
    setInstalling(true);
    setMessage("");
    try {
      await invokeCommand("install_launcher_update");
      if (isAndroidRuntime()) setInstalling(false);
    } catch (error) {
      setMessage(installFailureText(error));
      setInstalling(false);
    }
  }, []);

  const skipped = !!answer?.buildId && answer.buildId === settings.ignoredLauncherBuild;
  const buildId = answer?.buildId ?? "";

  useEffect(() => {
    if (!answer?.available || !buildId || skipped || !settings.autoUpdate || installing || gameRunning || launching) return undefined;
    if (attempted.current === buildId) return undefined;
    const timer = setTimeout(() => {
      attempted.current = buildId;
      void installUpdate();
    }, 750);
    return () => clearTimeout(timer);
  }, [answer, buildId, skipped, settings.autoUpdate, installing, gameRunning, launching, installUpdate]);

  const skipBuild = async () => {
    if (!buildId) return;
    setMessage("");
    try {
      await saveSettings({ ...settings, ignoredLauncherBuild: buildId });
      setAnswer(null);
    } catch (error) {
      setMessage(toErrorMessage(error));
    }
  };

  if (!answer?.available || skipped) return null;
  const busy = gameRunning || launching;
  let line: string;
  if (message) line = message;
  else if (installing) line = `Downloading and verifying${percentage !== null ? ` · ${percentage}%` : ""}`;
  else if (busy) line = `Build ${buildLabel(buildId)} · close Minecraft before updating.`;
  else line = `Build ${buildLabel(buildId)} · automatic updates are ${settings.autoUpdate ? "on" : "off"}`;

  return (
    <div className={classNames("launcher-update", installing && "is-installing")} role="status">
      <Icon name="download" size={20} />
      <div className="launcher-update-copy">
        <strong>{installing ? "Updating SkerryClient…" : "New SkerryClient build available"}</strong>
        <span>{line}</span>
      </div>
      <Button size="sm" disabled={installing || busy} onClick={() => void installUpdate()}>
        {installing ? "Updating…" : message ? "Retry" : "Update now"}
      </Button>
      {!installing ? (
        <button type="button" className="update-dismiss" aria-label="Skip this build" title="Skip this build" onClick={() => void skipBuild()}>
          <Icon name="x" size={16} />
        </button>
      ) : null}
    </div>
  );
}
