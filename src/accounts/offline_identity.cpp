#include "accounts/offline_identity.hpp"

#include <algorithm>

#include "base/digest.hpp"
#include "base/uuid.hpp"

namespace skerryclient_lib::accounts {

bool is_valid_player_name(std::string_view name) {
    if (name.size() < 3 || name.size() > 16) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

Result<std::string> get_offline_uuid_command(std::string_view username) {
    if (!is_valid_player_name(username))
        return fail("Username must be 3–16 characters and use only letters, numbers, or underscores.");
    const auto md5 = digest::of_bytes(digest::Algorithm::md5, "OfflinePlayer:" + std::string(username));
    std::array<std::uint8_t, 16> bytes{};
    std::copy_n(md5.begin(), 16, bytes.begin());
    return uuid::Uuid::from_md5_bytes(bytes).hyphenated();
}

}  // namespace skerryclient_lib::accounts
