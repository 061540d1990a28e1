import { useEffect, useState } from "react";
import type { Account } from "../state/accounts";
import { accountHeadUrl, accountSkinUrl, STEVE_HEAD, STEVE_SKIN } from "./images";

/** The face and hat layer of a skin, cut in the page from the skin picture itself. */
export function MinecraftHead({ skinUrl, size = 42, className }: { skinUrl?: string; size?: number; className?: string }) {
  const skin = skinUrl?.trim() || STEVE_SKIN;
  const [failedFor, setFailedFor] = useState("");

  // The layers are backgrounds (no oversized boxes in the layout); a probe notices a picture that fails.
  useEffect(() => {
    if (skin === STEVE_SKIN) return undefined;
    let current = true;
    const probe = new Image();
    probe.onerror = () => current && setFailedFor(skin);
    probe.src = skin;
    return () => {
      current = false;
    };
  }, [skin]);

  if (skin === STEVE_SKIN || failedFor === skin) {
    return <img className={["account-head-fallback", className].filter(Boolean).join(" ")} src={STEVE_HEAD} width={size} height={size} alt="" style={{ imageRendering: "pixelated" }} />;
  }
  const layer = (left: number) => (
    <span
      aria-hidden="true"
      style={{
        position: "absolute",
        inset: 0,
        backgroundImage: `url(${JSON.stringify(skin)})`,
        backgroundSize: `${size * 8}px ${size * 8}px`,
        backgroundPosition: `${-left * size}px ${-size}px`,
        backgroundRepeat: "no-repeat",
        imageRendering: "pixelated",
      }}
    />
  );
  return (
    <span className={["minecraft-head", className].filter(Boolean).join(" ")} style={{ position: "relative", display: "inline-block", overflow: "hidden", width: size, height: size }}>
      {layer(1)}
      {layer(5)}
    </span>
  );
}

export function AccountAvatar({ account, size = 32 }: { account: Account | null; size?: number }) {
  const skin = accountSkinUrl(account);
  const offline = account?.type === "OFFLINE";
  const [head, setHead] = useState<{ key: string; url: string } | null>(null);
  const key = [account?.id, account?.type, account?.profile?.username, account?.profile?.activeSkinUrl, account?.profile?.skinUrl].map(String).join("|");

  useEffect(() => {
    if (offline) return undefined;
    let current = true;
    accountHeadUrl(account).then((url) => current && setHead({ key, url }));
    return () => {
      current = false;
    };
    // The key holds every field the head depends on.
  }, [key, offline]);

  if (offline || !head || head.key !== key) return <MinecraftHead skinUrl={skin} size={size} />;
  return <img className="account-head-fallback" src={head.url || STEVE_HEAD} width={size} height={size} alt="" style={{ imageRendering: "pixelated" }} />;
}
