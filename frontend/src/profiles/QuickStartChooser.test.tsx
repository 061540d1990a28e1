import { act } from "react";
import { createRoot } from "react-dom/client";
import { describe, expect, it, vi } from "vitest";
import type { QuickStart } from "../lib/controlPlane";
import { QuickStartChooser } from "./QuickStartChooser";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const entries = (n: number, hud = true): QuickStart[] =>
  Array.from({ length: n }, (_, i) => ({ id: `q${i}`, name: `Pack ${i}`, minecraftVersion: `1.21.${i}`, loader: "fabric", skerryClientHud: hud }));

function render(props: Parameters<typeof QuickStartChooser>[0]) {
  const host = document.createElement("div");
  const root = createRoot(host);
  act(() => root.render(<QuickStartChooser {...props} />));
  const click = (selector: string) => act(() => (host.querySelector(selector) as HTMLElement).click());
  return { host, click, done: () => act(() => root.unmount()) };
}

describe("QuickStartChooser", () => {
  it("with no pack carrying the in-game interface, asks to reach the server and retries", () => {
    const retry = vi.fn();
    const { host, click, done } = render({ presets: entries(3, false), onPick: () => undefined, onRetry: retry, androidTargets: null });
    expect(host.textContent).toContain("Supported versions are not loaded yet");
    click("button");
    expect(retry).toHaveBeenCalledOnce();
    done();
  });

  it.each([[1, "1 supported version, all with SkerryClient's setup."], [6, "6 supported versions, all with SkerryClient's setup."]])(
    "counts %i eligible versions on the View All card", (n, text) => {
      const { host, done } = render({ presets: entries(n), onPick: () => undefined, androidTargets: null });
      expect(host.querySelector(".custom-setup-card")?.textContent).toContain(text);
      expect(host.querySelectorAll(".quick-start-card:not(.custom-setup-card)")).toHaveLength(Math.min(n, 5));
      done();
    },
  );

  it.each([[8, false], [9, true]])("the list of %i versions has a search field: %s", (n, search) => {
    const { host, click, done } = render({ presets: entries(n), onPick: () => undefined, androidTargets: null });
    click(".custom-setup-card");
    expect(host.querySelector("input[placeholder='Search versions…']") !== null).toBe(search);
    expect(host.querySelectorAll(".quick-start-row")).toHaveLength(n);
    done();
  });

  it("keeps only the Android host's versions and waits while it is asked", () => {
    const waiting = render({ presets: entries(3), onPick: () => undefined, androidTargets: undefined });
    expect(waiting.host.textContent).toContain("Loading supported versions…");
    waiting.done();
    const pick = vi.fn();
    const { host, click, done } = render({ presets: entries(3), onPick: pick, androidTargets: ["1.21.2"] });
    expect(host.querySelectorAll(".quick-start-card:not(.custom-setup-card)")).toHaveLength(1);
    click(".quick-start-card");
    expect(pick).toHaveBeenCalledWith(expect.objectContaining({ id: "q2" }));
    done();
  });
});
