#include "loaders/loader_http.hpp"

#include "config/endpoints.hpp"
#include "minecraft/download.hpp"
#include "transfer/api_request.hpp"

namespace skerryclient_lib::loaders {

using http::percent_encode;

http::ClientOptions loader_client_options() {
    http::ClientOptions options;
    options.connect_timeout = std::chrono::seconds(8);
    // For the small answers (lists, digests); a body's download sets no limit on its whole time.
    options.total_timeout = std::chrono::seconds(25);
    return options;
}

Result<std::string> fetch_text(std::string_view url) {
    http::Client client(loader_client_options());
    http::Request request;
    request.url = std::string(url);
    SKERRY_TRY(response, api_request::send(client, request));
    if (response.status >= 400) return fail(minecraft::status_error(response.status, url));
    return std::move(response.body);
}

std::string fabric_list_url(std::string_view minecraft_version) {
    return endpoints::url("fabricMeta", "/v2/versions/loader/" + percent_encode(minecraft_version));
}

std::string fabric_profile_url(std::string_view minecraft_version, std::string_view loader_version) {
    return endpoints::url("fabricMeta", "/v2/versions/loader/" + percent_encode(minecraft_version) + "/" +
                                            percent_encode(loader_version) + "/profile/json");
}

std::string forge_promotions_url() {
    return endpoints::url("forgePromotions", "/net/minecraftforge/forge/promotions_slim.json");
}

std::string forge_metadata_url() {
    return endpoints::url("forgeMaven", "/net/minecraftforge/forge/maven-metadata.xml");
}

std::string neoforge_metadata_url() {
    return endpoints::url("neoforgeMaven", "/releases/net/neoforged/neoforge/maven-metadata.xml");
}

std::string forge_installer_url(std::string_view minecraft_version, std::string_view loader_version) {
    const std::string both =
        percent_encode(std::string(minecraft_version) + "-" + std::string(loader_version));
    return endpoints::url("forgeMaven",
                          "/net/minecraftforge/forge/" + both + "/forge-" + both + "-installer.jar");
}

std::string neoforge_installer_url(std::string_view loader_version) {
    const std::string version = percent_encode(loader_version);
    return endpoints::url("neoforgeMaven", "/releases/net/neoforged/neoforge/" + version + "/neoforge-" +
                                               version + "-installer.jar");
}

}  // namespace skerryclient_lib::loaders
