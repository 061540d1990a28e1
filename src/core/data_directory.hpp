#pragma once
// Wiping the launcher's own files: everything below the root goes, then the layout is rebuilt.
#include "base/result.hpp"
#include "core/paths.hpp"

namespace skerryclient_lib::paths {

// Removes every entry of `root` (links are unlinked, never followed), then runs `ensure`. The
// first failure stops it; what was removed stays removed.
Result<void> clear_root(const AppPaths& paths);

}  // namespace skerryclient_lib::paths
