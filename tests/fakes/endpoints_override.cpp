/*
 * Swaps the process's endpoint table for one made of test servers while an object lives. The
 * constructor saves two environment variables, writes a JSON file of role to base URL, points the
 * variables at it and at the test CA, and reloads; the destructor puts them back and reloads
 * again. The environment belongs to the whole process, so nested overrides must end in reverse
 * order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include <unistd.h>

#include "config/endpoints.hpp"
#include "fake_server.hpp"

namespace skerry_test {
namespace {

std::optional<std::string> get_env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

void put_env(const char* name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

void reload() {
    auto loaded = skerryclient_lib::endpoints::load_from_environment();
    if (!loaded) ADD_FAILURE() << "endpoints did not load: " << loaded.error().chain();
}

}  // namespace

EndpointsOverride::EndpointsOverride(std::map<std::string, std::string> role_to_base)
    : saved_endpoints_(get_env("SKERRYCLIENT_ENDPOINTS")), saved_ca_file_(get_env("SKERRYCLIENT_CA_FILE")) {
    static std::atomic<int> counter{0};
    std::error_code ec;
    file_ = std::filesystem::temp_directory_path(ec) /
            ("skerry-endpoints-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".json");
    // Roles the test does not serve go to a closed loopback port, so nothing a test runs reaches a real
    // host; a role this build leaves unconfigured stays so.
    skerryclient_lib::Json doc = skerryclient_lib::Json::object();
    for (const auto& role : skerryclient_lib::endpoints::roles())
        if (!role.base.empty()) doc[role.key] = "https://127.0.0.1:9";
    // Runs after the defaults, so a base given by the test replaces the closed port.
    for (auto& [role, base] : role_to_base) doc[role] = base;
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // reload.
    std::ofstream(file_) << doc.dump(2);
    put_env("SKERRYCLIENT_ENDPOINTS", file_.string());
    put_env("SKERRYCLIENT_CA_FILE", test_ca_file());
    reload();
}

EndpointsOverride::~EndpointsOverride() {
    put_env("SKERRYCLIENT_ENDPOINTS", saved_endpoints_);
    put_env("SKERRYCLIENT_CA_FILE", saved_ca_file_);
    std::error_code ec;
    std::filesystem::remove(file_, ec);
    reload();
}

}  // namespace skerry_test
