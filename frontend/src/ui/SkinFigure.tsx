import { useEffect, useRef } from "react";

// Front faces of a 64×64 skin: [source x, y, width, height, target x, y]; the second layer follows its base.
const FRONT: ReadonlyArray<readonly [number, number, number, number, number, number]> = [
  [8, 8, 8, 8, 4, 0], [40, 8, 8, 8, 4, 0],
  [20, 20, 8, 12, 4, 8], [20, 36, 8, 12, 4, 8],
  [44, 20, 4, 12, 0, 8], [44, 36, 4, 12, 0, 8],
  [36, 52, 4, 12, 12, 8], [52, 52, 4, 12, 12, 8],
  [4, 20, 4, 12, 4, 20], [4, 36, 4, 12, 4, 20],
  [20, 52, 4, 12, 8, 20], [4, 52, 4, 12, 8, 20],
];
// A 64×32 skin of the old layout mirrors the right limbs for the left ones and has no second layer.
const LEGACY: ReadonlyArray<readonly [number, number, number, number, number, number]> = [
  [8, 8, 8, 8, 4, 0], [40, 8, 8, 8, 4, 0], [20, 20, 8, 12, 4, 8], [44, 20, 4, 12, 0, 8], [44, 20, 4, 12, 12, 8],
  [4, 20, 4, 12, 4, 20], [4, 20, 4, 12, 8, 20],
];

/** Paints the front view of a skin texture, 16 × 32 pixels, onto the canvas. */
export function paintSkinFront(canvas: HTMLCanvasElement, image: HTMLImageElement) {
  const context = canvas.getContext("2d");
  if (!context) return;
  canvas.width = 16;
  canvas.height = 32;
  context.imageSmoothingEnabled = false;
  context.clearRect(0, 0, 16, 32);
  const faces = image.naturalHeight === 32 ? LEGACY : FRONT;
  for (const [sx, sy, w, h, tx, ty] of faces) context.drawImage(image, sx, sy, w, h, tx, ty, w, h);
}

/** A flat, pixel-sharp front view of the player's skin. */
export function SkinFigure({ src, className, onReady }: { src: string; className?: string; onReady?: () => void }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const ready = useRef(onReady);
  ready.current = onReady;
  useEffect(() => {
    const image = new Image();
    let live = true;
    image.onload = () => {
      if (live && canvas.current) paintSkinFront(canvas.current, image);
      if (live) ready.current?.();
    };
    image.onerror = () => {
      if (live) ready.current?.();
    };
    image.src = src;
    return () => {
      live = false;
    };
  }, [src]);
  return <canvas ref={canvas} className={className} width={16} height={32} aria-hidden="true" />;
}
