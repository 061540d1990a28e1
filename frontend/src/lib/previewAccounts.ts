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

export const PREVIEW_ACCOUNT_HANDLERS: Record<string, (args: Args) => unknown> = {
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
