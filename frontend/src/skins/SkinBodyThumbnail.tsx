import { useEffect, useRef } from "react";
import { STEVE_SKIN } from "./images";

type Rect = [number, number, number, number];

/** Source rectangles of a 64×64 skin and where each lands on the 64×112 canvas (front view). */
export function thumbnailPaintTable(variant: string): Array<[Rect, Rect]> {
  const slim = variant === "slim";
  const w = slim ? 3 : 4;
  const W = slim ? 12 : 16;
  const o = slim ? 2 : 0;
  return [
    [[8, 8, 8, 8], [16, 0, 32, 32]],
    [[40, 8, 8, 8], [16, 0, 32, 32]],
    [[20, 20, 8, 12], [16, 32, 32, 48]],
    [[20, 36, 8, 12], [16, 32, 32, 48]],
    [[44, 20, w, 12], [o, 32, W, 48]],
    [[44, 36, w, 12], [o, 32, W, 48]],
    [[36, 52, w, 12], [48, 32, W, 48]],
    [[52, 52, w, 12], [48, 32, W, 48]],
    [[4, 20, 4, 12], [16, 80, 16, 32]],
    [[4, 36, 4, 12], [16, 80, 16, 32]],
    [[20, 52, 4, 12], [32, 80, 16, 32]],
    [[4, 52, 4, 12], [32, 80, 16, 32]],
  ];
}

/** A flat front view of a skin on a small canvas: no 3-D context needed. */
export function SkinBodyThumbnail({ skinUrl, variant = "slim", className = "" }: { skinUrl?: string; variant?: string; className?: string }) {
  const canvas = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    let current = true;
    const paint = (source: string) => {
      const image = new Image();
      image.crossOrigin = "anonymous";
      image.onload = () => {
        const target = canvas.current;
        if (!current || !target) return;
        try {
          const g = target.getContext("2d");
          if (!g) throw new Error("no 2-D context");
          g.imageSmoothingEnabled = false;
          g.clearRect(0, 0, target.width, target.height);
          for (const [[sx, sy, sw, sh], [dx, dy, dw, dh]] of thumbnailPaintTable(variant)) g.drawImage(image, sx, sy, sw, sh, dx, dy, dw, dh);
        } catch (error) {
          console.warn("SkerryClient skin thumbnail could not render", error);
        }
      };
      image.onerror = () => {
        if (current && source !== STEVE_SKIN) paint(STEVE_SKIN);
      };
      image.src = source;
    };
    paint(skinUrl || STEVE_SKIN);
    return () => {
      current = false;
    };
  }, [skinUrl, variant]);

  return <canvas ref={canvas} width={64} height={112} className={`skin-body-thumbnail ${className}`.trim()} aria-hidden="true" style={{ imageRendering: "pixelated" }} />;
}

export default SkinBodyThumbnail;
