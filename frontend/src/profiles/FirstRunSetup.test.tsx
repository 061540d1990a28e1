import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import { loadProfileIcon } from "../skins/profileIcons";
import { ToastProvider } from "../shell/Toasts";
import type { Account } from "../state/accounts";
import type { LauncherValue } from "../state/LauncherProvider";
import { FirstRunSetup } from "./FirstRunSetup";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let launcher: Partial<LauncherValue> = {};
vi.mock("../state/LauncherProvider", () => ({ useLauncher: () => launcher }));

const NAME_MESSAGE = "Username must be 3–16 characters and use only letters, numbers, or underscores.";
const ALEX = { id: "offline-1", type: "OFFLINE", profile: { username: "Alex" } } as Account;

let root: Root | null = null;
afterEach(() => {
  act(() => root?.unmount());
  root = null;
});

function render(values: Partial<LauncherValue>) {
  launcher = {
    booting: false, accountsReady: true, accounts: [], profiles: [], quickStarts: [], settings: {}, hardware: null, progress: null,
    addOfflineAccount: vi.fn(async () => ALEX), addMicrosoftAccount: vi.fn(async () => null), refreshPartners: vi.fn(async () => undefined),
    ...values,
  } as Partial<LauncherValue>;
  root = createRoot(document.createElement("div"));
  const draw = () => act(() => root!.render(<ToastProvider><FirstRunSetup /></ToastProvider>));
  draw();
  const dialog = () => document.body.querySelector<HTMLElement>("[role=dialog]");
  const input = () => document.body.querySelector<HTMLInputElement>("input[placeholder='Enter Username']")!;
  const button = (text: string) => [...document.body.querySelectorAll("button")].find((b) => b.textContent?.includes(text))!;
  return {
    dialog,
    button,
    errorText: () => [...document.body.querySelectorAll(".status-red")].map((el) => el.textContent),
    type: (text: string) => act(() => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input(), text);
      input().dispatchEvent(new Event("input", { bubbles: true }));
    }),
    enter: () => act(() => input().dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }))),
    settle: () => act(async () => { await new Promise((r) => setTimeout(r, 0)); }),
    update: (change: Partial<LauncherValue>) => {
      launcher = { ...launcher, ...change };
      draw();
    },
  };
}

