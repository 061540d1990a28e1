#pragma once
// One loopback HTTPS fake answering every identity service the sign-in uses, with the endpoints
// table pointed at it. Replies are set per route; the request log tells what the launcher sent.
#include <map>
#include <memory>
#include <string>

#include "fakes/fake_server.hpp"

namespace accounts_test {

class IdentityFake {
public:
    IdentityFake()
        : endpoints_(std::map<std::string, std::string>{{"microsoftLogin", server.base_url()},
                                                        {"xboxUserAuth", server.base_url() + "/xbl"},
                                                        {"xboxXsts", server.base_url() + "/xsts-host"},
                                                        {"minecraftServices", server.base_url() + "/mc"},
                                                        {"sessionServer", server.base_url() + "/session"},
                                                        {"textures", server.base_url()},
                                                        {"namemc", server.base_url() + "/namemc"},
                                                        {"namemcWww", server.base_url() + "/www"},
                                                        {"namemcEnglish", server.base_url() + "/en"},
                                                        {"namemcImages", server.base_url() + "/img"}}) {}

    void answer(const std::string& method, const std::string& path, int status, std::string body,
                std::string type = "application/json") {
        server.route(method, path, [=](const skerry_test::RecordedRequest&) {
            return skerry_test::reply(status, body, type);
        });
    }

    skerry_test::FakeServer server;

private:
    skerry_test::EndpointsOverride endpoints_;
};

inline constexpr const char* kTokenPath = "/oauth20_token.srf";
inline constexpr const char* kXblPath = "/xbl/user/authenticate";
inline constexpr const char* kXstsPath = "/xsts-host/xsts/authorize";
inline constexpr const char* kLoginPath = "/mc/authentication/login_with_xbox";
inline constexpr const char* kProfilePath = "/mc/minecraft/profile";

}  // namespace accounts_test
