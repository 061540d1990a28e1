// "Latest compatible" as a loader version, in preview mode: chosen in the editor or the creation
// details, it stays chosen, is saved as no build and opens again as itself; a stored "latest" opens as it.
const ACCOUNTS = { accounts: [{ id: "offline-3c4d", type: "OFFLINE", profile: { username: "Mira_07" } }], activeAccountId: "offline-3c4d" };
const QUICK_START = { id: "qs-1.21.4", name: "Survival Boost", minecraftVersion: "1.21.4", loader: "fabric", skerryClientHud: true, optimizationMode: "none" };
const PROFILE = { id: "p-latest", name: "Pinned World", version: "1.21.4", modLoader: "fabric", loaderVersion: "0.17.1", memory: 4096, memoryAuto: false, javaPath: "auto" };

const seed = {
  "skerryclient-preview-accounts": ACCOUNTS,
  "skerryclient-preview-profiles": [PROFILE],
  "skerryclient-preview-selected-profile": PROFILE.id,
  "skerryclient-control-plane-v2:": { partners: [], discordUrl: "", quickStarts: [QUICK_START], fetchedAt: 1 },
};

const storedProfiles = (page) => page.evaluate(() => JSON.parse(localStorage.getItem("skerryclient-preview-profiles") ?? "[]"));

async function chooseLatest(page, scope) {
  await scope.locator(".loader-version-select .compact-select-trigger").click();
  await scope.locator(".loader-version-select .compact-select-option", { hasText: "Latest compatible" }).click();
  await scope.locator(".loader-version-select .compact-select-trigger .selection-title", { hasText: "Latest compatible" }).waitFor();
  // What the old fill put back came at once; give it the chance to.
  await page.waitForTimeout(300);
  const shown = await scope.locator(".loader-version-select .compact-select-trigger .selection-title").innerText();
  if (shown !== "Latest compatible") throw new Error(`the picker went back to ${shown}`);
  await scope.locator(".profile-summary dd", { hasText: /^Latest$/ }).waitFor();
}

export async function previewLoaderChoice(browser, url, { check, openSeeded, splashGone }) {
  await check("preview profiles: \"Latest compatible\" chosen in the editor is saved as no build and opens again as itself", async () => {
    const page = await openSeeded(browser, `${url}#/profiles`, seed, { observe: true });
    await splashGone(page);
    const card = page.locator(".profile-card", { hasText: "Pinned World" });
    await card.locator("button", { hasText: "Edit profile" }).click();
    const dialog = page.locator(".edit-profile-modal");
    await dialog.locator(".loader-version-select .selection-title", { hasText: "0.17.1" }).waitFor();
    await chooseLatest(page, dialog);
    await dialog.locator("button", { hasText: "Save changes" }).click();
    await page.locator(".toast", { hasText: "Profile updated" }).waitFor();
    const saved = (await storedProfiles(page)).find((p) => p.id === PROFILE.id);
    if (saved?.loaderVersion != null) throw new Error(`saved ${JSON.stringify(saved)}`);

    const asked = () => page.evaluate(() => window.__SKERRY_PREVIEW_CALLS__.filter((c) => c.name === "get_mod_loader_versions").length);
    const before = await asked();
    await card.locator("button", { hasText: "Edit profile" }).click();
    // The builds have arrived once the picker no longer says none are offered.
    await page.waitForFunction((n) => window.__SKERRY_PREVIEW_CALLS__.filter((c) => c.name === "get_mod_loader_versions").length > n, before);
    await dialog.locator(".field-hint", { hasText: "Latest compatible version will be used." }).waitFor({ state: "detached" });
    await page.waitForTimeout(300);
    const reopened = await dialog.locator(".loader-version-select .compact-select-trigger .selection-title").innerText();
    if (reopened !== "Latest compatible") throw new Error(`reopened as ${reopened}`);
    if ((await asked()) <= before) throw new Error("the editor did not ask for the builds again");
    await page.close();
  });

  await check("preview profiles: a profile stored with \"latest\" opens as \"Latest compatible\" and an untouched save keeps no build", async () => {
    const page = await openSeeded(browser, `${url}#/profiles`, { ...seed, "skerryclient-preview-profiles": [{ ...PROFILE, loaderVersion: "latest" }] }, { observe: true });
    await splashGone(page);
    await page.locator(".profile-card", { hasText: "Pinned World" }).locator("button", { hasText: "Edit profile" }).click();
    const dialog = page.locator(".edit-profile-modal");
    await page.waitForFunction(() => window.__SKERRY_PREVIEW_CALLS__.some((c) => c.name === "get_mod_loader_versions"));
    await dialog.locator(".field-hint", { hasText: "Latest compatible version will be used." }).waitFor({ state: "detached" });
    await page.waitForTimeout(300);
    const shown = await dialog.locator(".loader-version-select .compact-select-trigger .selection-title").innerText();
    if (shown !== "Latest compatible") throw new Error(`opened as ${shown}`);
    await dialog.locator("button", { hasText: "Save changes" }).click();
    await page.locator(".toast", { hasText: "Profile updated" }).waitFor();
    const saved = (await storedProfiles(page)).find((p) => p.id === PROFILE.id);
    if (saved?.loaderVersion != null) throw new Error(`saved ${JSON.stringify(saved)}`);
    await page.close();
  });

  await check("preview profiles: \"Latest compatible\" chosen while creating is kept and the profile is made with no build", async () => {
    const page = await openSeeded(browser, `${url}#/profiles`, seed, { observe: true });
    await splashGone(page);
    await page.locator(".page-header button", { hasText: "New Profile" }).click();
    await page.locator(".profile-chooser-modal .quick-start-card:not(.custom-setup-card)", { hasText: "Survival Boost" }).click();
    const setup = page.locator(".profile-setup-modal");
    await setup.locator(".loader-version-select .selection-title", { hasText: "0.17.2" }).waitFor();
    await chooseLatest(page, setup);
    await setup.locator("input[placeholder='My Profile']").fill("Latest Boost");
    await setup.locator("button", { hasText: "Create Profile" }).click();
    await page.locator(".toast", { hasText: "Latest Boost profile created" }).waitFor({ timeout: 10_000 });
    const made = (await storedProfiles(page)).find((p) => p.name === "Latest Boost");
    if (!made || made.loaderVersion != null) throw new Error(`created ${JSON.stringify(made)}`);
    await page.close();
  });
}
