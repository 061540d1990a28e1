// Profiles screen, profile creation and the content manager in preview mode.

const ACCOUNTS = { accounts: [{ id: "offline-7a2e", type: "OFFLINE", profile: { username: "Noor_21" } }], activeAccountId: "offline-7a2e" };
const QUICK_STARTS = [
  { id: "qs-1.21.11", name: "1.21.11", minecraftVersion: "1.21.11", loader: "fabric", skerryClientHud: true, optimizationMode: "performance" },
  { id: "qs-1.21.4", name: "Survival Boost", minecraftVersion: "1.21.4", loader: "fabric", skerryClientHud: true, optimizationMode: "none" },
];
const PROFILE = { id: "p-1", name: "Weekend World", version: "1.21.4", modLoader: "fabric", modPreset: "performance", memory: 4096, memoryAuto: false, javaPath: "auto" };

const seed = (profiles, accounts = ACCOUNTS) => ({
  "skerryclient-preview-accounts": accounts,
  "skerryclient-preview-profiles": profiles,
  "skerryclient-preview-selected-profile": profiles[0]?.id ?? "",
  "skerryclient-control-plane-v2:": { partners: [], discordUrl: "", quickStarts: QUICK_STARTS, fetchedAt: 1 },
});

const stored = (page) => page.evaluate(() => JSON.parse(localStorage.getItem("skerryclient-preview-profiles") ?? "[]"));

