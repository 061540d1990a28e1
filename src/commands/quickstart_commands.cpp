// Quick-start packs and profile provisioning: the pack catalogue and its checks, the pack
// install, the preparation of a profile before its first launch, the launch download estimate
// and the per-profile feature states.
#include <cstdio>

#include "base/text.hpp"
#include "commands/frame.hpp"
#include "core/app_state.hpp"
#include "core/profiles.hpp"
#include "core/settings.hpp"
#include "loaders/install.hpp"
#include "loaders/installed.hpp"
#include "loaders/loader_names.hpp"
#include "minecraft/download_planner.hpp"
#include "mods/managed_validity.hpp"
#include "mods/preset_install.hpp"
#include "mods/quickstart.hpp"
#include "runtimes/game_ui.hpp"
#include "runtimes/java.hpp"
#include "runtimes/temurin.hpp"
#include "runtimes/webosr.hpp"
#include "transfer/transfer_control.hpp"

namespace skerryclient_lib::commands {

namespace {

// Gets a profile ready to play and reports how ready it is: it installs or checks the loader, the
// quick-start pack or preset and SkerryUI, and estimates what a launch would download. Commands
// for one profile load it first, take its loader name from mods::quick_start_loader, and then
// branch on whether it carries a pack or names a preset, with the pack taking precedence. Progress
// goes out under the event name below, opened by a prepare step, continued by the body and closed
// by a finish step once the transfer is over.
constexpr const char* kModProgress = "mod-install-progress";

Json progress_event(const std::string& stage, int percentage, std::string message) {
    return Json{{"message", std::move(message)}, {"percentage", percentage}, {"stage", stage}};
}

// Turns a missing profile into an error, so callers deal with one kind of failure and can use the
// profile directly. The value is moved out of the local optional, which is not used again.
Result<models::Profile> load_profile(const paths::AppPaths& paths, const std::string& id) {
    SKERRY_TRY(found, profiles::get(paths, id));
    if (!found) return fail("Profile not found");
    return std::move(*found);
}

// An absent pack and a stored JSON null both count as no pack. Callers dereference quick_start
// only after this has returned true.
bool has_pack(const models::Profile& profile) {
    return profile.quick_start && !profile.quick_start->is_null();
}

// The stored pack says its optimisation mode is off (exactly "none").
bool optimization_off(const Json& pack) {
    // Whatever is not exactly the text "none" counts as on: a pack that is no object, a missing
    // key, another type, or "None" with a capital.
    if (!pack.is_object()) return false;
    auto it = pack.find("optimizationMode");
    // The type test has to come before get_ref, which throws when the value is not a string.
    return it != pack.end() && it->is_string() && it->get_ref<const std::string&>() == "none";
}

// Only the boolean true asks for the HUD. A missing key, the text "true" or the number 1 all read
// as no.
bool hud_wanted(const Json& pack) {
    if (!pack.is_object()) return false;
    auto it = pack.find("skerryClientHud");
    return it != pack.end() && it->is_boolean() && it->get<bool>();
}

// Blank text and "none" in any case mean no preset, after trimming: " None " gives false and
// "performance" gives true.
bool preset_named(const std::optional<std::string>& preset) {
    if (!preset) return false;
    const auto trimmed = text::trim(*preset);
    return !trimmed.empty() && !text::ascii_equals_ignoring_case(trimmed, "none");
}

// Derives the stage from the first word of the message, ignoring case: "Verifying files" gives
// "verifying", "Applying changes" gives "finalizing", and anything else gives "installing".
// Rewording the messages of the installer can therefore change the stage the page sees.
std::string install_stage(const std::string& message) {
    const std::string lower = text::ascii_lower(message);
    if (lower.starts_with("verifying")) return "verifying";
    if (lower.starts_with("finalizing") || lower.starts_with("applying")) return "finalizing";
    return "installing";
}

Reply install_quick_start_pack(Call& call) {
    const auto paths = call.state().paths.clone();
    const std::string& id = call.args.text("profileId");
    SKERRY_TRY(profile, load_profile(paths, id));
    // This test also protects the dereference of quick_start in the install call below.
    if (!has_pack(profile)) return fail("This profile is not linked to an API Quick Start preset");
    SKERRY_TRY(summary, mods::install_quick_start_pack(
                            paths, id, profile.version, mods::quick_start_loader(profile.mod_loader),
                            *profile.quick_start, [&call](const std::string& message, std::uint8_t p) {
                                // The installer's percentage goes out unchanged here, because the
                                // pack is the whole job. During provisioning it is squeezed into a
                                // part of the range.
                                call.emit(kModProgress, progress_event(install_stage(message), p, message));
                            }));
    return summary;
}

Reply validate_quick_start_pack(Call& call) {
    const auto paths = call.state().paths.clone();
    const std::string& id = call.args.text("profileId");
    SKERRY_TRY(profile, load_profile(paths, id));
    if (!has_pack(profile)) return fail("This profile is not linked to an API Quick Start preset");
    const std::string loader = mods::quick_start_loader(profile.mod_loader);
    // A pack that is already in place is answered at once, without validating the manifest. Only
    // this answer sets "cached" here.
    if (mods::quick_start_ready(paths, id, profile.version, loader, *profile.quick_start))
        return Json{{"cached", true}, {"compatible", true}, {"installed", true}};
    return mods::validate_quick_start_manifest(profile.version, loader, *profile.quick_start);
}

// Works in a fixed order: loader, then pack or preset, then SkerryUI, then a last check of what
// was installed. The first failure ends it, and what earlier steps installed stays in place. The
// returned summary is what the page receives.
Result<Json> prepare_profile_for_launch(Call& call, const paths::AppPaths& paths,
                                        const std::filesystem::path& game_dir) {
    const std::string& requested = call.args.text("profileId");
    SKERRY_TRY(profile, load_profile(paths, requested));
    const std::string loader = mods::quick_start_loader(profile.mod_loader);
    // Starts as the version the profile asks for and, for Fabric, is replaced by the version
    // really used. The loaded profile itself is not changed.
    std::optional<std::string> loader_version = profile.loader_version;
    bool loader_prepared = false, deferred = false, pack_installed = false, ui_installed = false;

    if (loader == "fabric") {
        call.emit(kModProgress, progress_event("loader", 8, "Preparing Fabric loader"));
        std::string use;
        if (loaders::installed_version(game_dir, profile.version, "fabric", loader_version)) {
            // With a loader present, the resolved version is preferred, then the one stored in the
            // profile, then the default. A profile without a stored version thus still ends up
            // with a definite one.
            if (auto resolved =
                    loaders::resolved_installed_version(game_dir, profile.version, "fabric", loader_version))
                use = *resolved;
            else
                use = loader_version ? *loader_version : loaders::default_loader_version();
        } else {
            SKERRY_TRY(installed,
                       loaders::install(paths, game_dir, profile.version, "fabric", loader_version));
            use = installed;
        }
        // Checks both branches, the reused loader and the new one, against the exact version
        // chosen above, so the summary never names a Fabric version that cannot be found.
        if (!loaders::installed_version(game_dir, profile.version, "fabric", use))
            return fail("Fabric " + use + " did not create a usable launcher profile for Minecraft " +
                        profile.version);
        loader_prepared = true;
        loader_version = use;
    } else if (loader == "forge" || loader == "neoforge") {
        // Forge and NeoForge are not installed by this function. The summary says so through
        // loaderDeferredToPlay, and loaderPrepared stays false.
        deferred = true;
    }

    const bool quick = has_pack(profile);
    if (quick) {
        // Follows the pack's optimisation mode alone. A pack with the mode "none" still has its
        // files installed below, but is reported as having no optimisation pack.
        pack_installed = !optimization_off(*profile.quick_start);
        // Vanilla has no loader to run mods, and a pack that is ready is left alone, so a second
        // run does not install it again.
        if (loader != "vanilla" &&
            !mods::quick_start_ready(paths, requested, profile.version, loader, *profile.quick_start)) {
            SKERRY_CHECK(mods::install_quick_start_pack(
                paths, requested, profile.version, loader, *profile.quick_start,
                [&call](const std::string& message, std::uint8_t p) {
                    // Maps the installer's 0 to 100 onto 15 to 75 of the whole: 50 gives 15 + 3000
                    // / 100 = 45. Multiplying before dividing matters, since 50 / 100 in integers
                    // would be 0.
                    Json event = progress_event("mods", 15 + p * 60 / 100, message);
                    // The byte counters are shared by the process and read afresh for each
                    // message, so every event carries the amounts of that moment.
                    event["downloaded"] = transfer_control::DOWNLOADED_BYTES.load();
                    event["total"] = transfer_control::TOTAL_BYTES.load();
                    call.emit(kModProgress, event);
                }));
        }
    } else if (preset_named(profile.mod_preset)) {
        // Set before the install, yet never reported wrongly after a failure, because a failed
        // install returns before the summary is built.
        pack_installed = true;
        if (!mods::managed_mods_ready(paths, requested)) {
            call.emit(kModProgress, progress_event("mods", 25, "Installing Zozozovi Rozo"));
            SKERRY_CHECK(
                mods::install_preset(paths, requested, *profile.mod_preset, profile.version, loader));
        }
    }

    // A vanilla quick-start profile has nothing to verify.
    const bool skip_checks = quick && loader == "vanilla";
    // SkerryUI is prepared only for a Fabric profile whose pack asks for the HUD. Since this needs
    // Fabric, ui_installed can never be true when the checks are skipped for vanilla.
    if (quick && hud_wanted(*profile.quick_start) && loader == "fabric") {
        call.emit(kModProgress, progress_event("skerryui", 82, "Preparing SkerryUI"));
        SKERRY_TRY(report, companion::prepare_game_ui_runtime(paths, call.state().resource_root, requested,
                                                              profile.version, "fabric", true,
                                                              call.args.optional_text("apiBaseUrl")));
        // Only a report that is an object with "installed" as the boolean true counts as success.
        // The contains test comes first so that the lookup never meets a missing key.
        if (!(report.is_object() && report.contains("installed") && report["installed"] == Json(true))) {
            // The report's own reason is preferred as the error text; the general message below
            // serves when there is none.
            if (report.is_object() && report.contains("reason") && report["reason"].is_string())
                return fail(report["reason"].get<std::string>());
            return fail("SkerryUI is unavailable for this profile");
        }
        ui_installed = true;
    }
    if (!skip_checks) {
        // Asks the same readiness questions that decided whether to install. An install that ended
        // without an error but left something out is caught here, before the profile is called
        // ready.
        if (quick) {
            if (!mods::quick_start_ready(paths, requested, profile.version, loader, *profile.quick_start))
                return fail("Quick Start dependency verification failed");
        } else if (pack_installed && !mods::managed_mods_ready(paths, requested)) {
            return fail("Zozozovi Rozo verification failed");
        }
        if (ui_installed) {
            SKERRY_TRY(mod_paths,
                       companion::runtime_mod_paths(paths, requested, profile.version, loader, true));
            // SkerryUI needs at least one mod path to load from, so an empty list is a failure
            // even though the report said it was installed.
            if (mod_paths.empty()) return fail("SkerryUI verification failed");
        }
    }
    // The Java and Minecraft entries are false in every case, as this function has no step of its
    // own for them. The loader version is null only when the profile stores none and the Fabric
    // branch did not set one.
    return Json{{"javaDownloaded", false},
                {"loader", loader},
                {"loaderDeferredToPlay", deferred},
                {"loaderPrepared", loader_prepared},
                {"loaderVersion", loader_version ? Json(*loader_version) : Json(nullptr)},
                {"minecraftDownloaded", false},
                {"minecraftVersion", profile.version},
                {"optimizationPackInstalled", pack_installed},
                {"profileId", profile.id},
                {"skerryUiInstalled", ui_installed}};
}

Reply provision_profile_dependencies(Call& call) {
    const auto paths = call.state().paths.clone();
    const auto game_dir = settings::game_directory(paths, call.state().hardware);
    SKERRY_TRY(answer, prepare_profile_for_launch(call, paths, game_dir));
    return answer;
}

// Sent once the transfer closed, so a page that reacts to it finds pause and cancel clear; a
// throw in the body reaches here as its failure text like any other error.
void provision_finished(Call& call, const Reply& reply) {
    // Failure also ends at 100, so a progress display reaches its end either way. The stage and
    // the message tell the two outcomes apart.
    call.emit(kModProgress, reply ? progress_event("complete", 100, "Profile dependencies ready")
                                  : progress_event("failed", 100, reply.error().message()));
}

// Estimates each part by itself. A part whose size cannot be found counts as 0 and adds a warning,
// so the page still gets the other figures; failing to load the profile does end the command.
Reply estimate_launch_download_plan(Call& call) {
    const auto paths = call.state().paths.clone();
    const std::string& id = call.args.text("profileId");
    SKERRY_TRY(profile, load_profile(paths, id));
    const auto game_dir = settings::game_directory(paths, call.state().hardware);
    const Json settings = settings::load(paths, call.state().hardware);
    const std::string loader = mods::quick_start_loader(profile.mod_loader);
    std::string java_path = profile.java_path;
    // The profile's Java path wins unless it is blank or "auto"; then the settings are asked, and
    // "auto" is the last resort.
    if (text::trim(java_path).empty() || java_path == "auto")
        java_path = settings.contains("javaPath") && settings["javaPath"].is_string()
                        ? settings["javaPath"].get<std::string>()
                        : std::string("auto");
    Json warnings = Json::array();
    std::uint64_t java = 0, minecraft = 0, loader_bytes = 0, mods_bytes = 0;
    // Only an automatic choice can need a Java download. If the profile says "auto" but the
    // settings name a path of their own, this block is skipped and java stays 0.
    if (text::trim(java_path).empty() || java_path == "auto") {
        if (auto bytes =
                java::estimate_runtime_download_bytes(paths, java::required_major(profile.version, loader)))
            java = *bytes;
        else
            warnings.push_back("Java size: " + bytes.error().message());
    }
    if (auto bytes = minecraft::estimate_version_download_bytes(game_dir, profile.version))
        minecraft = *bytes;
    else
        warnings.push_back("Minecraft size: " + bytes.error().message());
    if (loader != "vanilla" && !loader.empty()) {
        if (auto bytes =
                loaders::estimate_download_bytes(game_dir, profile.version, loader, profile.loader_version))
            loader_bytes = *bytes;
        else
            warnings.push_back("Loader size: " + bytes.error().message());
    }
    // A pack hides the preset, as it does during provisioning, so the two are never added
    // together. Vanilla keeps 0 for mods.
    if (loader != "vanilla") {
        if (has_pack(profile)) {
            if (auto bytes = mods::estimate_quick_start_manifest_download_bytes(paths, id, profile.version,
                                                                                loader, *profile.quick_start))
                mods_bytes = *bytes;
            else
                warnings.push_back("Quick Start pack size: " + bytes.error().message());
        } else if (profile.mod_preset && !profile.mod_preset->empty() && *profile.mod_preset != "none") {
            if (auto bytes = mods::estimate_preset_download_bytes(paths, id, *profile.mod_preset,
                                                                  profile.version, loader))
                mods_bytes = *bytes;
            else
                warnings.push_back("Optimization pack size: " + bytes.error().message());
        }
    }
    // Plain addition of unsigned 64-bit numbers wraps past the maximum, and a huge download would
    // then show as a tiny one; hence the sum goes through saturating_add.
    const std::uint64_t total = mods::saturating_add(
        mods::saturating_add(mods::saturating_add(java, minecraft), loader_bytes), mods_bytes);
    // A 0 can mean that nothing needs downloading or that the size could not be found. The
    // warnings tell which.
    return Json{{"java", java},       {"loader", loader_bytes}, {"minecraft", minecraft},
                {"mods", mods_bytes}, {"total", total},         {"warnings", std::move(warnings)}};
}

// Reports on all stored profiles at once and starts no install. A problem with one profile's
// SkerryUI files shows as false and does not fail the whole reply.
Reply profile_feature_states(Call& call) {
    const auto& state = call.state();
    const auto game_dir = settings::game_directory(state.paths, state.hardware);
    SKERRY_TRY(list, profiles::list(state.paths));
    Json out = Json::object();
    for (const auto& profile : list) {
        const std::string loader = mods::quick_start_loader(profile.mod_loader);
        bool ui = false;
        // The same three conditions that make provisioning prepare SkerryUI, so a profile that
        // never asked for it reads as false.
        if (has_pack(profile) && hud_wanted(*profile.quick_start) && loader == "fabric") {
            auto mod_paths =
                companion::runtime_mod_paths(state.paths, profile.id, profile.version, loader, true);
            // An error and an empty list are treated alike: in both cases there is nothing to
            // load.
            ui = mod_paths && !mod_paths->empty();
        }
        const auto version = loaders::resolved_installed_version(game_dir, profile.version,
                                                                 profile.mod_loader, profile.loader_version);
        bool pack = false;
        if (has_pack(profile)) {
            // The mode is tested first, which spares the readiness check for a pack that has
            // optimisation switched off.
            pack = !optimization_off(*profile.quick_start) &&
                   mods::quick_start_ready(state.paths, profile.id, profile.version, loader,
                                           *profile.quick_start);
        } else if (preset_named(profile.mod_preset)) {
            pack = mods::managed_mods_ready(state.paths, profile.id);
        }
        // Keyed by profile id, so the page can look up a profile without searching. The version is
        // null when no installed loader could be resolved.
        out[profile.id] = Json{{"loaderVersion", version ? Json(*version) : Json(nullptr)},
                               {"optimizationPackInstalled", pack},
                               {"skerryUiInstalled", ui}};
    }
    return out;
}

}  // namespace

void add_quickstart_commands(CommandTable& table) {
    // Preset installs vet built-in packs with the quick-start preflight from here on.
    mods::register_quick_start_hooks();

    table.add({.name = "get_optimization_pack_catalog",
               .body = [](Call&) -> Reply { return mods::builtin_quick_start_manifest(); }});
    table.add({.name = "get_profile_feature_states", .takes = Takes::state, .body = profile_feature_states});
    table.add({.name = "get_validated_quick_start_packs", .mode = Mode::async, .body = [](Call&) -> Reply {
                   return mods::validated_quick_start_packs();
               }});
    // Takes only the state, since its body sends no events; the two commands below that report
    // progress also take the app.
    table.add({.name = "validate_quick_start_pack",
               .mode = Mode::async,
               .takes = Takes::state,
               .params = {{"profileId"}},
               .transfer = true,
               .body = validate_quick_start_pack});
    table.add({.name = "install_quick_start_pack",
               .mode = Mode::async,
               .takes = Takes::state_and_app,
               .params = {{"profileId"}},
               .prepare = [](Call& call) -> Result<void> {
                   call.emit(kModProgress, progress_event("installing", 5, "Preparing API Quick Start pack"));
                   return {};
               },
               .transfer = true,
               .body = install_quick_start_pack,
               .finish =
                   [](Call& call, const Reply& reply) {
                       // Only success is announced here. After a failure this command sends no
                       // closing event, unlike provisioning, whose finish step also sends
                       // "failed".
                       if (reply)
                           call.emit(kModProgress, progress_event("complete", 100, "Quick Start pack ready"));
                   }});
    table.add({.name = "provision_profile_dependencies",
               .mode = Mode::async,
               .takes = Takes::state_and_app,
               .params = {{"profileId"}, {"apiBaseUrl", Kind::optional_text}},
               .prepare = [](Call& call) -> Result<void> {
                   // Starts at 2 so that the later steps only move forward: 8 for the loader, 15
                   // to 75 for a pack or 25 for a preset, 82 for SkerryUI and 100 at the end.
                   call.emit(kModProgress, progress_event("preparing", 2, "Preparing profile dependencies"));
                   return {};
               },
               .transfer = true,
               .body = provision_profile_dependencies,
               .finish = provision_finished});
    // Sends no events and is not marked as a transfer; the figures and warnings arrive together in
    // the reply.
    table.add({.name = "estimate_launch_download_plan",
               .mode = Mode::async,
               .takes = Takes::state,
               .params = {{"profileId"}},
               .body = estimate_launch_download_plan});
}

}  // namespace skerryclient_lib::commands
