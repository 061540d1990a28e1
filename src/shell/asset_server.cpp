#include "shell/asset_server.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "base/logging.hpp"

namespace skerryclient_lib::shell {

const EmbeddedAsset* find_asset(const AssetTable& table, std::string_view path) {
    auto it = std::lower_bound(table.entries.begin(), table.entries.end(), path,
                               [](const EmbeddedAsset& a, std::string_view p) { return a.path < p; });
    if (it == table.entries.end() || it->path != path) return nullptr;
    return &*it;
}

Result<std::string> brotli_decompress(const std::uint8_t* data, std::size_t size) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return fail("Could not start the Brotli decoder");
    std::string out;
    std::array<std::uint8_t, 64 * 1024> buffer{};
    const std::uint8_t* next_in = data;
    std::size_t avail_in = size;
    BrotliDecoderResult r;
    do {
        std::uint8_t* next_out = buffer.data();
        std::size_t avail_out = buffer.size();
        r = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - avail_out);
    } while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    BrotliDecoderDestroyInstance(state);
    if (r != BROTLI_DECODER_RESULT_SUCCESS) return fail("Embedded asset is not a valid Brotli stream");
    return out;
}

Result<ServedAsset> serve_asset(const AssetTable& table, std::string_view path) {
    std::string wanted = path.empty() || path == "/" ? "/index.html" : std::string(path);
    const EmbeddedAsset* asset = find_asset(table, wanted);
    if (!asset) asset = find_asset(table, wanted + ".html");
    if (!asset) asset = find_asset(table, wanted + "/index.html");
    if (!asset) {
        logging::log(logging::Level::Debug, "skerryclient_lib::shell",
                     "asset " + wanted + " not found; serving index.html");
        asset = find_asset(table, "/index.html");
        if (!asset) return fail("The embedded front-end has no start page");
    }
    SKERRY_TRY(body, brotli_decompress(asset->data, asset->size));
    return ServedAsset{std::string(asset->path), std::string(asset->mime), std::move(body)};
}

std::string mime_for_path(std::string_view path) {
    static const std::pair<std::string_view, std::string_view> table[] = {
        {".html", "text/html"},          {".htm", "text/html"},      {".js", "text/javascript"},
        {".mjs", "text/javascript"},     {".css", "text/css"},        {".json", "application/json"},
        {".png", "image/png"},           {".jpg", "image/jpeg"},     {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},           {".webp", "image/webp"},    {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},        {".woff", "font/woff"},     {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},            {".txt", "text/plain"},     {".wasm", "application/wasm"},
        {".mp3", "audio/mpeg"},          {".ogg", "audio/ogg"},      {".mp4", "video/mp4"},
    };
    auto dot = path.rfind('.');
    if (dot != std::string_view::npos && path.find('/', dot) == std::string_view::npos) {
        std::string ext(path.substr(dot));
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        for (auto [e, mime] : table)
            if (e == ext) return std::string(mime);
    }
    return "application/octet-stream";
}

}  // namespace skerryclient_lib::shell
