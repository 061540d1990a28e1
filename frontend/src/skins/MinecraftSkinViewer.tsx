import { useEffect, useRef, useState } from "react";
import { SkinViewer } from "skinview3d";
import type { Account } from "../state/accounts";
import { accountName } from "../state/accounts";
import { AccountAvatar } from "./AccountAvatar";
import { accountCapeUrl, accountSkinUrl, displayableImageUrl, STEVE_SKIN } from "./images";
import { SkinBodyThumbnail } from "./SkinBodyThumbnail";

export interface MinecraftSkinViewerProps {
  account?: Account | null;
  enabled?: boolean;
  skinUrl?: string;
  /** An explicit empty text means no cape; absent falls back to the account's cape. */
  capeUrl?: string;
  variant?: string;
  interactive?: boolean;
  className?: string;
  idleMotion?: string;
  zoom?: number;
  verticalOffset?: number;
  initialRotationY?: number;
  onReady?: () => void;
}

const lerp = (x: number, y: number, k: number) => x + (y - x) * k;
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const GESTURES = ["inspect-left", "inspect-right", "look-left", "look-right"] as const;
type Gesture = (typeof GESTURES)[number];

function modelFor(variant: string | undefined): "slim" | "default" | "auto-detect" {
  if (variant === "slim") return "slim";
  if (variant === "classic") return "default";
  return "auto-detect";
}

