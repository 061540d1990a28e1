#pragma once
// Copies a Minecraft services profile reply onto an account's "profile": name, id, active skin
// and its model, active cape and the capes owned.
#include "base/json.hpp"

namespace skerryclient_lib::commands {

// Changes `account` in place; members of the wrong type are skipped. Cannot fail.
void apply_minecraft_profile(Json& account, const Json& reply);

}  // namespace skerryclient_lib::commands
