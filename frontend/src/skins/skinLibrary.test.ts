import { describe, expect, it, vi } from "vitest";
import {
  DEFAULT_SKIN_ID,
  SKIN_MESSAGES,
  dedupeByContent,
  dedupeSkins,
  isWeeklyItem,
  normaliseLibrary,
  normaliseSkinEntry,
  pngSize,
  readSkinFile,
  shownLibrary,
  skinFingerprint,
  type SkinLibraryEntry,
} from "./skinLibrary";
import { thumbnailPaintTable } from "./SkinBodyThumbnail";

// A PNG header of the given size; enough for the size check, which reads only IHDR.
function pngBytes(width: number, height: number, padTo = 64): Uint8Array {
  const bytes = new Uint8Array(Math.max(padTo, 33));
  bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
  const view = new DataView(bytes.buffer);
  view.setUint32(16, width);
  view.setUint32(20, height);
  return bytes;
}
const file = (bytes: Uint8Array, name: string, type: string) => new File([bytes as BlobPart], name, { type });

const entry = (id: string, texture: string, extra: Partial<SkinLibraryEntry> = {}) => normaliseSkinEntry({ id, texture, ...extra })!;

describe("fingerprints", () => {
  it("is FNV-1a over the UTF-16 code units with the length", () => {
    // Offsets of FNV-1a 32: the empty text keeps the basis; "a" is the published test value.
    expect(skinFingerprint("")).toBe("fnv1a:811c9dc5:0");
    expect(skinFingerprint("a")).toBe("fnv1a:e40c292c:1");
    expect(skinFingerprint("foobar")).toBe("fnv1a:bf9cf968:6");
  });

  it("counts code units, not bytes, and trims", () => {
    expect(skinFingerprint("  é ")).toBe(skinFingerprint("é"));
    expect(skinFingerprint("😀").endsWith(":2")).toBe(true);
  });

  it("the same texture over http and https on the game's texture host is one skin", () => {
    const http = entry("a", "http://textures.minecraft.net/texture/abc");
    const https = entry("b", "https://textures.minecraft.net/texture/abc");
    expect(http.fingerprint).toBe(https.fingerprint);
    expect(dedupeSkins([http, https]).map((e) => e.id)).toEqual(["a"]);
  });
});

describe("library entries", () => {
  it.each([[null], [[]], ["text"], [{ id: " ", texture: "/x.png" }], [{ id: "a", texture: "" }], [{ id: 4, texture: "/x.png" }]])("refuses %j", (value) => {
    expect(normaliseSkinEntry(value)).toBeNull();
  });

  it("fills what is missing by the record rules", () => {
    const capes = [{ id: "c1", url: "https://c", state: "ACTIVE" }];
    const e = normaliseSkinEntry({ id: "a", texture: "/x.png", name: "  Mine ", variant: "SLIM", createdAt: "2026-01-01T00:00:00.000Z", favorite: "yes" }, capes)!;
    expect(e).toMatchObject({ name: "Mine", variant: "classic", capeId: "c1", lastUsedAt: "2026-01-01T00:00:00.000Z", favorite: false, builtInDefault: false });
    expect(e.fingerprint).toBe(skinFingerprint("/x.png"));
    expect(normaliseSkinEntry({ id: "a", texture: "/x.png", cape: "none" }, capes)!.capeId).toBeNull();
    expect(normaliseSkinEntry({ id: "a", texture: "/x.png", capeId: null }, capes)!.capeId).toBeNull();
    expect(normaliseSkinEntry({ id: "a", texture: "/x.png", variant: "slim", fingerprint: "keep" })).toMatchObject({ variant: "slim", fingerprint: "keep" });
  });

  it("keeps at most 8, the first of each skin", () => {
    const list = Array.from({ length: 12 }, (_, i) => ({ id: `s${i}`, texture: `/skin-${i % 10}.png` }));
    expect(normaliseLibrary(list).map((e) => e.id)).toEqual(["s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7"]);
    expect(normaliseLibrary([{ id: "a", texture: "/a.png" }, { id: "b", texture: " /a.png " }, "junk"]).map((e) => e.id)).toEqual(["a"]);
  });

  it("the same image under two addresses is kept once by content", async () => {
    const hash = vi.fn(async (texture: string) => (texture.includes("copy") || texture.includes("first") ? "sha256:same" : ""));
    const list = [entry("a", "https://x/first.png"), entry("b", "https://x/copy.png"), entry("c", "https://x/other.png")];
    expect((await dedupeByContent(list, hash)).map((e) => e.id)).toEqual(["a", "c"]);
  });

  it("an offline account shows the built-in default first and never counts it", () => {
    const saved = [entry("a", "/a.png"), entry("dup", "/default-skin.png"), entry(DEFAULT_SKIN_ID, "/b.png")];
    expect(shownLibrary(saved, true).map((e) => e.id)).toEqual([DEFAULT_SKIN_ID, "a"]);
    expect(shownLibrary(saved, true)[0].texture).toBe("/default-skin.png");
    expect(shownLibrary(saved, false)).toHaveLength(3);
  });
});

describe("skin files", () => {
  it("accepts a 64×64 PNG as a PNG data URL", async () => {
    const url = await readSkinFile(file(pngBytes(64, 64), "steve.PNG", ""));
    expect(url.startsWith("data:image/png;base64,")).toBe(true);
  });

  it.each([
    ["a JPEG", file(pngBytes(64, 64), "skin.jpg", "image/jpeg"), SKIN_MESSAGES.notPng],
    ["a 300 KB PNG", file(pngBytes(64, 64, 300 * 1024), "skin.png", "image/png"), SKIN_MESSAGES.tooLarge],
    ["a 64×32 PNG", file(pngBytes(64, 32), "skin.png", "image/png"), SKIN_MESSAGES.wrongSize],
    ["bytes that are no PNG", file(new TextEncoder().encode("not a picture at all, only words"), "skin.png", "image/png"), SKIN_MESSAGES.wrongSize],
  ])("refuses %s", async (_, blob, message) => {
    await expect(readSkinFile(blob)).rejects.toThrow(message);
  });

  it("reads the size from the header only", () => {
    expect(pngSize(pngBytes(128, 64))).toEqual({ width: 128, height: 64 });
    expect(pngSize(new Uint8Array(10))).toBeNull();
  });
});

describe("weekly items", () => {
  it.each([
    [{ id: "a", texture: "data:image/png;base64,AAAA" }, true],
    [{ id: "a", texture: "https://s.namemc.com/i/abc.png" }, true],
    [{ id: "a", texture: "http://s.namemc.com/i/abc.png" }, false],
    [{ id: "a", texture: "https://s.namemc.com/3d/abc.png" }, false],
    [{ id: "a", texture: "https://evil.example/i/abc.png" }, false],
    [{ id: 1, texture: "data:image/png;base64,AAAA" }, false],
  ])("%j valid: %s", (item, valid) => {
    expect(isWeeklyItem(item)).toBe(valid);
  });
});

describe("body thumbnail", () => {
  it("a slim skin draws 3-pixel arms widened to 12, the right one shifted by 2", () => {
    const slim = thumbnailPaintTable("slim");
    expect(slim[4]).toEqual([[44, 20, 3, 12], [2, 32, 12, 48]]);
    expect(slim[6]).toEqual([[36, 52, 3, 12], [48, 32, 12, 48]]);
    expect(thumbnailPaintTable("classic")[4]).toEqual([[44, 20, 4, 12], [0, 32, 16, 48]]);
  });
});
