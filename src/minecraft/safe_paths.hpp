#pragma once
// Names that come from documents or from the page and end up in paths under the game directory.
// Each is checked before anything is created, written or deleted in its name.
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace skerryclient_lib::minecraft {

// One path component: not empty, not "." or "..", no "/", "\" or NUL.
bool is_safe_component(std::string_view name);
// A relative path that stays inside its folder: no leading "/", no empty, "." or ".." part, no NUL;
// "\" counts as a separator.
bool is_safe_relative_path(std::string_view path);
// Exactly 40 hexadecimal digits.
bool is_sha1_hex(std::string_view text);

// "Invalid {what}: {name}" unless the name is one safe component.
Result<void> check_component(std::string_view what, std::string_view name);
Result<void> check_version_id(std::string_view version_id);

}  // namespace skerryclient_lib::minecraft
