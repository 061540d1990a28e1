// Mod-loader commands: the version lists, the installs, whether a loader is installed, and the
// preparation of a profile's loader.
#include <fmt/format.h>

#include "base/text.hpp"
#include "commands/frame.hpp"
#include "core/app_state.hpp"
#include "core/profiles.hpp"
#include "core/settings.hpp"
#include "loaders/install.hpp"
#include "loaders/installed.hpp"
#include "loaders/loader_names.hpp"
#include "loaders/versions.hpp"
#include "runtimes/java.hpp"
#include "runtimes/temurin.hpp"

namespace skerryclient_lib::commands {

namespace {

// Registers the commands that list, install and check mod loaders, and turns their arguments into
// calls on the loaders module. Handlers that need the game directory derive it here from the
// current settings on every call. The plain installs and the profile preparation share
// install_options, which supplies the download concurrency and a way to find or fetch Java. The
// preparation takes its versions from a stored profile, reuses a loader that is already there, and
// checks after an install that the loader can really be found.
std::filesystem::path game_dir(Call& call) {
    return settings::game_directory(call.state().paths, call.state().hardware);
}

// The installers run with the launcher's own runtime for the game's Java; when that runtime is
// not installed yet it is downloaded first.
loaders::InstallOptions install_options(Call& call) {
    loaders::InstallOptions options;
    options.download_concurrency =
        settings::download_concurrency(settings::load(call.state().paths, call.state().hardware));
    // The callback holds its own copy of the paths and no reference to the call, so it stays valid
    // after this function has returned the options.
    options.java = [paths = call.state().paths](std::string_view minecraft_version,
                                                std::string_view loader) -> Result<std::filesystem::path> {
        const std::uint32_t major = java::required_major(minecraft_version, loader);
        // The first runtime that has the right major version, is marked installed and has a path
        // wins, and nothing is downloaded. An entry that lacks one of the three is passed over.
        for (const auto& runtime : java::list_bundled(paths))
            if (runtime.major_version == major && runtime.installed && runtime.path)
                return std::filesystem::path(*runtime.path);
        SKERRY_TRY(executable, java::download_temurin_runtime(paths, major));
        return std::filesystem::path(executable);
    };
    return options;
}

// An empty version is passed on as it is, which leaves the choice to loaders::install. The reply
// is the value that install returns, the same one prepare_profile_mod_loader reports as the loader
// version.
Reply install_loader(Call& call, std::string_view loader, std::optional<std::string> version) {
    const paths::AppPaths paths = call.state().paths;
    SKERRY_TRY(installed, loaders::install(paths, game_dir(call), call.args.text("minecraftVersion"), loader,
                                           version, install_options(call)));
    return OrderedJson(installed);
}

// Builds both forms of an install command. With false, install_forge declares only
// minecraftVersion and hands on no version; with true, install_forge_version also declares
// loaderVersion and reads it.
Command install_command(std::string_view name, std::string_view loader, bool with_version) {
    Command command{.name = name, .mode = Mode::async, .takes = Takes::state, .transfer = true};
    command.params = {{"minecraftVersion"}};
    if (with_version) command.params.push_back({"loaderVersion"});
    // The loader is captured as a view, so it must point at text that lives as long as the command
    // does. The string literals passed at registration meet this.
    command.body = [loader, with_version](Call& call) {
        return install_loader(call, loader,
                              with_version ? std::optional(call.args.text("loaderVersion")) : std::nullopt);
    };
    return command;
}

Reply mod_loader_versions(Call& call) {
    SKERRY_TRY(list, loaders::versions(call.args.text("minecraftVersion"), call.args.text("modLoader")));
    return OrderedJson(list);
}

// Shared by the three checks with a fixed loader name. It asks about the Minecraft version and
// loader alone, while mod_loader_version_installed can also ask for one loader version.
Reply installed_answer(Call& call, std::string_view loader) {
    return loaders::is_version_installed(game_dir(call), call.args.text("minecraftVersion"), loader);
}

Reply mod_loader_version_installed(Call& call) {
    // Lower-casing makes "Fabric" and "fabric" ask the same question. It changes nothing else
    // about the name.
    const std::string loader = text::ascii_lower(call.args.text("modLoader"));
    return loaders::installed_version(game_dir(call), call.args.text("minecraftVersion"), loader,
                                      call.args.optional_text("loaderVersion"));
}

Reply prepare_profile_mod_loader(Call& call) {
    const paths::AppPaths paths = call.state().paths;
    const auto dir = game_dir(call);
    SKERRY_TRY(found, profiles::get(paths, call.args.text("profileId")));
    if (!found) return fail("Profile not found");
    const models::Profile& profile = *found;
    std::string loader = loaders::normalise_name(profile.mod_loader);
    // The loader is captured by reference, so a name changed after this point still reaches the
    // reply; the vanilla branch below depends on that.
    auto answer = [&](OrderedJson loader_version, bool reused) {
        OrderedJson out = OrderedJson::object();
        out["installed"] = true;
        out["loader"] = loader;
        out["loaderVersion"] = std::move(loader_version);
        out["minecraftVersion"] = profile.version;
        out["reused"] = reused;
        return out;
    };
    // An empty name, "none" and "vanilla" all mean that there is nothing to install. They are
    // answered as "vanilla" with a null version and reused set to true.
    if (loader.empty() || loader == "none" || loader == "vanilla") {
        loader = "vanilla";
        return answer(nullptr, true);
    }
    // Other names are refused here, before the game directory is searched or an install begins.
    if (loader != "fabric" && loader != "forge" && loader != "neoforge")
        return fail("Unsupported mod loader: " + loader);
    // The reply carries the version stored in the profile, not the one found, so it is null when
    // the profile names no version.
    if (loaders::installed_version(dir, profile.version, loader, profile.loader_version))
        return answer(profile.loader_version ? OrderedJson(*profile.loader_version) : OrderedJson(nullptr),
                      true);
    SKERRY_TRY(installed, loaders::install(paths, dir, profile.version, loader, profile.loader_version,
                                           install_options(call)));
    // An install that returns without an error is not enough: the exact version it reported must
    // also be found in the game directory, or the command fails.
    if (!loaders::installed_version(dir, profile.version, loader, installed))
        return fail(fmt::format("{} {} did not create a usable launcher profile for Minecraft {}", loader,
                                installed, profile.version));
    return answer(installed, false);
}

}  // namespace

void add_loader_commands(CommandTable& table) {
    table.add(install_command("install_fabric", "fabric", false));
    table.add(install_command("install_fabric_version", "fabric", true));
    table.add(install_command("install_forge", "forge", false));
    table.add(install_command("install_forge_version", "forge", true));
    table.add(install_command("install_neoforge", "neoforge", false));
    table.add(install_command("install_neoforge_version", "neoforge", true));
    table.add({.name = "get_mod_loader_versions",
               .mode = Mode::async,
               .params = {{"minecraftVersion"}, {"modLoader"}},
               .body = mod_loader_versions});
    // Marked as a transfer like the installs, because it downloads when the loader is not there
    // yet.
    table.add({.name = "prepare_profile_mod_loader",
               .mode = Mode::async,
               .takes = Takes::state,
               .params = {{"profileId"}},
               .transfer = true,
               .body = prepare_profile_mod_loader});
    table.add({.name = "is_fabric_installed",
               .takes = Takes::state,
               .params = {{"minecraftVersion"}},
               .body = [](Call& call) { return installed_answer(call, "fabric"); }});
    table.add({.name = "is_forge_installed",
               .takes = Takes::state,
               .params = {{"minecraftVersion"}},
               .body = [](Call& call) { return installed_answer(call, "forge"); }});
    table.add({.name = "is_neoforge_installed",
               .takes = Takes::state,
               .params = {{"minecraftVersion"}},
               .body = [](Call& call) { return installed_answer(call, "neoforge"); }});
    table.add({.name = "is_mod_loader_version_installed",
               .takes = Takes::state,
               .params = {{"minecraftVersion"}, {"modLoader"}, {"loaderVersion", Kind::optional_text}},
               .body = mod_loader_version_installed});
}

}  // namespace skerryclient_lib::commands