export async function previewProfiles(browser, url, { check, openSeeded, splashGone, saveArtifact }) {
  const open = async (profiles, options = {}) => {
    const page = await openSeeded(browser, `${url}#/profiles`, seed(profiles, options.accounts), { observe: true, ...options });
    await splashGone(page);
    await page.locator(".profiles-page").waitFor();
    return page;
  };

  await check("preview profiles: first-run setup makes a profile from a quick-start pack, with its progress, and goes", async () => {
    // A fresh launcher: the setup asks for the account first, then goes on to the quick starts by itself.
    const page = await open([], { accounts: { accounts: [] } });
    const setup = page.locator(".first-run-setup");
    await setup.locator(".offline-method input[placeholder='Enter Username']").fill("Noor_21");
    await setup.locator("button", { hasText: "Add offline account" }).click();
    await setup.locator(".quick-start-card").first().waitFor();
    if (await setup.getByLabel("Close").count()) throw new Error("first-run setup offers a close button");
    await page.mouse.click(5, 400);
    await page.waitForTimeout(200);
    if (!(await setup.count())) throw new Error("the backdrop dismissed the first-run setup");
    await page.locator(".custom-setup-card", { hasText: "2 supported versions, all with SkerryClient's setup." }).waitFor();
    await page.waitForTimeout(350);
    await saveArtifact(page, "first-run-chooser.png");
    await setup.locator(".quick-start-card", { hasText: "Survival Boost" }).click();
    await page.locator(".first-run-setup h2", { hasText: "Minecraft 1.21.4 Setup" }).waitFor();
    const name = page.locator(".first-run-setup input[placeholder='My Profile']");
    if ((await name.inputValue()) !== "Survival Boost") throw new Error(`name ${await name.inputValue()}`);
    await page.locator(".first-run-setup .loader-version-select .selection-title", { hasText: "0.17.2" }).waitFor();
    await name.fill("   ");
    await page.locator("button", { hasText: "Create Profile" }).click();
    await page.locator(".first-run-setup .status-line", { hasText: "Enter a profile name." }).waitFor();
    await name.fill("Boosted");
    await page.locator("button", { hasText: "Create Profile" }).click();
    const progress = page.locator(".profile-create-progress");
    await progress.waitFor();
    const seen = [];
    while (await progress.count()) {
      const text = await progress.innerText().catch(() => "");
      if (text && seen.at(-1) !== text) {
        seen.push(text);
        if (text.includes("82%")) await saveArtifact(page, "first-run-progress.png");
      }
      await page.waitForTimeout(50);
    }
    // The record before the first event may or may not be drawn in time.
    const stages = seen.map((text) => text.split("\n").slice(0, 2).join(" ")).filter((line) => !line.startsWith("Profile setup"));
    if (stages.join(" | ") !== "Loader Preparing Fabric loader 8% | Dependencies Installing Sodium 40% | SkerryUI Preparing SkerryUI 82% | Ready Profile dependencies ready 100%") {
      throw new Error(`progress ${JSON.stringify(seen)}`);
    }
    await setup.waitFor({ state: "detached" });
    await page.locator(".profile-card", { hasText: "Boosted" }).waitFor();
    // Neither the account nor the profile made in the setup is announced by a toast.
    if (await page.locator(".toast").count()) throw new Error(`toast shown: ${await page.locator(".toast").first().innerText()}`);
    const [profile] = await stored(page);
    if (profile.version !== "1.21.4" || profile.modLoader !== "fabric" || profile.loaderVersion !== "0.17.2" || profile.modpackName !== "Survival Boost") {
      throw new Error(`created ${JSON.stringify(profile)}`);
    }
    const provisioned = await page.evaluate(() => window.__SKERRY_PREVIEW_CALLS__.filter((c) => c.name === "provision_profile_dependencies"));
    if (provisioned.length !== 1 || provisioned[0].args.profileId !== profile.id) throw new Error(`provision ${JSON.stringify(provisioned)}`);
    // Deleting the last profile brings the setup back.
    await page.locator(".profile-card").getByLabel("Delete profile").click();
    await page.locator(".modal .button-danger").click();
    await page.locator(".first-run-setup .quick-start-card").first().waitFor();
    await page.close();
  });

  await check("preview profiles: the New Profile dialog lists every version and creates from the picked one", async () => {
    // Only versions with an in-game companion count as eligible, so the nine packs share them.
    const targets = ["26.4", "26.3", "26.2", "1.21.11", "1.21.4", "1.21.1", "1.21"];
    const many = Array.from({ length: 9 }, (_, i) => ({ id: `qs-${i}`, name: `Pack ${i + 1}`, minecraftVersion: targets[i % targets.length], loader: "fabric", skerryClientHud: true, optimizationMode: "performance" }));
    const page = await openSeeded(browser, `${url}#/profiles`, { ...seed([PROFILE]), "skerryclient-control-plane-v2:": { partners: [], discordUrl: "", quickStarts: [...many, { ...many[0], id: "hidden", skerryClientHud: false }], fetchedAt: 1 } }, { observe: true });
    await splashGone(page);
    await page.locator(".page-header button", { hasText: "New Profile" }).click();
    const dialog = page.locator(".profile-chooser-modal");
    await dialog.locator(".custom-setup-card").waitFor();
    if ((await dialog.locator(".quick-start-card:not(.custom-setup-card)").count()) !== 5) throw new Error("grid shows other than five entries");
    await dialog.locator(".custom-setup-card", { hasText: "9 supported versions" }).click();
    await dialog.locator("input[placeholder='Search versions…']").fill("pack 5");
    await dialog.locator(".quick-start-row", { hasText: "Pack 5" }).waitFor();
    if ((await dialog.locator(".quick-start-row").count()) !== 1) throw new Error("search left other rows");
    await dialog.locator("input[placeholder='Search versions…']").fill("zz");
    await dialog.locator(".quick-start-all-empty", { hasText: 'No supported version matches "zz".' }).waitFor();
    await page.waitForTimeout(350);
    await saveArtifact(page, "profiles-new-all.png");
    await dialog.locator("input[placeholder='Search versions…']").fill("Pack 5");
    await dialog.locator(".quick-start-row").click();
    await page.locator(".profile-setup-modal input[placeholder='My Profile']").fill("Three");
    await page.waitForTimeout(350);
    await saveArtifact(page, "profiles-new-details.png");
    await page.locator("button", { hasText: "Create Profile" }).click();
    await page.locator(".toast", { hasText: "Three profile created" }).waitFor({ timeout: 10_000 });
    await page.locator(".profile-setup-modal").waitFor({ state: "detached" });
    if (!(await stored(page)).some((p) => p.name === "Three" && p.version === "1.21.4" && p.modpackName === "Pack 5")) throw new Error("profile not stored");
    await page.close();
  });

  await check("preview profiles: edit, verify and delete a profile from its card", async () => {
    const page = await open([PROFILE, { ...PROFILE, id: "p-2", name: "Old Forge", version: "1.20.1", modLoader: "forge", memoryAuto: true }]);
    const card = page.locator(".profile-card", { hasText: "Weekend World" });
    await card.locator("text=4.0 GB").waitFor();
    await card.locator(".profile-feature-badge-optimization").waitFor();
    await saveArtifact(page, "profiles-screen.png");
    await card.locator("button", { hasText: "Edit profile" }).click();
    const dialog = page.locator(".edit-profile-modal");
    await dialog.waitFor();
    await dialog.locator("input[placeholder='Profile name']").fill("Weekend Worlds");
    const chooseLoader = async (title) => {
      await dialog.locator(".loader-select .compact-select-trigger").click();
      await dialog.locator(".compact-select-option").filter({ has: page.locator(".selection-title", { hasText: new RegExp(`^${title}$`) }) }).click();
    };
    // Forge carries no optimisation preset; Fabric on a version the catalogue covers gets its preset back.
    await chooseLoader("Forge");
    await dialog.locator(".optimization-pack-status.no-pack").waitFor();
    await dialog.locator(".loader-version-select .selection-title", { hasText: "54.1.0" }).waitFor();
    await chooseLoader("Fabric");
    await dialog.locator(".optimization-pack-status.has-pack").waitFor();
    await dialog.locator(".loader-version-select .selection-title", { hasText: "0.17.2" }).waitFor();
    await chooseLoader("Vanilla");
    await dialog.locator(".optimization-pack-status.no-pack").waitFor();
    await page.waitForTimeout(350);
    await saveArtifact(page, "profiles-edit.png");
    await dialog.locator("button", { hasText: "Save changes" }).click();
    await page.locator(".toast", { hasText: "Profile updated" }).waitFor();
    const edited = (await stored(page)).find((p) => p.id === "p-1");
    if (edited.name !== "Weekend Worlds" || edited.modLoader !== "vanilla" || edited.modPreset !== "" || edited.loaderVersion != null) throw new Error(`saved ${JSON.stringify(edited)}`);
    await page.locator(".profile-card", { hasText: "Weekend Worlds" }).getByLabel("Verify game files").click();
    await page.locator(".toast", { hasText: "Integrity scan complete" }).waitFor();
    const verify = await page.evaluate(() => window.__SKERRY_PREVIEW_CALLS__.find((c) => c.name === "verify_profile_integrity"));
    if (verify.args.versionId !== "1.21.4") throw new Error(`verify ${JSON.stringify(verify)}`);
    await page.locator(".profile-card", { hasText: "Old Forge" }).getByLabel("Delete profile").click();
    await page.locator(".modal .status-line", { hasText: "Delete Old Forge and its profile game files?" }).waitFor();
    await page.locator(".modal .button-danger").click();
    await page.locator(".toast", { hasText: "Profile deleted" }).waitFor();
    if ((await stored(page)).some((p) => p.id === "p-2")) throw new Error("deleted profile still stored");
    await page.close();
  });

  await check("preview profiles: an icon chosen in the editor or the New Profile dialog is kept and shown on the cards and in Home's menu", async () => {
    const page = await open([PROFILE]);
    const storedIcon = (id) => page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? "null"), `skerryclient-profile-icon:${id}`);
    const card = page.locator(".profile-card", { hasText: "Weekend World" });
    await card.locator(".profile-custom-icon.is-empty").waitFor();
    await card.locator("button", { hasText: "Edit profile" }).click();
    const dialog = page.locator(".edit-profile-modal");
    await dialog.locator(".profile-icon-trigger").click();
    const picker = page.locator(".profile-icon-select-modal");
    await picker.locator(".profile-icon-select-grid button").first().click();
    await picker.waitFor({ state: "detached" });
    await dialog.locator(".profile-icon-trigger .profile-custom-icon.has-symbol").waitFor();
    await dialog.locator("button", { hasText: "Save changes" }).click();
    await page.locator(".toast", { hasText: "Profile updated" }).waitFor();
    const saved = await storedIcon("p-1");
    if (typeof saved?.symbol !== "string" || !saved.symbol) throw new Error(`stored icon ${JSON.stringify(saved)}`);
    await card.locator(".profile-custom-icon.has-symbol").waitFor();

    await page.locator(".page-header button", { hasText: "New Profile" }).click();
    await page.locator(".profile-chooser-modal .quick-start-card:not(.custom-setup-card)", { hasText: "Survival Boost" }).click();
    const setup = page.locator(".profile-setup-modal");
    await setup.locator(".profile-icon-trigger .profile-custom-icon.is-empty").waitFor();
    await setup.locator(".profile-icon-trigger").click();
    await picker.locator(".profile-icon-select-grid button").nth(1).click();
    await picker.waitFor({ state: "detached" });
    await setup.locator("input[placeholder='My Profile']").fill("Iconic");
    await setup.locator("button", { hasText: "Create Profile" }).click();
    await page.locator(".toast", { hasText: "Iconic profile created" }).waitFor({ timeout: 10_000 });
    const made = (await stored(page)).find((p) => p.name === "Iconic");
    const madeIcon = made ? await storedIcon(made.id) : null;
    if (!madeIcon?.symbol || madeIcon.symbol === saved.symbol) throw new Error(`new profile icon ${JSON.stringify(madeIcon)}`);
    await page.locator(".profile-card", { hasText: "Iconic" }).locator(".profile-custom-icon.has-symbol").waitFor();

    // A reload reads the icons back from storage; Home's menu shows them too.
    await page.evaluate(() => { window.location.hash = "/"; });
    await page.reload();
    await splashGone(page);
    await page.locator(".stage-shortcut", { hasText: "Profile" }).click();
    const shown = await page.locator(".stage-profile-popover .stage-popover-icon .profile-custom-icon.has-symbol").count();
    if (shown !== 2) throw new Error(`${shown} icons in Home's menu`);
    await page.close();
  });

  await check("preview content: browse, install, update and remove a resource pack and a mod", async () => {
    const page = await open([PROFILE]);
    await page.locator(".profile-card button", { hasText: "Mods & Packs" }).click();
    const manager = page.locator(".profile-content-manager");
    await manager.locator(".content-card", { hasText: "Sodium" }).waitFor();
    await manager.locator(".content-heading", { hasText: "Compatible installs for Weekend World • Minecraft 1.21.4 • Fabric" }).waitFor();
    await page.waitForTimeout(350);
    await saveArtifact(page, "content-manager.png");
    // A quick query is sent once, after the pause.
    await manager.locator(".content-search").pressSequentially("lith", { delay: 40 });
    await manager.locator(".content-card", { hasText: "Lithium" }).waitFor();
    await page.waitForTimeout(400);
    const queries = await page.evaluate(() => window.__SKERRY_PREVIEW_CALLS__.filter((c) => c.name === "search_modrinth_content").map((c) => c.args.query));
    if (queries.filter((q) => q !== "").length !== 1 || queries.at(-1) !== "lith") throw new Error(`searches ${JSON.stringify(queries)}`);
    await manager.locator(".content-card", { hasText: "Lithium" }).locator("button", { hasText: "Install" }).click();
    await page.locator(".toast", { hasText: "Lithium installed" }).waitFor();

    await manager.locator(".content-kind", { hasText: "Resource packs" }).click();
    await manager.locator(".content-card", { hasText: "Faithful 32x" }).click();
    const details = page.locator(".content-details-modal");
    await details.locator(".content-releases, .content-selected-release").first().waitFor();
    await details.locator(".selection-card", { hasText: "1.0.0" }).click();
    await details.locator(".modal-actions button", { hasText: "Install" }).click();
    await page.locator(".toast", { hasText: "Faithful 32x installed" }).waitFor();
    await manager.locator(".content-toolbar button", { hasText: "Installed" }).click();
    await manager.locator(".content-card", { hasText: "Faithful 32x" }).locator("button", { hasText: "Update" }).click();
    await page.locator(".toast", { hasText: "Faithful 32x updated" }).waitFor();
    const installs = await page.evaluate(() => window.__SKERRY_PREVIEW_CALLS__.filter((c) => c.name === "install_modrinth_content").map((c) => c.args));
    const [first, second] = installs.filter((a) => a.slug === "faithful-32x");
    if (first.versionId !== "faithful-32x-v1" || first.modLoader !== null || first.replaceExistingContent !== false
      || second.versionId !== "faithful-32x-v2" || second.replaceExistingContent !== true) throw new Error(`installs ${JSON.stringify(installs)}`);
    await manager.locator(".content-card", { hasText: "Faithful 32x" }).click();
    await details.locator("button", { hasText: "Remove" }).click();
    await page.locator(".toast", { hasText: "Faithful 32x removed" }).waitFor();
    await manager.locator(".empty-state", { hasText: "Nothing installed here" }).waitFor();

    await manager.locator(".content-kind", { hasText: "Mods" }).click();
    await manager.locator(".content-card", { hasText: "Lithium" }).click();
    await details.locator("button", { hasText: "Remove" }).click();
    await page.locator(".toast", { hasText: "Lithium removed" }).waitFor();
    await page.close();
  });

  await check("preview profiles: a screen that asks for the content tab opens the selected profile's content manager once", async () => {
    const page = await openSeeded(browser, url, seed([PROFILE]), { observe: true });
    await splashGone(page);
    await page.evaluate(() => sessionStorage.setItem("skerryclient-profile-tab", "content"));
    await page.locator(".launcher-dock button", { hasText: "Profiles" }).click();
    await page.locator(".content-manager-modal h2", { hasText: "Mods & Packs · Weekend World" }).waitFor();
    if ((await page.evaluate(() => sessionStorage.getItem("skerryclient-profile-tab"))) !== null) throw new Error("tab key left behind");
    await page.locator(".content-manager-modal").getByLabel("Close").click();
    await page.locator(".launcher-dock button", { hasText: "Home" }).click();
    await page.locator(".launcher-dock button", { hasText: "Profiles" }).click();
    await page.locator(".profile-card").waitFor();
    await page.waitForTimeout(300);
    if (await page.locator(".content-manager-modal").count()) throw new Error("content manager opened a second time");
    await page.close();
  });

  await check("preview content: a hostile description is drawn without running anything", async () => {
    const page = await open([PROFILE]);
    await page.locator(".profile-card button", { hasText: "Mods & Packs" }).click();
    const manager = page.locator(".profile-content-manager");
    await manager.locator(".content-kind", { hasText: "Resource packs" }).click();
    await manager.locator(".content-card", { hasText: "Faithful 32x" }).click();
    const markdown = page.locator(".content-details-modal .content-markdown").first();
    await markdown.locator("table").waitFor();
    await page.waitForTimeout(300);
    await markdown.locator("text=covered").click({ force: true });
    const found = await markdown.evaluate((el) => ({
      pwned: window.__pwned ?? null,
      scripts: el.querySelectorAll("script, iframe").length,
      handlers: [...el.querySelectorAll("*")].filter((n) => [...n.attributes].some((a) => /^on/i.test(a.name) || a.name === "style")).length,
      hrefs: [...el.querySelectorAll("a")].map((a) => a.getAttribute("href")),
      images: el.querySelectorAll("img").length,
    }));
    if (found.pwned !== null || found.scripts || found.handlers || found.images || found.hrefs.join() !== "https://faithfulpack.net") {
      throw new Error(`markdown ${JSON.stringify(found)}`);
    }
    // The https link opens in the system browser, not in the page.
    await markdown.locator("a", { hasText: "Homepage" }).click();
    const opened = await page.evaluate(() => window.__SKERRY_PREVIEW_CALLS__.filter((c) => c.name === "open_browser_url").map((c) => c.args.url));
    if (opened.join() !== "https://faithfulpack.net" || !page.url().includes("#/profiles")) throw new Error(`opened ${JSON.stringify(opened)} at ${page.url()}`);
    await page.close();
  });

  for (const [language, viewport] of [["de", { width: 1024, height: 680 }], ["ja", { width: 1280, height: 800 }]]) {
    await check(`preview profiles: the screen and dialogs in ${language} at ${viewport.width}×${viewport.height}`, async () => {
      const page = await openSeeded(browser, `${url}#/profiles`, { ...seed([PROFILE]), "skerryclient-preview-settings": { language } }, { viewport, observe: true });
      await splashGone(page);
      await page.locator(".profile-card").waitFor();
      await saveArtifact(page, `profiles-${language}-${viewport.width}.png`);
      await page.locator(".page-header button").click();
      await page.locator(".quick-start-card").first().waitFor();
      await page.waitForTimeout(350);
      await saveArtifact(page, `profiles-new-${language}-${viewport.width}.png`);
      await page.close();
    });
  }
}

