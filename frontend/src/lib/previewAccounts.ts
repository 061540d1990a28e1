// The preview back-end's sign-in chain: a pretend Microsoft account, answered in the real commands' shapes.
type Args = Record<string, unknown>;

declare global {
  interface Window {
    /** Present only when a test wants the pretend sign-in window closed by the player. */
    __SKERRY_PREVIEW_SIGN_IN__?: "closed";
  }
}

const PREVIEW_PLAYER = { id: "5f1c0de0a11e4b0c9d6e7f8091a2b3c4", name: "PreviewWalker" };

let capeImage = "";
/** A small 64×32 cape texture drawn once, so the preview never reaches for the network. */
function previewCape(): string {
  if (capeImage) return capeImage;
  const canvas = document.createElement("canvas");
  canvas.width = 64;
  canvas.height = 32;
  const g = canvas.getContext("2d");
  if (g) {
    g.fillStyle = "#3b5f8c";
    g.fillRect(0, 0, 22, 17);
    g.fillStyle = "#d8c27a";
    g.fillRect(4, 4, 6, 6);
  }
  capeImage = canvas.toDataURL("image/png");
  return capeImage;
}

const previewProfile = () => ({
  id: PREVIEW_PLAYER.id,
  name: PREVIEW_PLAYER.name,
  skins: [{ id: "preview-skin", state: "ACTIVE", url: "/steve.png", variant: "CLASSIC" }],
  capes: [{ id: "preview-cape", state: "INACTIVE", url: previewCape(), alias: "Preview" }],
});

const tokenAnswer = () => ({ access_token: "preview-ms-access", refresh_token: "preview-ms-refresh", expires_in: 3600, token_type: "bearer" });

const ACCOUNTS_KEY = "skerryclient-preview-accounts";
type Json = Record<string, unknown>;

function changeProfile(accountId: unknown, change: (profile: Json) => void): Json | null {
  const doc = JSON.parse(localStorage.getItem(ACCOUNTS_KEY) ?? "null") as { accounts?: Json[] } | null;
  const account = doc?.accounts?.find((a) => a.id === accountId);
  if (!doc || !account) return null;
  const profile: Json = { ...((account.profile as Json) ?? {}) };
  change(profile);
  account.profile = profile;
  localStorage.setItem(ACCOUNTS_KEY, JSON.stringify(doc));
  return profile;
}

async function pageImageDataUrl(path: string): Promise<string> {
  const blob = await (await fetch(path)).blob();
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result).replace(/^data:[^;,]*/, "data:image/png"));
    reader.onerror = () => reject(new Error("Could not read skin PNG."));
    reader.readAsDataURL(blob);
  });
}

export const PREVIEW_ACCOUNT_HANDLERS: Record<string, (args: Args) => unknown> = {
  // The cape list lives in the account record's availableCapes, as the real command keeps it.
  set_account_cape: (args) => {
    const profile = changeProfile(args.accountId, (p) => {
      const capes = Array.isArray(p.availableCapes) ? (p.availableCapes as Json[]) : [];
      p.availableCapes = capes.map((cape) => ({ ...cape, state: cape.id === args.capeId ? "ACTIVE" : "INACTIVE" }));
      p.capeUrl = (p.availableCapes as Json[]).find((cape) => cape.state === "ACTIVE")?.url;
    });
    if (!profile) throw new Error("Account not found");
    return { id: profile.uuid, name: profile.username, skins: [], capes: profile.availableCapes };
  },
  show_file_dialog: (args) => (/java/i.test(String(args.title ?? "")) ? "/usr/lib/jvm/java-17/bin/java" : "/preview/Downloads/steve.png"),
  read_skin_file_data_url: () => pageImageDataUrl("/steve.png"),
  // Weekly picks whose textures are already in the page, so the preview never reaches NameMC.
  fetch_namemc_weekly_skins: async () => {
    const steve = await pageImageDataUrl("/steve.png");
    const offline = await pageImageDataUrl("/default-skin.png");
    return Array.from({ length: 12 }, (_, index) => ({
      id: `preview-weekly-${index}`,
      texture: index % 2 ? offline : steve,
      variant: index % 2 ? "slim" : "classic",
      sourceUrl: "",
      resolved: true,
    }));
  },
  generate_oauth_url: () => ({
    url: "https://login.live.com/oauth20_authorize.srf?preview=1",
    state: crypto.randomUUID(),
    code_verifier: "preview-verifier",
  }),
  open_oauth_webview: async () => {
    await new Promise((resolve) => setTimeout(resolve, 250));
    return window.__SKERRY_PREVIEW_SIGN_IN__ === "closed" ? null : "preview-code";
  },
  exchange_code_for_tokens: () => tokenAnswer(),
  refresh_microsoft_tokens: () => tokenAnswer(),
  authenticate_xbox_live: () => ({ Token: "preview-xbl", DisplayClaims: { xui: [{ uhs: "preview-uhs" }] } }),
  authenticate_xsts: () => ({ Token: "preview-xsts", DisplayClaims: { xui: [{ uhs: "preview-uhs" }] } }),
  authenticate_minecraft: () => ({ access_token: "preview-game-token", expires_in: 86400, token_type: "Bearer" }),
  fetch_minecraft_profile: () => previewProfile(),
};
