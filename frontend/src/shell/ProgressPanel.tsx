import { useEffect, useState } from "react";
import { isAndroidRuntime } from "../lib/android";
import { toErrorMessage } from "../lib/errors";
import { useLauncher } from "../state/LauncherProvider";
import { Icon } from "../ui/Icon";
import { Spinner, classNames } from "../ui/primitives";
import { useToast } from "./Toasts";
import { panelState, progressSecondLine } from "./progressPanelModel";

export function ProgressPanel() {
  const { progress, progressPaused, pauseProgress, resumeProgress, cancelProgress, clearProgress } = useLauncher();
  const { showToast } = useToast();
  const [now, setNow] = useState(() => Date.now());

  useEffect(() => {
    if (!progress) return undefined;
    setNow(Date.now());
    const tick = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(tick);
  }, [progress?.startedAt, progress?.kind, progress === null]); // eslint-disable-line react-hooks/exhaustive-deps

  if (!progress) return null;
  const { mark, actions } = panelState(progress.stage, progressPaused);
  const complete = mark === "complete";
  const percentage = Number.isFinite(progress.percentage) ? progress.percentage : 8;
  const cancelling = progress.stage === "cancelling";
  const report = (action: () => Promise<void>) => () => action().catch((error) => showToast(toErrorMessage(error), "error"));

  return (
    <section className="global-progress" aria-live="polite">
      <span className={classNames("progress-icon", complete && "is-complete", mark === "warning" && "is-terminal")}>
        {complete ? <Icon name="check" size={16} /> : mark === "warning" ? <Icon name="warning" size={16} /> : <Spinner />}
      </span>
      <div className="progress-copy">
        <strong>{progress.message}</strong>
        <span>{progressSecondLine(progress, now)}</span>
      </div>
      <div className="progress-meter">
        <div className="progress-track">
          <div className="progress-fill" style={{ width: `${Math.max(4, percentage)}%` }} />
        </div>
        <span className="progress-percentage">{Math.round(progress.percentage ?? 0)}%</span>
      </div>
      <div className="progress-actions">
        {actions === "none" ? null : actions === "dismiss" ? (
          <button type="button" className="progress-action-button is-cancel" aria-label="Dismiss failed task" title="Dismiss" onClick={clearProgress}>
            <Icon name="x" size={14} />
            <span className="progress-action-text">Dismiss</span>
          </button>
        ) : isAndroidRuntime() ? null : (
          <>
            <button
              type="button"
              className="progress-action-button"
              aria-label={progressPaused ? "Resume download" : "Pause download"}
              title={progressPaused ? "Resume" : "Pause"}
              disabled={cancelling}
              onClick={report(progressPaused ? resumeProgress : pauseProgress)}
            >
              {progressPaused ? <Icon name="play" size={14} /> : <span className="progress-pause-glyph">Ⅱ</span>}
              <span className="progress-action-text">{progressPaused ? "Resume" : "Pause"}</span>
            </button>
            <button
              type="button"
              className="progress-action-button is-cancel"
              aria-label="Cancel download"
              title="Cancel"
              disabled={cancelling}
              onClick={report(cancelProgress)}
            >
              <Icon name="x" size={14} />
              <span className="progress-action-text">Cancel</span>
            </button>
          </>
        )}
      </div>
    </section>
  );
}
