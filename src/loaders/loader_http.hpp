#pragma once
// The client the loader services are asked with: a fresh one per request, 8 s to connect and 25 s
// for the whole request.
#include <string>
#include <string_view>

#include "base/http.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::loaders {

http::ClientOptions loader_client_options();

// GET of `url`: the body, or the client's error, or "HTTP status N for URL" for a status of 400 or more.
Result<std::string> fetch_text(std::string_view url);

// The loader services' URLs. Version texts are percent-encoded into their path segments.
std::string fabric_list_url(std::string_view minecraft_version);
std::string fabric_profile_url(std::string_view minecraft_version, std::string_view loader_version);
std::string forge_promotions_url();
std::string forge_metadata_url();
std::string neoforge_metadata_url();
std::string forge_installer_url(std::string_view minecraft_version, std::string_view loader_version);
std::string neoforge_installer_url(std::string_view loader_version);

}  // namespace skerryclient_lib::loaders
