#pragma once
// Images the launcher ships: the default offline skin and the no-cape guard. Both are drawn here
// (our own artwork) and encoded once.
#include <string>

namespace skerryclient_lib::skin {

// A 64x64 RGBA skin that passes the skin check.
const std::string& default_offline_skin_png();

// A 64x32 RGBA image whose every pixel is fully transparent.
const std::string& no_cape_guard_png();

}  // namespace skerryclient_lib::skin
