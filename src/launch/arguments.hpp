#pragma once
// Argument lists of version JSONs and loader profiles, and the launch placeholders.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"

namespace skerryclient_lib::launch {

// A modern "arguments" list (texts and rule-guarded objects) as plain texts for this machine.
std::vector<std::string> expand_argument_list(const std::vector<Json>& entries);
// The legacy "minecraftArguments" text split on white space, with double quotes and, inside
// them, backslash escapes.
std::vector<std::string> split_argument_text(std::string_view text);

}  // namespace skerryclient_lib::launch

namespace skerryclient_lib::minecraft {

using PlaceholderTable = std::vector<std::pair<std::string, std::string>>;

// Every key replaced by its value in one pass: a value is never searched for keys again, so a
// user name such as "${auth_access_token}" cannot expand into the token.
std::string substitute_placeholders(std::string_view text, const PlaceholderTable& table);

// False for the options the launcher sets itself (heap, native folders, brand).
bool keep_jvm_argument(std::string_view argument);

}  // namespace skerryclient_lib::minecraft