// Through the development host on its own fresh home: the screens speak the real commands' argument names and shapes.
export async function devhostProfiles(browser, url, { check, openPage, shellReady, saveArtifact }) {
  await check("devhost profiles: a profile is edited, verified, given to the content manager and deleted through the real commands", async () => {
    const page = await openPage(browser, url);
    // The runtime components step needs a Java download that no fake here serves; it is answered as ready so the
    // start-up goes on to the profiles. Every other command goes to the real back-end.
    await page.route("**/__invoke/prepare_launcher_components", (route) =>
      route.fulfill({ contentType: "application/json", body: JSON.stringify({ ok: true, result: { ready: true, java25: true } }) }));
    await shellReady(page, { preview: false });
    // A returning player's launcher has an account, so the first-run setup does not cover the screens.
    const made = await page.evaluate(async (accountsData) => {
      await window.__SKERRY_IPC__.invoke("save_accounts", { accountsData });
      return window.__SKERRY_IPC__.invoke("create_profile", { name: "Cave Trip", version: "1.21.4", javaPath: "auto", memory: 4096, memoryAuto: false, modLoader: "vanilla" });
    }, ACCOUNTS);
    await page.reload();
    await shellReady(page, { preview: false });
    await page.locator(".launcher-dock button", { hasText: "Profiles" }).click();
    const card = page.locator(".profile-card", { hasText: "Cave Trip" });
    await card.waitFor();
    await card.locator("text=4.0 GB").waitFor();
    await page.waitForTimeout(350);
    await saveArtifact(page, "devhost-profiles.png");

    await card.locator("button", { hasText: "Edit profile" }).click();
    const dialog = page.locator(".edit-profile-modal");
    await dialog.locator("input[placeholder='Profile name']").fill("Cave Trip II");
    await dialog.locator("button", { hasText: "Save changes" }).click();
    await page.locator(".toast", { hasText: "Profile updated" }).waitFor();
    const listed = await page.evaluate(() => window.__SKERRY_IPC__.invoke("get_profiles", {}));
    const stored = listed.find((p) => p.id === made.id);
    if (stored?.name !== "Cave Trip II" || stored.memory !== 4096 || stored.memoryAuto !== false) throw new Error(`stored ${JSON.stringify(stored)}`);

    // Nothing of 1.21.4 is installed in the fresh home: the check reports damaged or missing files, or its own error.
    await page.locator(".profile-card", { hasText: "Cave Trip II" }).getByLabel("Verify game files").click();
    const verify = page.locator(".toast-error");
    await verify.waitFor();
    const answer = await page.answer("verify_profile_integrity");
    const text = await verify.innerText();
    const expected = answer?.ok ? "damaged or missing files found. Launch once to let SkerryClient repair them." : String(answer?.error);
    if (!text.includes(expected)) throw new Error(`verify toast "${text}" for ${JSON.stringify(answer)}`);

    // Every catalogue service points at a closed port: the search fails in words, the installed list is read from disk.
    await page.locator(".profile-card button", { hasText: "Mods & Packs" }).click();
    const manager = page.locator(".profile-content-manager");
    await manager.locator(".status-line.status-red").waitFor({ timeout: 20_000 });
    const search = await page.answer("search_modrinth_content");
    if (search?.ok !== false || !(await manager.locator(".status-line").innerText()).includes(String(search.error))) throw new Error(`search ${JSON.stringify(search)}`);
    if ((await page.answer("get_installed_content"))?.ok !== true) throw new Error(`installed ${JSON.stringify(await page.answer("get_installed_content"))}`);
    await manager.locator(".content-toolbar button", { hasText: "Installed" }).click();
    await manager.locator(".empty-state", { hasText: "Nothing installed here" }).waitFor();
    const worlds = page.waitForResponse((r) => r.url().includes("/__invoke/get_profile_worlds"));
    await manager.locator(".content-kind", { hasText: "Data packs" }).click();
    await worlds;
    await page.waitForTimeout(100);
    await manager.locator(".selection-card", { hasText: "Choose world" }).waitFor();
    if ((await page.answer("get_profile_worlds"))?.ok !== true) throw new Error(`worlds ${JSON.stringify(await page.answer("get_profile_worlds"))}`);
    await page.waitForTimeout(350);
    await saveArtifact(page, "devhost-content-manager.png");
    await page.locator(".content-manager-modal").getByLabel("Close").click();

    await page.locator(".profile-card", { hasText: "Cave Trip II" }).getByLabel("Delete profile").click();
    await page.locator(".modal .button-danger").click();
    await page.locator(".toast", { hasText: "Profile deleted" }).waitFor();
    const after = await page.evaluate(() => window.__SKERRY_IPC__.invoke("get_profiles", {}));
    if (after.some((p) => p.id === made.id)) throw new Error("profile still listed");
    await page.close();
  });
}
