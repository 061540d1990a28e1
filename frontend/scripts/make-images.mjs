// Draws the launcher's own artwork on a canvas in the machine's Chromium and writes it into public/.
// Run after changing the drawings: `npm run images`. Output is deterministic (seeded).
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium } from "playwright-core";

const publicDir = resolve(import.meta.dirname, "../public");

// Everything below runs inside the page; it returns data URLs keyed by file name.
function drawAll() {
  const rng = (seed) => () => {
    seed = (seed * 1664525 + 1013904223) >>> 0;
    return seed / 4294967296;
  };
  const canvas = (w, h) => {
    const c = document.createElement("canvas");
    c.width = w;
    c.height = h;
    return [c, c.getContext("2d")];
  };
  const vertical = (g, h, stops) => {
    const grad = g.createLinearGradient(0, 0, 0, h);
    for (const [at, colour] of stops) grad.addColorStop(at, colour);
    return grad;
  };
  const glow = (g, x, y, r, colour) => {
    const grad = g.createRadialGradient(x, y, 0, x, y, r);
    grad.addColorStop(0, colour);
    grad.addColorStop(1, "rgba(0,0,0,0)");
    g.fillStyle = grad;
    g.fillRect(x - r, y - r, r * 2, r * 2);
  };
  const stars = (g, w, h, count, random) => {
    for (let i = 0; i < count; i += 1) {
      const x = random() * w;
      const y = Math.pow(random(), 1.6) * h;
      const size = random() < 0.08 ? 2 : 1;
      g.fillStyle = `rgba(214,228,248,${0.18 + random() * 0.5})`;
      g.fillRect(Math.round(x), Math.round(y), size, size);
    }
  };
  // A blocky ridge: the height walks in steps of `block` pixels, so hills read as built from cubes.
  const ridge = (g, w, h, { base, amplitude, block, colour, random, roughness = 0.6 }) => {
    g.fillStyle = colour;
    let height = base;
    let drift = 0;
    for (let x = 0; x < w; x += block) {
      drift += (random() - 0.5) * roughness;
      drift *= 0.92;
      height += drift * block;
      height = Math.max(base - amplitude, Math.min(base + amplitude * 0.4, height));
      const top = Math.round(height / block) * block;
      g.fillRect(x, top, block, h - top);
    }
  };
  const mist = (g, w, y, band, colour) => {
    const grad = g.createLinearGradient(0, y - band, 0, y + band);
    grad.addColorStop(0, "rgba(0,0,0,0)");
    grad.addColorStop(0.5, colour);
    grad.addColorStop(1, "rgba(0,0,0,0)");
    g.fillStyle = grad;
    g.fillRect(0, y - band, w, band * 2);
  };

  function moonDisc(g, x, y, r) {
    glow(g, x, y, r * 9, "rgba(97,153,216,0.2)");
    glow(g, x, y, r * 3, "rgba(198,218,242,0.3)");
    g.fillStyle = "#e4ecf7";
    g.beginPath();
    g.arc(x, y, r, 0, Math.PI * 2);
    g.fill();
    g.fillStyle = "rgba(150,170,200,0.35)";
    for (const [dx, dy, cr] of [[-0.35, -0.2, 0.22], [0.3, 0.25, 0.16], [0.1, -0.45, 0.1]]) {
      g.beginPath();
      g.arc(x + dx * r, y + dy * r, cr * r, 0, Math.PI * 2);
      g.fill();
    }
  }

  function landscape(w, h, seed) {
    const [c, g] = canvas(w, h);
    const random = rng(seed);
    g.fillStyle = vertical(g, h, [[0, "#070a11"], [0.35, "#0e1828"], [0.58, "#1e3450"], [0.7, "#2a4666"], [1, "#0b1019"]]);
    g.fillRect(0, 0, w, h);
    stars(g, w, h * 0.5, Math.round((w * h) / 4200), random);
    moonDisc(g, w * 0.74, h * 0.2, h * 0.04);
    // Far ridges are lighter and bluer, near ones darker: the air between reads as depth.
    const layers = [
      { base: h * 0.5, amplitude: h * 0.14, block: 16, colour: "#2b415d" },
      { base: h * 0.58, amplitude: h * 0.12, block: 16, colour: "#213349" },
      { base: h * 0.67, amplitude: h * 0.1, block: 24, colour: "#172436" },
      { base: h * 0.78, amplitude: h * 0.08, block: 32, colour: "#0f1824" },
      { base: h * 0.9, amplitude: h * 0.05, block: 32, colour: "#0a1019" },
    ];
    layers.forEach((layer, index) => {
      ridge(g, w, h, { ...layer, random });
      if (index < 3) mist(g, w, layer.base + h * 0.05, h * 0.05, "rgba(140,183,231,0.08)");
    });
    return c;
  }

  function islands(w, h, seed) {
    const [c, g] = canvas(w, h);
    const random = rng(seed);
    const horizon = Math.round(h * 0.62);
    g.fillStyle = vertical(g, horizon, [[0, "#06080d"], [0.6, "#111a2a"], [1, "#22354f"]]);
    g.fillRect(0, 0, w, horizon);
    stars(g, w, horizon * 0.8, Math.round((w * horizon) / 4200), random);
    glow(g, w * 0.5, horizon, w * 0.42, "rgba(97,153,216,0.18)");
    g.fillStyle = vertical(g, h - horizon, [[0, "#17263a"], [1, "#070a10"]]);
    g.save();
    g.translate(0, horizon);
    g.fillRect(0, 0, w, h - horizon);
    g.restore();
    // Light on the water, in short blocky strokes.
    for (let i = 0; i < 220; i += 1) {
      const y = horizon + Math.pow(random(), 1.4) * (h - horizon);
      const spread = (y - horizon) / (h - horizon);
      const x = w * 0.5 + (random() - 0.5) * w * (0.12 + spread * 0.5);
      const len = 8 + Math.round(random() * 40 * (0.3 + spread));
      g.fillStyle = `rgba(150,190,235,${0.05 + random() * 0.12 * (1 - spread)})`;
      g.fillRect(Math.round(x / 4) * 4, Math.round(y / 4) * 4, len, 4);
    }
    // Rocky islets sitting on the horizon, stepped like stacked blocks.
    const islet = (cx, width, height, colour) => {
      g.fillStyle = colour;
      const block = 12;
      for (let x = -width / 2; x < width / 2; x += block) {
        const t = 1 - Math.pow(Math.abs(x) / (width / 2), 1.7);
        const top = horizon - Math.round((height * t * (0.8 + random() * 0.3)) / block) * block;
        g.fillRect(Math.round(cx + x), top, block, horizon - top + 6);
      }
    };
    islet(w * 0.18, w * 0.22, h * 0.12, "#0d141f");
    islet(w * 0.36, w * 0.1, h * 0.05, "#101927");
    islet(w * 0.78, w * 0.3, h * 0.17, "#0a1019");
    // A small lighthouse on the big islet, its lamp the only warm light.
    const lx = Math.round(w * 0.8);
    const ly = horizon - Math.round(h * 0.15);
    g.fillStyle = "#1d2837";
    g.fillRect(lx - 10, ly - 84, 20, 84);
    g.fillStyle = "#2a3a50";
    g.fillRect(lx - 14, ly - 96, 28, 12);
    glow(g, lx, ly - 104, 90, "rgba(233,184,93,0.28)");
    g.fillStyle = "#f2d08f";
    g.fillRect(lx - 6, ly - 110, 12, 12);
    mist(g, w, horizon - 6, h * 0.04, "rgba(120,160,210,0.08)");
    return c;
  }

  // The community card's backdrop: an indigo night with an aurora over blocky hills, dark on the
  // left where the card's text sits.
  function community(w, h, seed) {
    const [c, g] = canvas(w, h);
    const random = rng(seed);
    g.fillStyle = vertical(g, h, [[0, "#0b0c1d"], [0.55, "#1a1c3d"], [1, "#101122"]]);
    g.fillRect(0, 0, w, h);
    stars(g, w, h * 0.7, Math.round((w * h) / 2600), random);
    // Aurora ribbons: stacked translucent bands that sway along the width.
    for (let band = 0; band < 3; band += 1) {
      const hue = ["rgba(114,137,255,", "rgba(147,112,255,", "rgba(96,186,255,"][band];
      for (let x = 0; x < w; x += 4) {
        const y = h * (0.2 + band * 0.08) + Math.sin(x / (140 + band * 40) + band) * h * 0.07;
        const tall = h * (0.18 + 0.08 * Math.sin(x / 90 + band * 2));
        const grad = g.createLinearGradient(0, y, 0, y + tall);
        grad.addColorStop(0, hue + "0)");
        grad.addColorStop(0.5, hue + (0.1 + 0.06 * Math.sin(x / 60)).toFixed(3) + ")");
        grad.addColorStop(1, hue + "0)");
        g.fillStyle = grad;
        g.fillRect(x, y, 4, tall);
      }
    }
    glow(g, w * 0.78, h * 0.45, h * 0.9, "rgba(114,137,255,0.16)");
    ridge(g, w, h, { base: h * 0.72, amplitude: h * 0.16, block: 20, colour: "#191a36", random });
    ridge(g, w, h, { base: h * 0.84, amplitude: h * 0.1, block: 20, colour: "#111227", random });
    // Darker towards the left, so the copy over it stays legible.
    const shade = g.createLinearGradient(0, 0, w, 0);
    shade.addColorStop(0, "rgba(8,9,20,0.7)");
    shade.addColorStop(0.5, "rgba(8,9,20,0.25)");
    shade.addColorStop(1, "rgba(8,9,20,0)");
    g.fillStyle = shade;
    g.fillRect(0, 0, w, h);
    return c;
  }

  // The standard 64x64 skin layout: each box unfolds into top, bottom, right, front, left and back faces.
  function faces(u, v, w, h, d) {
    return {
      top: [u + d, v, w, d],
      bottom: [u + d + w, v, w, d],
      right: [u, v + d, d, h],
      front: [u + d, v + d, w, h],
      left: [u + d + w, v + d, d, h],
      back: [u + d + w + d, v + d, w, h],
    };
  }

  function skin(look, slim) {
    const [c, g] = canvas(64, 64);
    const px = (x, y, colour) => {
      g.fillStyle = colour;
      g.fillRect(x, y, 1, 1);
    };
    const rect = ([x, y, w, h], colour) => {
      g.fillStyle = colour;
      g.fillRect(x, y, w, h);
    };
    const shade = (box, colours) => {
      for (const [name, colour] of Object.entries(colours)) rect(box[name], colour);
    };

    const head = faces(0, 0, 8, 8, 8);
    shade(head, { top: look.hair, bottom: look.skinDark, right: look.skin, front: look.skin, left: look.skin, back: look.hair });
    // Hair: a full back, a fringe on the front and side locks that go down as far as the look asks.
    for (const side of ["right", "left"]) {
      const [x, y, w] = head[side];
      rect([x, y, w, 2], look.hair);
      rect([side === "right" ? x : x + 4, y + 2, 4, look.sideHair], look.hair);
    }
    const [fx, fy] = head.front;
    rect([fx, fy, 8, 2], look.hair);
    px(fx, fy + 2, look.hair);
    px(fx + 7, fy + 2, look.hair);
    for (let i = 0; i < look.fringe.length; i += 1) if (look.fringe[i] === "#") px(fx + i, fy + 2, look.hair);
    rect([fx, fy + 3, 1, look.sideHair - 1], look.hair);
    rect([fx + 7, fy + 3, 1, look.sideHair - 1], look.hair);
    // Face: eyes looking ahead, rosy cheeks and an upturned smile.
    px(fx + 1, fy + 4, "#f4f6fa");
    px(fx + 2, fy + 4, look.eyes);
    px(fx + 5, fy + 4, look.eyes);
    px(fx + 6, fy + 4, "#f4f6fa");
    px(fx + 1, fy + 5, look.cheek);
    px(fx + 6, fy + 5, look.cheek);
    px(fx + 2, fy + 5, look.mouth);
    px(fx + 5, fy + 5, look.mouth);
    rect([fx + 3, fy + 6, 2, 1], look.mouth);

    const body = faces(16, 16, 8, 12, 4);
    shade(body, { top: look.shirt, bottom: look.trousers, right: look.shirtDark, front: look.shirt, left: look.shirtDark, back: look.shirtDark });
    const [bx, by] = body.front;
    rect([bx, by + 10, 8, 2], look.trousers);
    rect([bx + 3, by, 2, 1], look.skin);
    rect([bx + 1, by + 5, 6, 2], look.stripe);
    rect([body.back[0], body.back[1] + 10, 8, 2], look.trousers);
    for (const side of ["right", "left"]) rect([body[side][0], body[side][1] + 10, 4, 2], look.trousers);

    const arm = slim ? 3 : 4;
    for (const [u, v] of [[40, 16], [32, 48]]) {
      const box = faces(u, v, arm, 12, 4);
      shade(box, { top: look.shirt, bottom: look.skin, right: look.shirtDark, front: look.shirt, left: look.shirt, back: look.shirtDark });
      for (const name of ["right", "front", "left", "back"]) {
        const [x, y, w] = box[name];
        rect([x, y + 5, w, 1], look.stripe);
        rect([x, y + 9, w, 3], look.skin);
        rect([x, y + 8, w, 1], look.shirtDark);
      }
    }
    for (const [u, v] of [[0, 16], [16, 48]]) {
      const box = faces(u, v, 4, 12, 4);
      shade(box, { top: look.trousers, bottom: look.boots, right: look.trousersDark, front: look.trousers, left: look.trousersDark, back: look.trousersDark });
      for (const name of ["right", "front", "left", "back"]) {
        const [x, y, w] = box[name];
        rect([x, y + 9, w, 3], look.boots);
        rect([x, y + 11, w, 1], look.bootsDark);
      }
    }
    return c;
  }

  function headImage(texture, size) {
    const [c, g] = canvas(size, size);
    g.imageSmoothingEnabled = false;
    g.drawImage(texture, 8, 8, 8, 8, 0, 0, size, size);
    g.drawImage(texture, 40, 8, 8, 8, 0, 0, size, size);
    return c;
  }

  const common = { skin: "#e8b894", skinDark: "#c98f6c", cheek: "#eda08f", mouth: "#8a4b3c", boots: "#5b4032", bootsDark: "#3f2c23" };
  const explorer = skin(
    { ...common, hair: "#2c2a33", sideHair: 3, fringe: "..#..#..", eyes: "#3f78b8",
      shirt: "#2f7f86", shirtDark: "#23656b", stripe: "#e9b85d", trousers: "#3b4150", trousersDark: "#2f3440" },
    false,
  );
  const wanderer = skin(
    { ...common, skin: "#f0c9a6", skinDark: "#d6a683", hair: "#8c4a2f", sideHair: 6, fringe: ".###.##.", eyes: "#4f8a4a",
      shirt: "#7a68b8", shirtDark: "#5f5096", stripe: "#f2f2f5", trousers: "#2e3a52", trousersDark: "#242e42" },
    true,
  );

  return {
    "launcher-background.webp": landscape(1536, 801, 7).toDataURL("image/webp", 0.82),
    "partner-banner.webp": islands(1536, 1152, 11).toDataURL("image/webp", 0.8),
    "discord-banner.webp": community(1200, 400, 23).toDataURL("image/webp", 0.82),
    // A cape texture with nothing on it: every pixel fully transparent.
    "transparent-cape.png": canvas(64, 32)[0].toDataURL("image/png"),
    "steve.png": explorer.toDataURL("image/png"),
    "steve-head.png": headImage(explorer, 128).toDataURL("image/png"),
    "default-skin.png": wanderer.toDataURL("image/png"),
  };
}

const chromePath = execFileSync("sh", ["-c", "command -v chromium || command -v chromium-browser"]).toString().trim();
const userDataDir = mkdtempSync(join(tmpdir(), "skerry-images-"));
const context = await chromium.launchPersistentContext(userDataDir, {
  executablePath: chromePath,
  headless: true,
  args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});
try {
  const page = await context.newPage();
  await page.setContent("<!doctype html><title>images</title>");
  const images = await page.evaluate(drawAll);
  for (const [name, dataUrl] of Object.entries(images)) {
    const bytes = Buffer.from(dataUrl.slice(dataUrl.indexOf(",") + 1), "base64");
    writeFileSync(join(publicDir, name), bytes);
    console.log(`${name}: ${bytes.length} bytes`);
  }
} finally {
  await context.close();
  rmSync(userDataDir, { recursive: true, force: true });
}
