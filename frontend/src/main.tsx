import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { invokeCommand, isDesktopShell } from "./lib/bridge";
import { installAndroidInputEcho } from "./shell/androidInputEcho";
import { LauncherApp } from "./shell/LauncherApp";
import { ToastProvider } from "./shell/Toasts";
import { LauncherProvider } from "./state/LauncherProvider";
import "./styles/fonts";
import "./styles/theme.css";
import "./styles/shell.css";
import "./styles/home.css";
import "./styles/settings.css";

function dropStaleSkinCaches() {
  try {
    for (let i = localStorage.length - 1; i >= 0; i -= 1) {
      const key = localStorage.key(i);
      if (key && (key.startsWith("skerryclient-active-skin:") || key.startsWith("skerryclient-skins:"))) localStorage.removeItem(key);
    }
  } catch {
    // storage may be blocked; nothing to clean then
  }
}

/** The window starts hidden; show it once the splash has been laid out so the first frame is never blank. */
function showWindowOnceSplashIsDrawn() {
  let done = false;
  const show = () => {
    if (done) return;
    done = true;
    const splash = document.getElementById("splash");
    if (!splash) return;
    splash.getBoundingClientRect();
    invokeCommand("show_launcher_window").catch(() => undefined);
  };
  requestAnimationFrame(() => requestAnimationFrame(show));
  setTimeout(show, 140);
}

dropStaleSkinCaches();
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <ToastProvider>
      <LauncherProvider>
        <LauncherApp />
      </LauncherProvider>
    </ToastProvider>
  </StrictMode>,
);
if (isDesktopShell()) showWindowOnceSplashIsDrawn();
if (window.SkerryClientAndroid) installAndroidInputEcho();