/** The skin as a 3-D figure with drag to rotate; the flat picture where 3-D is off or fails. */
export function MinecraftSkinViewer({
  account = null,
  enabled = true,
  skinUrl,
  capeUrl,
  variant = "auto",
  interactive = true,
  className = "",
  idleMotion = "subtle",
  zoom = 0.72,
  verticalOffset = -6,
  initialRotationY = 0,
  onReady,
}: MinecraftSkinViewerProps) {
  const container = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const viewerRef = useRef<SkinViewer | null>(null);
  const [viewer, setViewer] = useState<SkinViewer | null>(null);
  const [failed, setFailed] = useState(false);
  const [textures, setTextures] = useState<{ skin: string; cape?: string; load: number } | null>(null);
  const onScreen = useRef(true);
  const readyFor = useRef("");
  const readyRef = useRef(onReady);
  readyRef.current = onReady;

  const skinSource = skinUrl || accountSkinUrl(account);
  const capeSource = capeUrl === "" ? undefined : capeUrl || accountCapeUrl(account);
  const sourceKey = `${skinSource}|${capeSource ?? ""}`;
  const showStatic = !enabled || failed;

  const notifyReady = () => {
    if (readyFor.current === sourceKey) return;
    readyFor.current = sourceKey;
    readyRef.current?.();
  };

  // Remote textures reach the viewer through the back-end when the page cannot load them itself.
  useEffect(() => {
    let current = true;
    Promise.all([displayableImageUrl(skinSource), capeSource ? displayableImageUrl(capeSource) : Promise.resolve(undefined)]).then(([skin, cape]) => {
      if (current) setTextures((old) => ({ skin, cape, load: (old?.load ?? 0) + 1 }));
    });
    return () => {
      current = false;
    };
  }, [skinSource, capeSource]);

  const pauseRule = () => {
    const v = viewerRef.current;
    if (v) v.renderPaused = document.hidden || !onScreen.current;
  };

  useEffect(() => {
    if (showStatic) {
      const frame = requestAnimationFrame(notifyReady);
      return () => cancelAnimationFrame(frame);
    }
    const box = container.current;
    const target = canvas.current;
    if (!box || !target) return undefined;
    let created: SkinViewer;
    try {
      created = new SkinViewer({
        canvas: target,
        width: Math.max(1, Math.round(box.clientWidth)),
        height: Math.max(1, Math.round(box.clientHeight)),
        pixelRatio: Math.min(1.5, window.devicePixelRatio || 1),
        fov: 44,
        zoom,
        enableControls: interactive,
      });
    } catch (error) {
      console.warn("SkerryClient 3D skin viewer could not initialize", error);
      setFailed(true);
      return undefined;
    }
    created.autoRotate = false;
    created.animation = null;
    created.playerWrapper.position.y = verticalOffset;
    created.playerWrapper.rotation.y = initialRotationY;
    created.controls.target.set(0, -3, 0);
    created.controls.enablePan = false;
    created.controls.enableRotate = interactive;
    created.controls.minPolarAngle = Math.PI / 2 - 0.55;
    created.controls.maxPolarAngle = Math.PI / 2 + 0.55;
    created.controls.rotateSpeed = 0.72;
    created.controls.enableZoom = false;
    created.controls.enableDamping = true;
    created.controls.dampingFactor = 0.08;
    created.controls.update();
    viewerRef.current = created;
    setViewer(created);

    const resize = new ResizeObserver(() => created.setSize(Math.max(1, Math.round(box.clientWidth)), Math.max(1, Math.round(box.clientHeight))));
    resize.observe(box);
    let visibility: IntersectionObserver | null = null;
    onScreen.current = true;
    if (!interactive && typeof IntersectionObserver !== "undefined") {
      visibility = new IntersectionObserver(
        (entries) => {
          onScreen.current = entries.some((entry) => entry.isIntersecting);
          pauseRule();
        },
        { threshold: 0.05 },
      );
      visibility.observe(box);
    }
    document.addEventListener("visibilitychange", pauseRule);
    return () => {
      resize.disconnect();
      visibility?.disconnect();
      document.removeEventListener("visibilitychange", pauseRule);
      viewerRef.current = null;
      setViewer(null);
      created.dispose();
    };
    // The viewer is made again only for the inputs its creation reads.
  }, [showStatic, interactive, idleMotion, zoom, verticalOffset, initialRotationY]);

  useEffect(() => {
    if (!viewer || !textures) return undefined;
    let current = true;
    const frames: number[] = [];
    (async () => {
      try {
        await viewer.loadSkin(textures.skin, { model: modelFor(variant) });
      } catch {
        try {
          await viewer.loadSkin(STEVE_SKIN, { model: "default" });
        } catch {
          if (current) {
            setFailed(true);
            notifyReady();
          }
          return;
        }
      }
      if (!current) return;
      if (textures.cape) await viewer.loadCape(textures.cape).catch(() => viewer.resetCape());
      else viewer.resetCape();
      if (!current) return;
      viewer.renderPaused = false;
      frames.push(
        requestAnimationFrame(() =>
          frames.push(
            requestAnimationFrame(() => {
              pauseRule();
              notifyReady();
            }),
          ),
        ),
      );
    })();
    return () => {
      current = false;
      frames.forEach(cancelAnimationFrame);
    };
  }, [viewer, textures, variant]);

  useEffect(() => {
    if (!viewer || idleMotion !== "home") return undefined;
    return runHomeMotion(viewer, container.current, () => onScreen.current, verticalOffset, initialRotationY);
  }, [viewer, idleMotion, verticalOffset, initialRotationY]);

  const username = accountName(account);
  if (showStatic) {
    return (
      <div className={`skin-viewer-static ${className}`.trim()} role="img" aria-label={`${username || "Minecraft"} skin preview`}>
        {skinUrl ? <SkinBodyThumbnail skinUrl={skinUrl} variant={variant === "slim" ? "slim" : "classic"} /> : <AccountAvatar account={account} size={112} />}
      </div>
    );
  }
  return (
    <div ref={container} className={`skin-viewer ${className}`.trim()} role="img" aria-label={`${username || "Minecraft"} 3D skin preview`}>
      <canvas ref={canvas} />
      {textures ? null : <span className="skin-viewer-loading" />}
    </div>
  );
}