describe("FirstRunSetup's account step", () => {
  it.each([
    ["while starting up", { booting: true }],
    ["before the accounts are read", { accountsReady: false }],
  ])("shows nothing %s", (_, values) => {
    const { dialog } = render(values);
    expect(dialog()).toBeNull();
  });

  it("asks for an account without a way to close it", () => {
    const { dialog } = render({});
    expect(dialog()?.querySelector(".modal-header h2")?.textContent).toBe("Add Account");
    expect(dialog()?.classList.contains("fast-account-modal")).toBe(true);
    expect(dialog()?.textContent).toContain("Sign in with Microsoft or enter an offline username.");
    expect(dialog()?.querySelector(".modal-close")).toBeNull();
    act(() => {
      document.body.querySelector(".modal-backdrop")!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
      document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    });
    expect(dialog()).not.toBeNull();
  });

  it.each(["ab", "Steve-01", "Steve 01", "   "])("refuses %j before asking the provider", (name) => {
    const view = render({});
    view.type(name);
    expect(view.errorText()).toEqual([NAME_MESSAGE]);
    expect(view.button("Add offline account").disabled).toBe(true);
    view.enter();
    expect(launcher.addOfflineAccount).not.toHaveBeenCalled();
  });

  it("adds the trimmed name once, by Enter, and not again while that is under way", async () => {
    let finish: (a: Account) => void = () => undefined;
    const add = vi.fn(() => new Promise<Account>((ok) => { finish = ok; }));
    const view = render({ addOfflineAccount: add });
    view.type("  Steve_01 ");
    expect(view.errorText()).toEqual([]);
    expect(view.button("Add offline account").disabled).toBe(false);
    view.enter();
    view.enter();
    act(() => view.button("Add offline account").click());
    expect(add).toHaveBeenCalledTimes(1);
    expect(add).toHaveBeenCalledWith("Steve_01");
    expect(view.button("Sign in with Microsoft").disabled).toBe(true);
    finish(ALEX);
    await view.settle();
    expect(view.button("Add offline account").disabled).toBe(false);
  });

  it.each([
    ["a failed offline add", "offline", "Could not save accounts: disk full"],
    ["a failed sign-in", "microsoft", "Xbox authentication did not return a user identity."],
    ["a cancelled sign-in", "microsoft", "Sign-in was cancelled by the user"],
    ["a closed sign-in window", "microsoft", "The sign-in window was closed"],
  ])("shows %s as its error in the dialog, with no toast", async (_, method, message) => {
    const fail = vi.fn(async () => { throw message; });
    const view = render(method === "offline" ? { addOfflineAccount: fail } : { addMicrosoftAccount: fail });
    if (method === "offline") {
      view.type("Steve_01");
      act(() => view.button("Add offline account").click());
    } else {
      act(() => view.button("Sign in with Microsoft").click());
    }
    await view.settle();
    expect(fail).toHaveBeenCalledOnce();
    expect(view.errorText()).toEqual([message]);
    expect(document.body.querySelector(".toast")).toBeNull();
    expect(view.dialog()?.querySelector(".modal-header h2")?.textContent).toBe("Add Account");
  });

  it("a sign-in that produced no account leaves no error", async () => {
    const view = render({});
    act(() => view.button("Sign in with Microsoft").click());
    await view.settle();
    expect(launcher.addMicrosoftAccount).toHaveBeenCalledOnce();
    expect(view.errorText()).toEqual([]);
    expect(view.button("Sign in with Microsoft").disabled).toBe(false);
  });

  it("moves on to the first profile once an account exists, and starts afresh if the last account goes", async () => {
    const view = render({});
    view.type("bad-name");
    view.update({ accounts: [ALEX] });
    expect(view.dialog()?.querySelector(".modal-header h2")?.textContent).toBe("New Profile");
    expect(view.dialog()?.classList.contains("profile-chooser-modal")).toBe(true);
    expect(view.dialog()?.querySelector(".modal-close")).toBeNull();
    view.update({ profiles: [{ id: "p1", name: "World" }] as LauncherValue["profiles"] });
    expect(view.dialog()).toBeNull();
    view.update({ accounts: [] });
    expect(view.dialog()?.querySelector(".modal-header h2")?.textContent).toBe("Add Account");
    expect(document.body.querySelector<HTMLInputElement>("input[placeholder='Enter Username']")?.value).toBe("");
    expect(view.errorText()).toEqual([]);
  });
});

describe("FirstRunSetup's profile step", () => {
  const BOOST = { id: "q1", name: "Boost", minecraftVersion: "1.21.4", loader: "fabric", skerryClientHud: true };

  it("offers the profile icon and stores the chosen one with the new profile", async () => {
    // The icon catalogue's service is out of reach: the built-in icons remain.
    vi.stubGlobal("fetch", vi.fn(async () => { throw new TypeError("offline"); }));
    const createProfile = vi.fn(async () => ({ id: "p-first" }));
    const view = render({ accounts: [ALEX], quickStarts: [BOOST] as LauncherValue["quickStarts"], createProfile, clearProgress: vi.fn() });
    act(() => document.body.querySelector<HTMLElement>(".quick-start-card")!.click());
    const trigger = () => document.body.querySelector<HTMLElement>(".profile-summary .profile-icon-trigger");
    expect(trigger()).not.toBeNull();
    act(() => trigger()!.click());
    await view.settle();
    act(() => document.body.querySelector<HTMLElement>(".profile-icon-select-grid button[title='Diamond']")!.click());
    expect(trigger()!.querySelector(".profile-custom-icon")?.classList.contains("has-symbol")).toBe(true);
    act(() => view.button("Create Profile").click());
    await view.settle();
    expect(createProfile).toHaveBeenCalledOnce();
    expect(loadProfileIcon("p-first").symbol).toContain("/render/item/diamond.png");
    vi.unstubAllGlobals();
  });
});
