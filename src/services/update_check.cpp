#include "services/update_check.hpp"

#include <thread>

#include "base/http.hpp"
#include "base/text.hpp"
#include "base/url.hpp"
#include "base/uuid.hpp"
#include "config/endpoints.hpp"
#include "services/build_identity.hpp"
#include "services/control_plane.hpp"

namespace skerryclient_lib::commands {
namespace {

Result<http::Response> attempt(http::Client& client, const http::Request& request) {
    SKERRY_TRY(response, client.send(request));
    if (response.status >= 400) return fail("HTTP status " + std::to_string(response.status) + " for update manifest");
    return response;
}

}  // namespace

Result<Json> launcher_build_manifest_on(std::string_view base, std::chrono::milliseconds retry_delay) {
    SKERRY_TRY(endpoint, api_endpoint_on(base, "api/v1/launcher/build/" + std::string(kUpdatePlatformKey)));
    SKERRY_TRY(parsed, url::parse(endpoint));
    // The manifest carries the digest that the whole update is checked against.
    if (!url::is_https_or_loopback(parsed)) return fail("SkerryClient launcher update manifest must use HTTPS");

    std::string target = parsed.text;
    const std::string query = "current=" + http::form_encode(launcher_build_id()) +
                              "&check=" + http::form_encode(uuid::Uuid::new_v4().hyphenated());
    if (auto hash = target.find('#'); hash != std::string::npos) target.erase(hash);
    target += parsed.query.empty() ? "?" : "&";
    target += query;

    http::Client client(http::ClientOptions{.connect_timeout = std::chrono::seconds(6),
                                            .total_timeout = std::chrono::seconds(15)});
    http::Request request;
    request.url = target;
    request.headers = {{"Cache-Control", "no-cache, no-store, max-age=0"}, {"Pragma", "no-cache"}};

    auto response = attempt(client, request);
    if (!response) {
        std::this_thread::sleep_for(retry_delay);
        response = attempt(client, request);
        if (!response)
            return fail("SkerryClient launcher update manifest is temporarily unavailable", std::move(response.error()));
    }
    SKERRY_TRY(value, parse_json(response->body));
    if (value.is_object()) {
        value["currentBuild"] = std::string(launcher_build_id());
        value["currentVersion"] = std::string(launcher_version());
    }
    return value;
}

Result<Json> launcher_build_manifest(std::chrono::milliseconds retry_delay) {
    return launcher_build_manifest_on(endpoints::base("controlPlane"), retry_delay);
}

Json update_environment(const std::optional<std::filesystem::path>& executable) {
    Json out;
    out["strategy"] = "self-replace";
    out["installKind"] = "macos-app-bundle";
    out["hostKind"] = "macos";
    out["distroId"] = nullptr;
    out["currentBuild"] = std::string(launcher_build_id());
    out["currentVersion"] = std::string(launcher_version());
    out["currentExecutable"] = executable ? Json(text::from_utf8_lossy(executable->native())) : Json(nullptr);
    out["reason"] = "SkerryClient downloads a verified build inside the launcher, then replaces SkerryClient.app after exit.";
    return out;
}

}  // namespace skerryclient_lib::commands
