import { useEffect, useRef, useState } from "react";
import { useLauncher } from "../state/LauncherProvider";
import { ALMOST_READY, READY, bootingSplash, type SplashView } from "./splashModel";

const byId = (id: string) => document.getElementById(id);

function paint(view: SplashView) {
  const splash = byId("splash");
  splash?.classList.toggle("splash-error", view.error);
  const title = byId("splash-title");
  if (title) title.textContent = view.title;
  const status = byId("splash-status");
  if (status) status.textContent = view.status;
  const percentage = byId("splash-percentage");
  if (percentage) percentage.textContent = `${view.percentage}%`;
  const fill = byId("splash-fill");
  if (fill) fill.style.width = `${Math.max(view.percentage, 3)}%`;
  const hint = byId("splash-hint");
  if (hint) hint.textContent = view.hint;
  const retry = byId("splash-retry");
  if (retry) retry.hidden = !view.retry;
}

const twoFrames = (action: () => void) => {
  let second = 0;
  const first = requestAnimationFrame(() => {
    second = requestAnimationFrame(action);
  });
  return () => {
    cancelAnimationFrame(first);
    cancelAnimationFrame(second);
  };
};

/** Drives the start page's splash from the start-up state until the Home screen is drawn. */
export function useSplash(page: string) {
  const { booting, bootError, progress, reloadCore } = useLauncher();
  const [homeReady, setHomeReady] = useState(false);
  const removed = useRef(false);

  useEffect(() => {
    const onReady = () => setHomeReady(true);
    window.addEventListener("skerryclient-home-ready", onReady);
    return () => window.removeEventListener("skerryclient-home-ready", onReady);
  }, []);

  useEffect(() => {
    if (booting) setHomeReady(false);
  }, [booting]);

  useEffect(() => {
    const retry = byId("splash-retry");
    const onRetry = () => void reloadCore();
    retry?.addEventListener("click", onRetry);
    return () => retry?.removeEventListener("click", onRetry);
  }, [reloadCore]);

  useEffect(() => {
    if (removed.current) return undefined;
    const splash = byId("splash");
    if (booting) {
      splash?.classList.remove("splash-ready", "splash-hidden");
      paint(bootingSplash(progress, bootError));
      return undefined;
    }
    if (!homeReady) {
      splash?.classList.remove("splash-error", "splash-ready", "splash-hidden");
      paint(ALMOST_READY);
      if (page !== "home") return twoFrames(() => setHomeReady(true));
      const fallback = setTimeout(() => setHomeReady(true), 6500);
      return () => clearTimeout(fallback);
    }
    paint(READY);
    splash?.classList.add("splash-ready");
    // Once the fade-out has begun the splash goes for good, whatever changes meanwhile.
    const hideTimer = setTimeout(() => {
      splash?.classList.add("splash-hidden");
      setTimeout(() => {
        removed.current = true;
        splash?.remove();
      }, 300);
    }, 140);
    return () => clearTimeout(hideTimer);
  }, [booting, bootError, progress, homeReady, page]);
}
