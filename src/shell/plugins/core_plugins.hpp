#pragma once
// The shell's own plugins: app (identity), event (page subscriptions and emits), window (queries),
// and the core sets the permission table names but the launcher never uses.
#include <memory>
#include <vector>

#include "shell/plugin.hpp"

namespace skerryclient_lib::shell {

struct Context;

std::vector<std::unique_ptr<Plugin>> make_core_plugins(const Context& context);

}  // namespace skerryclient_lib::shell
