#include "content/mod_bridge.hpp"

#include <vector>

#include "content/client.hpp"
#include "content/record.hpp"
#include "core/storage.hpp"

namespace skerryclient_lib::content {

Result<Json> install_managed_mod(const paths::AppPaths&, std::string_view, std::string_view, std::string_view,
                                 std::string_view, std::string_view, const std::optional<std::string>&) {
    return fail("Modrinth mod installation is not available in this build");
}

Result<void> remove_managed_mod(const paths::AppPaths& paths, std::string_view profile_id, std::string_view key) {
    const auto game_dir = game_directory(paths, profile_id);
    auto lock = lock_records(game_dir);
    const auto file = game_dir / kManagedModsFile;
    std::vector<Json> kept;
    std::vector<std::string> names;
    for (auto& e : fs::read_json(file, std::vector<Json>{})) {
        const bool drop = e.is_object() && (string_at(e, "slug") == std::string(key) || string_at(e, "project_id") == std::string(key));
        if (!drop) {
            kept.push_back(std::move(e));
            continue;
        }
        if (auto name = string_at(e, "filename")) names.push_back(*name);
    }
    for (const auto& name : names) {
        const auto last = plain_last_component(name);
        if (!last) return fail("Invalid mod filename");
        std::error_code ec;
        std::filesystem::remove(game_dir / "mods" / *last, ec);
    }
    return fs::write_json_atomic(file, kept);
}

}  // namespace skerryclient_lib::content
