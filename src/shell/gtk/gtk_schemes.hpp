#pragma once
// The view's URL schemes: "skerry" serves the embedded front-end, "asset" serves local files that
// the asset scope allows.
#include <webkit2/webkit2.h>

#include <memory>

#include "shell/app.hpp"
#include "shell/asset_scope.hpp"

namespace skerryclient_lib::shell::gtk {

inline constexpr const char* kAppScheme = "skerry";
inline constexpr const char* kAppOrigin = "skerry://localhost";

// Both must outlive the context.
void register_schemes(WebKitWebContext* context, const Application& app, const AssetScope& scope);

// True for a page served from the embedded assets.
bool is_app_url(const char* uri);

}  // namespace skerryclient_lib::shell::gtk
