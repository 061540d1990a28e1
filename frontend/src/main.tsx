import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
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
if (window.SkerryClientAndroid) installAndroidInputEcho();
