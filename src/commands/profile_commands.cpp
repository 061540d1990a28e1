// Profile commands: thin wrappers over the profile store.
#include "commands/data_commands.hpp"
#include "core/app_state.hpp"
#include "core/profile_options.hpp"
#include "core/profiles.hpp"

namespace skerryclient_lib::commands {

namespace {

// Connects the page's profile commands to the profile store. Handlers copy the arguments into a
// request or pass them on, give the store the application paths, and turn returned profiles into
// JSON with to_json, so a listed profile and a single one look the same. Failures of the store
// become the reply, and operations without a result answer null. The list keeps the store's order,
// and an empty store gives an empty array, not null.
OrderedJson profile_list(const std::vector<models::Profile>& list) {
    OrderedJson out = OrderedJson::array();
    for (const auto& p : list) out.push_back(p.to_json());
    return out;
}

Reply get_profiles(Call& call) {
    SKERRY_TRY(list, profiles::list(call.state().paths));
    return profile_list(list);
}

// Name, version, Java path and memory are required. The optional fields stay empty when the page
// leaves them out, so the store can tell a missing value from a given one.
Reply create_profile(Call& call) {
    const Args& a = call.args;
    profiles::NewProfile request{
        .name = a.text("name"),
        .version = a.text("version"),
        .java_path = a.text("javaPath"),
        .memory = a.u32("memory"),
        .memory_auto = a.optional_flag("memoryAuto"),
        .mod_loader = a.optional_text("modLoader"),
        .mod_preset = a.optional_text("modPreset"),
        .loader_version = a.optional_text("loaderVersion"),
        .modpack_name = a.optional_text("modpackName"),
        .quick_start = a.optional_json("quickStart"),
    };
    // The reply is built from the profile the store returns, not from the request, so the page
    // sees what was really created.
    SKERRY_TRY(profile, profiles::create(call.state().paths, request));
    return profile.to_json();
}

// Takes fewer fields than create_profile: the Java path, modpack name and quick-start pack cannot
// be sent through this command.
Reply update_profile(Call& call) {
    const Args& a = call.args;
    // C++ requires designated initialisers to follow the order in which the struct declares its
    // members. That is why version comes after the memory fields here but second in
    // create_profile; reordering them breaks the build.
    profiles::ProfileChanges changes{
        .name = a.text("name"),
        .memory = a.u32("memory"),
        .memory_auto = a.optional_flag("memoryAuto"),
        .version = a.text("version"),
        .mod_loader = a.optional_text("modLoader"),
        .mod_preset = a.optional_text("modPreset"),
        .loader_version = a.optional_text("loaderVersion"),
    };
    SKERRY_TRY(profile, profiles::update(call.state().paths, a.text("id"), changes));
    return profile.to_json();
}

Reply delete_profile(Call& call) {
    SKERRY_CHECK(profiles::delete_profile(call.state().paths, call.args.text("id")));
    return nullptr;
}

// Wraps the store's result in an object under "moved", while clean_temp_profiles returns its
// result bare. The page has to read the two differently.
Reply move_profile_mods(Call& call) {
    SKERRY_TRY(moved, profiles::move_mods(call.state().paths, call.args.text("fromProfileId"),
                                          call.args.text("toProfileId")));
    return Json{{"moved", moved}};
}

Reply clear_all_profiles(Call& call) {
    SKERRY_CHECK(profiles::clear_all(call.state().paths));
    return nullptr;
}

Reply clean_temp_profiles(Call& call) {
    SKERRY_TRY(removed, profiles::clean_temporary(call.state().paths));
    return removed;
}

Reply get_selected_profile(Call& call) {
    SKERRY_TRY(profile, profiles::selected(call.state().paths));
    // Having no selected profile is a normal state, so it answers null and not an error.
    if (!profile) return nullptr;
    return profile->to_json();
}

Reply set_selected_profile(Call& call) {
    SKERRY_CHECK(profiles::select(call.state().paths, call.args.text("id")));
    return nullptr;
}

Reply copy_minecraft_settings(Call& call) {
    return profiles::copy_vanilla_settings(call.state().paths, call.args.text("profileId"));
}

// Every command in this file is built here, so they all run asynchronously with the state and
// leave transfer, prepare and finish at their defaults. Parameters and body are taken by value and
// moved into the command.
Command state_command(std::string_view name, std::vector<Param> params, Body body) {
    return Command{.name = name, .mode = Mode::async, .takes = Takes::state, .params = std::move(params),
                   .body = std::move(body)};
}

}  // namespace

void add_profile_commands(CommandTable& table) {
    table.add(state_command("get_profiles", {}, get_profiles));
    // The names and kinds listed here must agree with what the handler reads: "memory" is declared
    // as u32 and read with a.u32, and the optional kinds pair with the optional reads.
    table.add(state_command("create_profile",
                            {{"name"},
                             {"version"},
                             {"javaPath"},
                             {"memory", Kind::u32},
                             {"memoryAuto", Kind::optional_flag},
                             {"modLoader", Kind::optional_text},
                             {"modPreset", Kind::optional_text},
                             {"loaderVersion", Kind::optional_text},
                             {"modpackName", Kind::optional_text},
                             {"quickStart", Kind::optional_json}},
                            create_profile));
    // The id picks the profile to change, and name is the name it will have afterwards.
    table.add(state_command("update_profile",
                            {{"id"},
                             {"name"},
                             {"memory", Kind::u32},
                             {"memoryAuto", Kind::optional_flag},
                             {"version"},
                             {"modLoader", Kind::optional_text},
                             {"modPreset", Kind::optional_text},
                             {"loaderVersion", Kind::optional_text}},
                            update_profile));
    table.add(state_command("delete_profile", {{"id"}}, delete_profile));
    table.add(state_command("move_profile_mods", {{"fromProfileId"}, {"toProfileId"}}, move_profile_mods));
    table.add(state_command("clear_all_profiles", {}, clear_all_profiles));
    table.add(state_command("clean_temp_profiles", {}, clean_temp_profiles));
    table.add(state_command("get_selected_profile", {}, get_selected_profile));
    table.add(state_command("set_selected_profile", {{"id"}}, set_selected_profile));
    table.add(state_command("copy_minecraft_settings", {{"profileId"}}, copy_minecraft_settings));
}

}  // namespace skerryclient_lib::commands
