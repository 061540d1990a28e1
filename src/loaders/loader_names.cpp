#include "loaders/loader_names.hpp"

#include "base/text.hpp"
#include "core/slugify.hpp"

namespace skerryclient_lib::loaders {

std::string default_loader_version() {
    return "latest";
}

std::string normalise_name(std::string_view loader) {
    return text::ascii_lower(text::trim(loader));
}

bool is_latest(std::string_view version) {
    return text::ascii_equals_ignoring_case(version, "latest");
}

bool needs_settling(const std::optional<std::string>& version) {
    return !version || text::trim(*version).empty() || is_latest(*version);
}

std::optional<std::string> version_id(std::string_view minecraft_version, std::string_view loader,
                                      std::string_view loader_version) {
    if (loader == "forge") return std::string(minecraft_version) + "-forge-" + std::string(loader_version);
    if (loader == "neoforge") return "neoforge-" + std::string(loader_version);
    if (loader == "fabric")
        return "fabric-loader-" + slugify(loader_version) + "-" + slugify(minecraft_version);
    return std::nullopt;
}

}  // namespace skerryclient_lib::loaders
