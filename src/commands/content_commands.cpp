// Modrinth content commands: catalogue look-ups, installation, the installed listing, removal
// and updates of a profile's content.
#include "commands/frame.hpp"
#include "content/catalog.hpp"
#include "content/install.hpp"
#include "content/installed.hpp"
#include "content/manage.hpp"
#include "content/modpack.hpp"
#include "core/app_state.hpp"
#include "transfer/transfer_control.hpp"

namespace skerryclient_lib::commands {

namespace {

// The opening event from announce_install and the closing one from install_content both go out
// under this name, so a page listening for one gets the other.
constexpr std::string_view kProgressEvent = "content-install-progress";

// Builds the catalogue query for whichever content type the call names. Sorting and paging get
// fallbacks here, while an absent modLoader is passed on as absent, which leaves it to the search
// to decide what no loader means.
Reply search_content(Call& call) {
    content::SearchQuery q;
    q.query = call.args.text("query");
    q.content_type = call.args.text("contentType");
    q.minecraft_version = call.args.text("minecraftVersion");
    q.loader = call.args.optional_text("modLoader");
    q.sort_by = call.args.optional_text("sortBy").value_or("downloads");
    q.sort_order = call.args.optional_text("sortOrder").value_or("desc");
    // Limit and offset fall back separately: a call with neither asks for 20 results from 0, and
    // one with only offset 40 asks for 20 from 40.
    q.limit = call.args.optional_u64("limit").value_or(20);
    q.offset = call.args.optional_u64("offset").value_or(0);
    return content::search_modrinth(q);
}

// The mods-only search. It fixes the content type and falls back to fabric when no loader is
// given, where search_content would pass on an absent loader. It leaves the sort fields alone, so
// whatever SearchQuery starts with applies.
Reply search_mods(Call& call) {
    content::SearchQuery q;
    q.query = call.args.text("query");
    q.content_type = "mod";
    q.minecraft_version = call.args.text("minecraftVersion");
    q.loader = call.args.optional_text("loader").value_or("fabric");
    q.limit = call.args.optional_u64("limit").value_or(20);
    q.offset = call.args.optional_u64("offset").value_or(0);
    return content::search_modrinth(q);
}

// Runs as the entry's prepare step, after the arguments are decoded but before the transfer is
// opened and install_content starts. It returns success whatever follows, so a page can see this
// 10 percent event and then a rejection, with no closing event in between.
Result<void> announce_install(Call& call) {
    call.emit(std::string(kProgressEvent), Json{{"message", "Installing " + call.args.text("slug")},
                                                {"percentage", 10},
                                                {"stage", "installing"}});
    return {};
}

Reply install_content(Call& call) {
    // The frame has already opened this call's transfer when the body starts, so the checkpoint
    // speaks for this install. An error from it ends the call before the request is built or the
    // profile is touched.
    SKERRY_CHECK(transfer_control::checkpoint());
    content::InstallRequest r;
    r.profile_id = call.args.text("profileId");
    r.project_id = call.args.text("projectId");
    r.slug = call.args.text("slug");
    r.content_type = call.args.text("contentType");
    r.minecraft_version = call.args.text("minecraftVersion");
    r.loader = call.args.optional_text("modLoader");
    r.world_name = call.args.optional_text("worldName");
    // Replacing existing content has to be asked for: a missing or null flag counts as false.
    r.replace = call.args.optional_flag("replaceExistingContent").value_or(false);
    r.version_id = call.args.optional_text("versionId");
    // On failure this returns the error at once, so the "complete" event below is sent only for an
    // install that succeeded; the page learns of a failure from the rejected call.
    SKERRY_TRY(entry, content::install_modrinth(call.state().paths, r));
    // Sent before the return, and events keep their order with the answer, so the page sees 100
    // percent before the call resolves with the installed entry.
    call.emit(std::string(kProgressEvent),
              Json{{"message", "Installed " + r.slug}, {"percentage", 100}, {"stage", "complete"}});
    return entry;
}

// Removes one item from the profile. An absent worldName is passed on as absent rather than turned
// into an empty name.
Reply remove_content(Call& call) {
    // The request is filled by position, so this order has to follow the one RemovalRequest
    // declares. The first three values are all strings, and swapping two of them would still
    // compile.
    content::RemovalRequest r{call.args.text("slug"), call.args.text("contentType"), call.args.text("provider"),
                              call.args.optional_text("worldName")};
    return content::remove(call.state().paths, call.args.text("profileId"), r);
}

}  // namespace

// Registers the content commands. A parameter written with a key alone is Kind::text and therefore
// required. Each body must read its keys with the accessor of the declared kind, since Args throws
// on any other, so a key or kind changed in an entry must change in its body too. The order of
// params is the decoding order and decides which argument a bad call is rejected for. An entry
// without takes gets no state, so its body must not call call.state().
void add_content_commands(CommandTable& table) {
    table.add({.name = "get_profile_worlds",
               .mode = Mode::async,
               .takes = Takes::state,
               .params = {{"profileId"}},
               .body = [](Call& call) -> Reply { return content::worlds(call.state().paths, call.args.text("profileId")); }});
    // worldName is the one argument a caller may leave out; missing and null reach
    // content::installed alike, as an absent value.
    table.add({.name = "get_installed_content",
               .mode = Mode::async,
               .takes = Takes::state,
               .params = {{"profileId"}, {"contentType"}, {"worldName", Kind::optional_text}},
               .body = [](Call& call) -> Reply {
                   return content::installed(call.state().paths, call.args.text("profileId"), call.args.text("contentType"),
                                             call.args.optional_text("worldName"));
               }});
    // Takes the same arguments as get_installed_content, so a page can ask for the listing and its
    // updates with one payload.
    table.add({.name = "get_content_updates",
               .mode = Mode::async,
               .takes = Takes::state,
               .params = {{"profileId"}, {"contentType"}, {"worldName", Kind::optional_text}},
               .body = [](Call& call) -> Reply {
                   return content::updates(call.state().paths, call.args.text("profileId"), call.args.text("contentType"),
                                           call.args.optional_text("worldName"));
               }});
    // Works without the launcher state, since the query is built from the arguments alone. The
    // loader key here is "loader", not the "modLoader" of the other entries; sent under the wrong
    // name it is ignored and the fabric fallback applies.
    table.add({.name = "search_modrinth_mods",
               .mode = Mode::async,
               .params = {{"query"},
                          {"minecraftVersion"},
                          {"loader", Kind::optional_text},
                          {"limit", Kind::optional_u64},
                          {"offset", Kind::optional_u64}},
               .body = search_mods});
    table.add({.name = "search_modrinth_content",
               .mode = Mode::async,
               .params = {{"query"},
                          {"contentType"},
                          {"minecraftVersion"},
                          {"modLoader", Kind::optional_text},
                          {"sortBy", Kind::optional_text},
                          {"sortOrder", Kind::optional_text},
                          {"limit", Kind::optional_u64},
                          {"offset", Kind::optional_u64}},
               .body = search_content});
    // prepare and transfer belong together here: the first event goes out before the transfer
    // opens, and the checkpoint in the body relies on the transfer being open. The app is declared
    // besides the state because both steps emit events.
    table.add({.name = "install_modrinth_content",
               .mode = Mode::async,
               .takes = Takes::state_and_app,
               .params = {{"profileId"},
                          {"projectId"},
                          {"slug"},
                          {"contentType"},
                          {"minecraftVersion"},
                          {"modLoader", Kind::optional_text},
                          {"worldName", Kind::optional_text},
                          {"replaceExistingContent", Kind::optional_flag},
                          {"versionId", Kind::optional_text}},
               .prepare = announce_install,
               .transfer = true,
               .body = install_content});
    table.add({.name = "remove_installed_content",
               .mode = Mode::async,
               .takes = Takes::state,
               .params = {{"profileId"}, {"slug"}, {"contentType"}, {"provider"}, {"worldName", Kind::optional_text}},
               .body = remove_content});
    // Both the game version and the loader may be left out, so versions can be listed before the
    // user has settled on either.
    table.add({.name = "list_modpack_versions",
               .mode = Mode::async,
               .params = {{"provider"},
                          {"projectId"},
                          {"slug"},
                          {"minecraftVersion", Kind::optional_text},
                          {"modLoader", Kind::optional_text}},
               .body = [](Call& call) -> Reply {
                   return content::list_modpack_versions(call.args.text("provider"), call.args.text("projectId"),
                                                         call.args.text("slug"), call.args.optional_text("minecraftVersion"),
                                                         call.args.optional_text("modLoader"));
               }});
    // Takes the arguments of list_modpack_versions plus an optional versionId, so a version picked
    // from that list can be resolved with the same payload; the choice made without one is left to
    // content::resolve_modpack.
    table.add({.name = "resolve_modpack_profile",
               .mode = Mode::async,
               .params = {{"provider"},
                          {"projectId"},
                          {"slug"},
                          {"minecraftVersion", Kind::optional_text},
                          {"modLoader", Kind::optional_text},
                          {"versionId", Kind::optional_text}},
               .body = [](Call& call) -> Reply {
                   return content::resolve_modpack(call.args.text("provider"), call.args.text("projectId"),
                                                   call.args.text("slug"), call.args.optional_text("minecraftVersion"),
                                                   call.args.optional_text("modLoader"), call.args.optional_text("versionId"));
               }});
    // Unlike the two modpack entries above, this one requires minecraftVersion, and a call without
    // it is rejected before the body runs; only the loader may be absent.
    table.add({.name = "check_content_compatibility",
               .mode = Mode::async,
               .params = {{"provider"},
                          {"projectId"},
                          {"slug"},
                          {"contentType"},
                          {"minecraftVersion"},
                          {"modLoader", Kind::optional_text}},
               .body = [](Call& call) -> Reply {
                   return content::check_compatibility(call.args.text("provider"), call.args.text("projectId"),
                                                       call.args.text("slug"), call.args.text("minecraftVersion"),
                                                       call.args.optional_text("modLoader"));
               }});
    table.add({.name = "get_modrinth_content_details",
               .mode = Mode::async,
               .params = {{"projectId"}, {"slug"}, {"contentType"}, {"minecraftVersion"}, {"modLoader", Kind::optional_text}},
               .body = [](Call& call) -> Reply {
                   return content::project_details(call.args.text("projectId"), call.args.text("slug"),
                                                   call.args.text("contentType"), call.args.text("minecraftVersion"),
                                                   call.args.optional_text("modLoader"));
               }});
    // includePrereleases is handed on as an optional, not settled to true or false here, so
    // content::content_versions can tell a missing flag from an explicit false.
    table.add({.name = "list_modrinth_content_versions",
               .mode = Mode::async,
               .params = {{"projectId"},
                          {"slug"},
                          {"minecraftVersion"},
                          {"modLoader", Kind::optional_text},
                          {"includePrereleases", Kind::optional_flag}},
               .body = [](Call& call) -> Reply {
                   return content::content_versions(call.args.text("projectId"), call.args.text("slug"),
                                                    call.args.text("minecraftVersion"), call.args.optional_text("modLoader"),
                                                    call.args.optional_flag("includePrereleases"));
               }});
}

}  // namespace skerryclient_lib::commands
