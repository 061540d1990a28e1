#pragma once
// A Microsoft account's skin and cape on the Minecraft services. The operations take the access
// token and never touch the accounts file; the commands do that.
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::skin {

// The URL of the "ACTIVE" skin of a profile reply (else the first skin), if any.
std::optional<std::string> active_texture_url(const Json& profile);
// "errorMessage" (only when text), else "error" (when text), of a refused request's body.
std::optional<std::string> api_error_message(const Json& body);

// The multipart body of an upload: the "variant" text part, then the "file" part (image/png).
std::string skin_upload_form(const std::string& boundary, const std::string& variant, std::string_view png,
                             const std::string& file_name);

// Uploads checked PNG bytes as the account's skin; the new active skin's URL.
Result<std::string> upload_skin_png(const std::string& access_token, std::string_view png, std::string_view variant,
                                    const std::string& upload_file_name);
Result<std::string> upload_microsoft_skin(const std::string& access_token, const std::string& file_path,
                                          std::string_view variant);
Result<std::string> upload_microsoft_skin_url(const std::string& access_token, const std::string& skin_url,
                                              std::string_view variant);
Result<std::string> upload_microsoft_skin_data_url(const std::string& access_token, const std::string& data_url,
                                                   std::string_view variant);
// Selects the cape (an id with content) or clears it; the profile read after the change.
Result<Json> set_microsoft_cape(const std::string& access_token, const std::optional<std::string>& cape_id);

// "data:image/png;base64,..." of a chosen skin file, after the skin check.
Result<std::string> read_skin_data_url(const std::string& file_path);

}  // namespace skerryclient_lib::skin
