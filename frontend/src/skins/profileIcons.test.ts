import { describe, expect, it, vi } from "vitest";
import { ICON_BACKGROUND, blockRenderUrl, loadIconCatalogue, loadProfileIcon, parseRenderCatalogue, saveProfileIcon, filterCatalogue, builtinIconCatalogue } from "./profileIcons";

const BASE = "https://render.example";

describe("render addresses", () => {
  it("builds the picture address of an entry without its own, and appends to a given path", () => {
    expect(blockRenderUrl("item", "diamond", undefined, BASE)).toBe(`${BASE}/render/item/diamond.png?size=128&crop=true`);
    expect(blockRenderUrl("block", "a b", undefined, BASE)).toBe(`${BASE}/render/block/a%20b.png?size=128&crop=true`);
    expect(blockRenderUrl("item", "x", "/custom/x.png?v=2", BASE)).toBe(`${BASE}/custom/x.png?v=2&size=128&crop=true`);
    expect(blockRenderUrl("item", "x", "https://cdn.example/x.png", BASE)).toBe("https://cdn.example/x.png?size=128&crop=true");
  });

  it("reads a catalogue answer: ids without the namespace, names from ids, bad entries dropped", () => {
    const answer = { blocks: [{ identifier: "minecraft:oak_log" }, { id: "stone", name: "Smooth Stone", render: "/r/stone.png" }, { id: "" }, null, "x"] };
    expect(parseRenderCatalogue(answer, "blocks", "block", BASE)).toEqual([
      { id: "oak_log", name: "oak log", type: "block", url: `${BASE}/render/block/oak_log.png?size=128&crop=true` },
      { id: "stone", name: "Smooth Stone", type: "block", url: `${BASE}/r/stone.png?size=128&crop=true` },
    ]);
    expect(parseRenderCatalogue({ blocks: "no" }, "blocks", "block", BASE)).toEqual([]);
  });

  it("a failing service keeps the built-in list; a working one adds what is new", async () => {
    const down = vi.fn(async () => new Response("", { status: 503 }));
    await expect(loadIconCatalogue(down as unknown as typeof fetch, BASE)).rejects.toThrow("Blocks API returned 503");
    const up = vi.fn(async (url: string) =>
      Response.json(url.endsWith("/api/blocks") ? { blocks: [{ id: "tnt" }, { id: "oak_log" }] } : { items: [{ id: "minecraft:stick" }] }),
    );
    const list = await loadIconCatalogue(up as unknown as typeof fetch, BASE);
    expect(list).toHaveLength(14 + 2);
    expect(list.slice(14).map((e) => e.id)).toEqual(["oak_log", "stick"]);
    expect(filterCatalogue(builtinIconCatalogue(BASE), " DIAMOND ").map((e) => e.id)).toEqual(["diamond_block", "diamond", "diamond_sword", "diamond_pickaxe"]);
  });
});

describe("stored profile icons", () => {
  it("an unreadable or foreign record gives the default; a saved one reads back", () => {
    localStorage.setItem("skerryclient-profile-icon:p1", "{broken");
    expect(loadProfileIcon("p1")).toEqual({ background: ICON_BACKGROUND });
    localStorage.setItem("skerryclient-profile-icon:p2", JSON.stringify({ background: "red", symbol: "javascript:alert(1)" }));
    expect(loadProfileIcon("p2")).toEqual({ background: ICON_BACKGROUND });
    saveProfileIcon("p3", { background: ICON_BACKGROUND, symbol: `${BASE}/render/item/book.png?size=128&crop=true` });
    expect(loadProfileIcon("p3").symbol).toBe(`${BASE}/render/item/book.png?size=128&crop=true`);
    expect(loadProfileIcon("absent")).toEqual({ background: ICON_BACKGROUND });
  });
});
