import { useEffect, useState } from "react";
import { callAndroidBridge, isAndroidRuntime } from "../lib/android";

/**
 * On Android, the game versions the host's in-game companion supports (undefined while asking, empty when the
 * host cannot say); elsewhere null, and nothing is asked.
 */
export function useAndroidCompanionTargets(): readonly string[] | null | undefined {
  const android = isAndroidRuntime();
  const [targets, setTargets] = useState<readonly string[] | null | undefined>(android ? undefined : null);
  useEffect(() => {
    if (!android) return undefined;
    let live = true;
    callAndroidBridge("get_android_skerryui_targets").then(
      (answer) => live && setTargets(Array.isArray(answer) ? answer.filter((v): v is string => typeof v === "string") : []),
      () => live && setTargets([]),
    );
    return () => {
      live = false;
    };
  }, [android]);
  return targets;
}
