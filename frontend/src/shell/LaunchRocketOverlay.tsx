import { useEffect, useState, type CSSProperties } from "react";
import { createPortal } from "react-dom";
import type { ProgressRecord } from "../state/progressModel";
import { Icon } from "../ui/Icon";

const SHOWN_FOR_MS = 5000;

export function overlayLine(progress: ProgressRecord | null): string {
  if (!progress) return "Launching Minecraft";
  if (/skerryclient patch/i.test(progress.message)) return /check/i.test(progress.stage) ? "Checking SkerryClient patches" : "Updating SkerryClient";
  return "Downloading Minecraft";
}

const SPARKS = Array.from({ length: 16 }, (_, t) => ({
  "--x": `${((t % 8) - 3.5) * 28}px`,
  "--y": `${60 + (t % 5) * 22}px`,
  "--turn": `${t * 23}deg`,
})) as CSSProperties[];

/** The launch animation: five seconds from the run's start, continuing where it would be after a re-render. */
export function LaunchRocketOverlay({ startedAt, progress }: { startedAt: number; progress: ProgressRecord | null }) {
  const [, setTick] = useState(0);
  const elapsed = startedAt ? Date.now() - startedAt : Infinity;
  const visible = !!startedAt && elapsed < SHOWN_FOR_MS;

  useEffect(() => {
    if (!startedAt) return undefined;
    const left = SHOWN_FOR_MS - (Date.now() - startedAt);
    if (left <= 0) return undefined;
    const timer = setTimeout(() => setTick((n) => n + 1), left);
    return () => clearTimeout(timer);
  }, [startedAt]);

  if (!visible) return null;
  return createPortal(
    <div className="launch-rocket-overlay" aria-hidden="true" style={{ "--launch-offset": `${-elapsed}ms` } as CSSProperties}>
      <div className="launch-rocket-scene">
        <span className="launch-orbit launch-orbit-one" />
        <span className="launch-orbit launch-orbit-two" />
        <div className="launch-rocket-flight">
          <Icon name="rocket" size={100} />
          <span className="launch-exhaust" />
        </div>
        {SPARKS.map((style, t) => (
          <span key={t} className="launch-spark" style={style} />
        ))}
      </div>
      <p className="launch-rocket-caption">{progress ? "GETTING THINGS READY" : "READY FOR TAKEOFF"}</p>
      <p className="launch-rocket-track">{overlayLine(progress)}</p>
    </div>,
    document.body,
  );
}
