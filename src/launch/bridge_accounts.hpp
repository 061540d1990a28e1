#pragma once
// The account views the in-game companion receives, and the per-account skin cache behind them.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "core/paths.hpp"

namespace skerryclient_lib::account_bridge {

inline constexpr std::size_t max_reply_skin_bytes = 2'097'152;

// Where the accounts document and the built-in default skin come from.
struct AccountSources {
    std::function<Json(const paths::AppPaths&)> load_accounts;
    // The launcher's default offline skin (a 64×64 PNG); empty when the build has none.
    std::function<std::string()> default_skin;
};

std::string account_skin_url(const Json& account);
std::optional<std::string> render_head_png(std::string_view skin_png);
std::optional<std::string> account_skin_bytes(const std::filesystem::path& cache_dir, const Json& account,
                                              const AccountSources& sources);
void cache_account_skin(const paths::AppPaths& paths, const Json& account, const AccountSources& sources);
Json public_accounts(const paths::AppPaths& paths, const AccountSources& sources);

// RGBA decoding and encoding, and the size a PNG header gives.
struct Rgba {
    std::uint32_t width = 0, height = 0;
    std::string pixels;  // width*height*4 bytes
};
std::optional<Rgba> decode_png(std::string_view bytes);
std::optional<std::string> encode_png(const Rgba& image);
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_size(std::string_view bytes);

}  // namespace skerryclient_lib::account_bridge
