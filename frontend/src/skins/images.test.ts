import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Account } from "../state/accounts";
import { accountHeadUrl, accountSkinUrl, displayableImageUrl, forgetAccountImages, setImageBackend } from "./images";

const ms = (id: string, skin?: string): Account => ({ id, type: "MICROSOFT", profile: { username: "Walker", skinUrl: skin } });

describe("player images", () => {
  let calls: string[];
  beforeEach(() => {
    calls = [];
    forgetAccountImages();
  });

  it("an offline account without skins shows the offline default skin and the default head", async () => {
    const offline: Account = { id: "offline-1", type: "OFFLINE", profile: { username: "Alex" } };
    expect(accountSkinUrl(offline)).toBe("/default-skin.png");
    expect(accountSkinUrl(null)).toBe("/steve.png");
    await expect(accountHeadUrl(offline)).resolves.toBe("/steve-head.png");
  });

  it("a skin on another host gives the default head without asking for one", async () => {
    setImageBackend(async (name) => {
      calls.push(name);
      if (name === "resolve_public_player_skin") throw new Error("offline");
      return "data:image/png;base64,HEAD";
    });
    await expect(accountHeadUrl(ms("m1", "https://elsewhere.example/skin.png"))).resolves.toBe("/steve-head.png");
    expect(calls).not.toContain("resolve_skin_head_data_url");
  });

  it("two head requests at once share one back-end call, and the head is kept", async () => {
    setImageBackend(async (name) => {
      calls.push(name);
      if (name === "resolve_public_player_skin") return { skinUrl: "http://textures.minecraft.net/texture/abc" };
      return "data:image/png;base64,HEAD";
    });
    const account = ms("m2");
    const [a, b] = await Promise.all([accountHeadUrl(account), accountHeadUrl(account)]);
    expect([a, b]).toEqual(["data:image/png;base64,HEAD", "data:image/png;base64,HEAD"]);
    await accountHeadUrl(account);
    expect(calls.filter((c) => c === "resolve_skin_head_data_url")).toHaveLength(1);
    forgetAccountImages("m2");
    await accountHeadUrl(account);
    expect(calls.filter((c) => c === "resolve_skin_head_data_url")).toHaveLength(2);
  });

  it("a remote picture of fewer than 128 bytes keeps its address; page images pass unchanged", async () => {
    const backend = vi.fn(async () => Array.from({ length: 100 }, () => 1));
    setImageBackend(backend);
    await expect(displayableImageUrl("https://textures.minecraft.net/texture/short")).resolves.toBe("https://textures.minecraft.net/texture/short");
    await expect(displayableImageUrl("/steve.png")).resolves.toBe("/steve.png");
    await expect(displayableImageUrl("")).resolves.toBe("/steve.png");
    await displayableImageUrl("https://textures.minecraft.net/texture/short");
    expect(backend).toHaveBeenCalledTimes(1);
  });
});
