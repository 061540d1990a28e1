// Deploy-time settings; a deployment may edit this file without rebuilding the page.
window.__SKERRYCLIENT_CONFIG__ = Object.freeze({
  apiBaseUrl: "",
  discordApplicationId: "",
  discordLargeImageKey: "",
  discordLargeImageText: "SkerryClient",
  discordSmallImageKey: "",
  discordSmallImageText: "",
  discordButtonLabel: "Discord",
  discordButtonUrl: "",
});