/** The Home figure's life: breathing, glances after the pointer, and now and then a look or an inspected arm. */
function runHomeMotion(viewer: SkinViewer, box: HTMLElement | null, visible: () => boolean, restY: number, restYaw: number): () => void {
  const skin = viewer.playerObject.skin;
  const joints = [skin.head, skin.body, skin.leftArm, skin.rightArm, skin.leftLeg, skin.rightLeg];
  let a = 0;
  let o = 0;
  let gesture: Gesture | null = null;
  let dragging = false;
  let gestureStart = 0;
  let gestureLength = 0;
  let nextGesture = performance.now() + 2200 + Math.random() * 1800;
  const reduced = typeof matchMedia === "function" ? matchMedia("(prefers-reduced-motion: reduce)") : null;
  const schedule = (t: number) => {
    nextGesture = t + 4200 + Math.random() * 4200;
  };

  const onMove = (event: PointerEvent) => {
    if (dragging || !box) {
      a = 0;
      return;
    }
    const rect = box.getBoundingClientRect();
    const u = ((event.clientX - rect.left) / Math.max(1, rect.width) - 0.5) * 2;
    a = clamp(u, -1, 1) * 0.07;
  };
  const onBlur = () => {
    a = 0;
  };
  const onDown = (event: PointerEvent) => {
    if (event.button !== 0) return;
    dragging = true;
    gesture = null;
    a = 0;
    schedule(performance.now());
  };
  const onUp = () => {
    dragging = false;
  };
  window.addEventListener("pointermove", onMove);
  window.addEventListener("blur", onBlur);
  window.addEventListener("pointerup", onUp);
  window.addEventListener("pointercancel", onUp);
  box?.addEventListener("pointerdown", onDown);

  let frame = 0;
  const tick = (t: number) => {
    o += (a - o) * 0.05;
    const lively = !dragging && !reduced?.matches && !document.hidden && visible();
    if (lively) {
      const s = t / 1000;
      const i = Math.sin(1.35 * s);
      if (!gesture && t > nextGesture) {
        gesture = GESTURES[Math.floor(Math.random() * GESTURES.length)];
        gestureStart = t;
        gestureLength = 2400 + Math.random() * 1500;
      }
      let c = 0;
      if (gesture) {
        const progress = clamp((t - gestureStart) / gestureLength, 0, 1);
        c = Math.sin(Math.PI * progress);
        if (progress >= 1) {
          gesture = null;
          c = 0;
          schedule(t);
        }
      }
      let p = 0.012 * Math.sin(0.78 * s);
      let m = 1.45 * o + 0.018 * Math.sin(0.35 * s);
      let y = 0;
      let b = 0;
      let x = 0.012 * i;
      let S = 0;
      let C = -0.012 * i;
      if (gesture === "inspect-left") {
        b += -1.02 * c; x += -0.13 * c; y += 0.055 * c; p += 0.17 * c; m += 0.24 * c;
      } else if (gesture === "inspect-right") {
        S += -1.02 * c; C += 0.13 * c; y += -0.055 * c; p += 0.17 * c; m += -0.24 * c;
      } else if (gesture === "look-left") {
        m += 0.4 * c; p += -0.025 * c; y += 0.055 * c;
      } else if (gesture === "look-right") {
        m += -0.4 * c; p += -0.025 * c; y += -0.055 * c;
      }
      viewer.playerWrapper.rotation.y = lerp(viewer.playerWrapper.rotation.y, restYaw + 0.024 * Math.sin(0.42 * s) + o, 0.12);
      viewer.playerWrapper.position.y = lerp(viewer.playerWrapper.position.y, restY + 0.08 * i, 0.14);
      const k = 0.16;
      skin.head.rotation.set(lerp(skin.head.rotation.x, p, k), lerp(skin.head.rotation.y, m, k), lerp(skin.head.rotation.z, 0, k));
      skin.body.rotation.set(lerp(skin.body.rotation.x, 0, k), lerp(skin.body.rotation.y, y, k), lerp(skin.body.rotation.z, 0, k));
      skin.leftArm.rotation.set(lerp(skin.leftArm.rotation.x, b, k), lerp(skin.leftArm.rotation.y, 0, k), lerp(skin.leftArm.rotation.z, x, k));
      skin.rightArm.rotation.set(lerp(skin.rightArm.rotation.x, S, k), lerp(skin.rightArm.rotation.y, 0, k), lerp(skin.rightArm.rotation.z, C, k));
      skin.leftLeg.rotation.x = lerp(skin.leftLeg.rotation.x, 0.004 * i, k);
      skin.rightLeg.rotation.x = lerp(skin.rightLeg.rotation.x, -0.004 * i, k);
    } else {
      for (const joint of joints) joint.rotation.set(lerp(joint.rotation.x, 0, 0.22), lerp(joint.rotation.y, 0, 0.22), lerp(joint.rotation.z, 0, 0.22));
      viewer.playerWrapper.rotation.y = lerp(viewer.playerWrapper.rotation.y, restYaw, 0.16);
      viewer.playerWrapper.position.y = lerp(viewer.playerWrapper.position.y, restY, 0.16);
    }
    frame = requestAnimationFrame(tick);
  };
  frame = requestAnimationFrame(tick);

  return () => {
    cancelAnimationFrame(frame);
    window.removeEventListener("pointermove", onMove);
    window.removeEventListener("blur", onBlur);
    window.removeEventListener("pointerup", onUp);
    window.removeEventListener("pointercancel", onUp);
    box?.removeEventListener("pointerdown", onDown);
    for (const joint of joints) joint.rotation.set(0, 0, 0);
    viewer.playerWrapper.rotation.y = restYaw;
    viewer.playerWrapper.position.y = restY;
  };
}

export default MinecraftSkinViewer;
