import { useEffect, useRef, useState } from "react";
import { invokeCommand, toErrorMessage } from "../../lib/bridge";
import { copyToClipboard } from "../../lib/format";
import { Icon } from "../../ui/Icon";
import { Modal } from "../../ui/Modal";
import { Button } from "../../ui/primitives";
import { foldLog } from "./homeModel";

/** The selected profile's game log, read piece by piece while the dialog is open. */
export function GameConsole({ open, onClose, profileId, gameRunning }: { open: boolean; onClose: () => void; profileId: string | null; gameRunning: boolean }) {
  const [lines, setLines] = useState<string[]>([]);
  const [error, setError] = useState("");
  const output = useRef<HTMLPreElement>(null);

  useEffect(() => {
    if (!open) return undefined;
    setLines([]);
    setError("");
    if (!profileId) return undefined;
    let stopped = false;
    let shown: string[] = [];
    let position = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const poll = async () => {
      try {
        const answer = await invokeCommand("get_game_log", { profileId, position });
        if (stopped) return;
        const folded = foldLog(shown, position, answer);
        if (folded) {
          shown = folded.lines;
          position = folded.position;
          setLines(shown);
          setError("");
        }
      } catch (failure) {
        if (!stopped) setError(toErrorMessage(failure));
      }
      if (!stopped) timer = setTimeout(() => void poll(), gameRunning ? 900 : 2500);
    };
    void poll();
    return () => {
      stopped = true;
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [open, profileId, gameRunning]);

  useEffect(() => {
    const el = output.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [lines, error]);

  const text = lines.join("\n");
  return (
    <Modal
      open={open}
      width="large"
      className="console-modal"
      title="Minecraft Console"
      subtitle={profileId ? "Live output for the selected profile" : "Select a profile to view its logs"}
      onClose={onClose}
    >
      <div className="console-toolbar">
        {gameRunning ? <span className="console-live">LIVE</span> : <span className="console-idle">IDLE</span>}
        <span className="console-toolbar-actions">
          <Button variant="secondary" size="sm" disabled={!text} onClick={() => void copyToClipboard(text).catch(() => undefined)}>
            <Icon name="copy" size={14} />
            Copy log
          </Button>
          <Button
            variant="secondary"
            size="sm"
            onClick={() => void invokeCommand("open_game_logs_folder", { profileId: profileId ?? null }).catch(() => undefined)}
          >
            <Icon name="folder" size={14} />
            Open logs folder
          </Button>
        </span>
      </div>
      <pre ref={output} className="console-output">
        {error || text || "No log output yet. Start Minecraft to stream the launcher log here."}
      </pre>
    </Modal>
  );
}
