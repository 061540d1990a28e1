import { useEffect, useRef, useState } from "react";
import { invokeCommand } from "../lib/bridge";
import { loaderDisplayName } from "../state/profileOps";
import { Field } from "../ui/primitives";
import { CompactSelect, type SelectionOption } from "../ui/selection";
import { LOADER_VERSION_LIMIT } from "./profileModel";

/** The loader builds the back-end offers for a version; none for vanilla or when the lookup fails. */
export function useLoaderVersions(version: string, loader: string, enabled = true): string[] {
  // Kept with the target it answers, so a list never outlives a change of version or loader.
  const [offered, setOffered] = useState<{ key: string; list: string[] }>(NOTHING_ASKED);
  const key = `${version}\n${loader}`;
  useEffect(() => {
    // Put aside, the list is forgotten: each opening gets one answer of its own.
    if (!enabled) setOffered(NOTHING_ASKED);
    if (!enabled || !version || !loader || loader === "vanilla") return undefined;
    let live = true;
    invokeCommand<unknown>("get_mod_loader_versions", { minecraftVersion: version, modLoader: loader }).then(
      (answer) => {
        if (live) setOffered({ key, list: Array.isArray(answer) ? answer.filter((v): v is string => typeof v === "string") : [] });
      },
      () => live && setOffered({ key, list: [] }),
    );
    return () => {
      live = false;
    };
  }, [key, version, loader, enabled]);
  return enabled && loader !== "vanilla" && offered.key === key ? offered.list : NONE;
}

const NONE: string[] = [];
const NOTHING_ASKED = { key: "", list: NONE };

/**
 * When a loader-version answer arrives, a form that `wanted` says should hold a build, and holds
 * none of those offered, takes the first. Only an answer does this, so a build or "Latest
 * compatible" that the player picks afterwards stays.
 */
export function useFirstBuildOnAnswer<F extends { loaderVersion: string }>(
  offered: readonly string[],
  setForm: (change: (form: F) => F) => void,
  wanted: (form: F) => boolean,
) {
  const wants = useRef(wanted);
  wants.current = wanted;
  useEffect(() => {
    if (offered.length === 0) return;
    setForm((f) => (wants.current(f) && !offered.includes(f.loaderVersion) ? { ...f, loaderVersion: offered[0] } : f));
  }, [offered, setForm]);
}

export function loaderVersionOptions(offered: readonly string[], loader: string): SelectionOption[] {
  return [
    { value: "", title: "Latest compatible", description: "SkerryClient chooses the newest compatible loader build", icon: "check" },
    ...offered.slice(0, LOADER_VERSION_LIMIT).map((v) => ({ value: v, title: v, description: `${loaderDisplayName(loader)} build`, icon: "layers" as const })),
  ];
}

export function LoaderVersionField({ offered, loader, value, onChange, disabled }: {
  offered: readonly string[];
  loader: string;
  value: string;
  onChange: (value: string) => void;
  disabled?: boolean;
}) {
  return (
    <Field label="Loader version" hint={offered.length === 0 ? "Latest compatible version will be used." : undefined}>
      <CompactSelect
        className="loader-version-select"
        options={loaderVersionOptions(offered, loader)}
        value={value}
        onChange={onChange}
        searchable
        searchPlaceholder="Search loader builds…"
        disabled={disabled}
      />
    </Field>
  );
}
