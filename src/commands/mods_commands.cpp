// Mods and optimisation presets: the managed-mods record, the mods folder, Modrinth installs,
// dependencies, the Fabric status and the presets.
#include "commands/frame.hpp"
#include "core/app_state.hpp"
#include "core/profiles.hpp"
#include "mods/fabric_compat.hpp"
#include "mods/managed_record.hpp"
#include "mods/mod_dependencies.hpp"
#include "mods/mod_folder.hpp"
#include "mods/mod_install.hpp"
#include "mods/preset_catalog.hpp"
#include "mods/preset_install.hpp"
#include "mods/preset_pins.hpp"
#include "transfer/transfer_control.hpp"

namespace skerryclient_lib::commands {

namespace {

// Exposes mod management to the page: handlers read their arguments, forward them to the mods
// module and return its answer, or null where success has nothing to report. Handlers that change
// a profile work on a clone of the application paths. The custom-mod and preset installs also send
// progress under the event name below, with the opening stage coming from their prepare step and
// the completion from their body. add_mods_commands binds the handlers to names, parameters and
// run modes.
constexpr const char* kModProgress = "mod-install-progress";

// Builds the same three fields as progress_event in the quick-start commands, which send under the
// same event name, so a listener can treat both alike. Keep the two in step. The percentage is
// passed through without clamping.
Json progress(const char* stage, int percentage, std::string message) {
    return Json{{"message", std::move(message)}, {"percentage", percentage}, {"stage", stage}};
}

// Returns a reference into the application state, not a copy. Handlers that want paths of their
// own call clone() on it.
const paths::AppPaths& paths_of(Call& call) {
    return call.state().paths;
}

// Takes no profile, unlike clear_profile_mods. A failure is passed on as the reply, and null means
// that it worked.
Reply clear_mods(Call& call) {
    SKERRY_CHECK(mods::clear_all(paths_of(call).clone()));
    return nullptr;
}

Reply clear_profile_mods(Call& call) {
    SKERRY_CHECK(mods::clear_profile(paths_of(call).clone(), call.args.text("profileId")));
    return nullptr;
}

// Finds the mod by its slug, whereas remove_profile_mod_file goes by the name of a file in the
// profile.
Reply remove_custom_mod(Call& call) {
    SKERRY_CHECK(mods::remove(paths_of(call).clone(), call.args.text("profileId"), call.args.text("slug")));
    return nullptr;
}

Reply get_installed_mods(Call& call) {
    return mods::all_installed(paths_of(call).clone());
}

Reply get_profile_custom_mods(Call& call) {
    return mods::custom_mods(paths_of(call).clone(), call.args.text("profileId"));
}

Reply get_profile_mod_files(Call& call) {
    return mods::profile_mod_files(paths_of(call).clone(), call.args.text("profileId"));
}

// Replies with whatever remove_file returns, where the removal by slug answers null.
Reply remove_profile_mod_file(Call& call) {
    return mods::remove_file(paths_of(call).clone(), call.args.text("profileId"), call.args.text("filename"));
}

Reply install_manual_mod(Call& call) {
    return mods::install_manual(paths_of(call).clone(), call.args.text("profileId"),
                                call.args.text("sourcePath"));
}

Reply install_custom_mod(Call& call) {
    const auto paths = paths_of(call).clone();
    // A failing checkpoint ends the command here, before the install has started.
    SKERRY_CHECK(transfer_control::checkpoint());
    const std::string& slug = call.args.text("slug");
    // Both options have defaults: a call without modLoader and installDependencies installs for
    // "fabric" and brings the dependencies along. Only an explicit false leaves them out.
    const std::string loader = call.args.optional_text("modLoader").value_or("fabric");
    const bool with_dependencies = call.args.optional_flag("installDependencies").value_or(true);
    SKERRY_TRY(result, mods::install_custom(paths, call.args.text("profileId"), slug,
                                            call.args.text("minecraftVersion"), loader, with_dependencies));
    // Reached only after a successful install. A failed one sends no closing event from here, so
    // the page learns of it from the reply.
    call.emit(kModProgress, progress("complete", 100, "Installed " + slug));
    return result;
}

// Follows the same order as install_custom_mod: checkpoint, install, completion event. Here the
// loader is a required argument and has no default.
Reply install_mod_preset(Call& call) {
    const auto paths = paths_of(call).clone();
    SKERRY_CHECK(transfer_control::checkpoint());
    SKERRY_TRY(result, mods::install_preset(paths, call.args.text("profileId"), call.args.text("presetId"),
                                            call.args.text("minecraftVersion"), call.args.text("modLoader")));
    call.emit(kModProgress, progress("complete", 100, "Performance pack ready"));
    return result;
}

// Falls back to "fabric" just as install_custom_mod does, so both commands mean the same loader
// when the page names none.
Reply get_mod_dependencies(Call& call) {
    return mods::dependencies(call.args.text("slug"), call.args.text("minecraftVersion"),
                              call.args.optional_text("modLoader").value_or("fabric"));
}

Reply get_preset_compatibility(Call& call) {
    return mods::preset_compatibility(call.args.text("minecraftVersion"), call.args.text("modLoader"));
}

Reply get_fabric_status(Call& call) {
    return mods::fabric_status(paths_of(call), call.args.text("profileId"));
}

// Reinstalls the profile's preset for the profile's own Minecraft version, with the loader fixed
// to "fabric". The page sends only the id, and the rest comes from the stored profile.
Reply update_fabric_components(Call& call) {
    const auto paths = paths_of(call).clone();
    const std::string& id = call.args.text("profileId");
    SKERRY_TRY(found, profiles::get(paths, id));
    if (!found) return fail("Profile not found");
    // A profile that stores no preset gets "performance".
    const std::string preset = found->mod_preset.value_or("performance");
    // Only a failure of the install matters here; its result is dropped. The status is read
    // afterwards, so the reply describes the profile as the install left it.
    SKERRY_CHECK(mods::install_preset(paths, id, preset, found->version, "fabric"));
    return mods::fabric_status(paths, id);
}

Reply repair_mod_preset_compatibility(Call& call) {
    return mods::repair_preset_compatibility(paths_of(call).clone(), call.args.text("profileId"),
                                             call.args.text("presetId"), call.args.text("minecraftVersion"),
                                             call.args.text("modLoader"));
}

}  // namespace

void add_mods_commands(CommandTable& table) {
    // The two catalogue commands need neither state nor arguments, so their bodies ignore the
    // call.
    table.add({.name = "get_presets", .body = [](Call&) -> Reply { return mods::preset_catalog(); }});
    table.add(
        {.name = "get_mod_compatibility", .body = [](Call&) -> Reply { return mods::mod_compatibility(); }});
    table.add({.name = "get_fabric_status",
               .takes = Takes::state,
               .params = {{"profileId"}},
               .body = get_fabric_status});

    // Covers the commands that are asynchronous, need the state and have no transfer or prepare
    // step. Those that need more are written out in full below. It holds the table by reference
    // and is used only within this function.
    auto state_command = [&](std::string_view name, std::vector<Param> params, Body body) {
        table.add({.name = name,
                   .mode = Mode::async,
                   .takes = Takes::state,
                   .params = std::move(params),
                   .body = std::move(body)});
    };
    state_command("clear_mods", {}, clear_mods);
    state_command("clear_profile_mods", {{"profileId"}}, clear_profile_mods);
    state_command("remove_custom_mod", {{"profileId"}, {"slug"}}, remove_custom_mod);
    state_command("get_installed_mods", {}, get_installed_mods);
    state_command("get_profile_custom_mods", {{"profileId"}}, get_profile_custom_mods);
    state_command("get_profile_mod_files", {{"profileId"}}, get_profile_mod_files);
    state_command("remove_profile_mod_file", {{"profileId"}, {"filename"}}, remove_profile_mod_file);
    state_command("install_manual_mod", {{"profileId"}, {"sourcePath"}}, install_manual_mod);
    state_command("update_fabric_components", {{"profileId"}}, update_fabric_components);
    // The repair downloads, so it runs as a transfer of its own: a pause or cancel left over from
    // before does not hold it, and the page's pause and cancel reach it.
    table.add({.name = "repair_mod_preset_compatibility",
               .mode = Mode::async,
               .takes = Takes::state,
               .params = {{"profileId"}, {"presetId"}, {"minecraftVersion"}, {"modLoader"}},
               .transfer = true,
               .body = repair_mod_preset_compatibility});

    // The installs announce themselves before the transfer opens, so a pause or cancel left over
    // from an earlier transfer cannot reach them.
    table.add({.name = "install_custom_mod",
               .mode = Mode::async,
               .takes = Takes::state_and_app,
               .params = {{"profileId"},
                          {"slug"},
                          {"minecraftVersion"},
                          {"installDependencies", Kind::optional_flag},
                          {"modLoader", Kind::optional_text}},
               .prepare = [](Call& call) -> Result<void> {
                   // Opens the progress at 10 percent; the next event from this file is the body's
                   // 100. The slug can be read here because the arguments are already on the call
                   // when prepare runs.
                   call.emit(kModProgress,
                             progress("installing", 10, "Installing " + call.args.text("slug")));
                   return {};
               },
               .transfer = true,
               .body = install_custom_mod});
    table.add({.name = "install_mod_preset",
               .mode = Mode::async,
               .takes = Takes::state_and_app,
               .params = {{"profileId"}, {"presetId"}, {"minecraftVersion"}, {"modLoader"}},
               .prepare = [](Call& call) -> Result<void> {
                   call.emit(kModProgress,
                             progress("installing", 5, "Preparing SkerryClient performance pack"));
                   return {};
               },
               .transfer = true,
               .body = install_mod_preset});
    // Declares no state, since the lookup works from the arguments alone and needs no application
    // paths.
    table.add({.name = "get_mod_dependencies",
               .mode = Mode::async,
               .params = {{"slug"}, {"minecraftVersion"}, {"profileId"}, {"modLoader", Kind::optional_text}},
               .body = get_mod_dependencies});
    table.add({.name = "get_preset_compatibility",
               .mode = Mode::async,
               .params = {{"minecraftVersion"}, {"modLoader"}},
               .body = get_preset_compatibility});
}

}  // namespace skerryclient_lib::commands
