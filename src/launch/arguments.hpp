#pragma once
// The launch placeholders and the options the launcher sets itself.
#include <string>
#include <string_view>
#include <utility>
#include <vector>


namespace skerryclient_lib::minecraft {

using PlaceholderTable = std::vector<std::pair<std::string, std::string>>;

// Every key replaced by its value in one pass: a value is never searched for keys again, so a
// user name such as "${auth_access_token}" cannot expand into the token.
std::string substitute_placeholders(std::string_view text, const PlaceholderTable& table);

// False for the options the launcher sets itself (heap, native folders, brand).
bool keep_jvm_argument(std::string_view argument);

}  // namespace skerryclient_lib::minecraft
