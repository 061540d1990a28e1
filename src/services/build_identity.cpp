#include "services/build_identity.hpp"

#include "config/app_config.hpp"

#ifndef SKERRYCLIENT_BUILD_ID
#error "SKERRYCLIENT_BUILD_ID is set by the build"
#endif

namespace skerryclient_lib::commands {

std::string_view launcher_build_id() { return SKERRYCLIENT_BUILD_ID; }

std::string_view launcher_version() { return app_config::kVersion; }

}  // namespace skerryclient_lib::commands
