// Turns a front-end build folder into a C++ source: one Brotli stream per file, sorted by URL
// path, with content types and the SHA-256 hashes of the pages' inline scripts. The output is
// rewritten only when an input changed, so an unchanged front-end costs no recompilation.
// The app icon ("/app-icon.png") is also decoded into the window's RGBA icon, padded to a square.
//
//   embed_assets --dist DIR --placeholder DIR --out FILE.cpp --manifest FILE.json
// The placeholder folder is embedded when DIR has no index.html.
#include <brotli/encode.h>
#include <openssl/evp.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace stdfs = std::filesystem;

namespace {

struct Entry {
    std::string url;
    stdfs::path source;
    std::string bytes;
    std::string mime;
};

std::string read_file(const stdfs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string sha256(const std::string& data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<char*>(md), len);
}

std::string base64(const std::string& raw) {
    std::string out(4 * ((raw.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(raw.data()), static_cast<int>(raw.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string hex(const std::string& raw) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// By extension, corrected by the content for images (a ".webp" may hold a JPEG).
std::string mime_of(const std::string& url, const std::string& bytes) {
    auto starts = [&](std::string_view magic) { return bytes.compare(0, magic.size(), magic) == 0; };
    if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
    if (starts("\xff\xd8\xff")) return "image/jpeg";
    if (starts("GIF8")) return "image/gif";
    if (bytes.size() > 12 && starts("RIFF") && bytes.compare(8, 4, "WEBP") == 0) return "image/webp";
    static const std::map<std::string, std::string> by_ext = {
        {".html", "text/html"},       {".js", "text/javascript"},    {".mjs", "text/javascript"},
        {".css", "text/css"},         {".json", "application/json"}, {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},     {".png", "image/png"},         {".webp", "image/webp"},
        {".jpg", "image/jpeg"},       {".jpeg", "image/jpeg"},       {".woff", "font/woff"},
        {".woff2", "font/woff2"},     {".ttf", "font/ttf"},          {".txt", "text/plain"},
        {".wasm", "application/wasm"}, {".map", "application/json"},
    };
    auto it = by_ext.find(lower(stdfs::path(url).extension().string()));
    return it == by_ext.end() ? "application/octet-stream" : it->second;
}

bool compress(const std::string& in, std::string& out) {
    std::size_t size = BrotliEncoderMaxCompressedSize(in.size());
    if (size == 0) size = in.size() + 1024;
    out.resize(size);
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                               reinterpret_cast<const uint8_t*>(in.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data())))
        return false;
    out.resize(size);
    return true;
}

// Inline <script> bodies (no src attribute), hashed as the content-security policy wants them.
std::vector<std::string> inline_script_hashes(const std::string& html) {
    std::vector<std::string> out;
    const std::string low = lower(html);
    std::size_t pos = 0;
    while ((pos = low.find("<script", pos)) != std::string::npos) {
        auto tag_end = low.find('>', pos);
        if (tag_end == std::string::npos) break;
        auto close = low.find("</script>", tag_end);
        if (close == std::string::npos) break;
        std::string tag = low.substr(pos, tag_end - pos);
        if (tag.find(" src=") == std::string::npos && tag.find("\tsrc=") == std::string::npos) {
            std::string body = html.substr(tag_end + 1, close - tag_end - 1);
            if (!body.empty()) out.push_back("'sha256-" + base64(sha256(body)) + "'");
        }
        pos = close + 9;
    }
    return out;
}

struct Icon {
    std::uint32_t side = 0;
    std::vector<unsigned char> rgba;
};

// Any PNG as 8-bit RGBA, centred on a transparent square as wide as its longer side.
bool decode_icon(const std::string& png, Icon& icon) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    icon.side = std::max(image.width, image.height);
    icon.rgba.assign(std::size_t{icon.side} * icon.side * 4, 0);
    const std::uint32_t left = (icon.side - image.width) / 2;
    const std::uint32_t top = (icon.side - image.height) / 2;
    for (std::uint32_t y = 0; y < image.height; ++y)
        std::copy_n(&pixels[std::size_t{y} * image.width * 4], std::size_t{image.width} * 4,
                    &icon.rgba[(std::size_t{y + top} * icon.side + left) * 4]);
    return true;
}

void write_bytes(std::ostream& src, const std::string& name, const unsigned char* data, std::size_t size) {
    src << "const std::uint8_t " << name << "[] = {";
    for (std::size_t j = 0; j < size; ++j) {
        if (j % 32 == 0) src << "\n";
        src << static_cast<unsigned>(data[j]) << ',';
    }
    src << "\n};\n";
}

std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
        else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else out += static_cast<char>(c);
    }
    return out + "\"";
}

// A C++ string literal that is also a valid JSON string for the texts used here.
std::string cpp_string(const std::string& s) { return json_string(s); }

bool write_if_changed(const stdfs::path& path, const std::string& text) {
    std::error_code ec;
    if (stdfs::exists(path, ec) && read_file(path) == text) return true;
    stdfs::create_directories(path.parent_path(), ec);
    stdfs::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) return false;
    }
    stdfs::rename(tmp, path, ec);
    return !ec;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> args;
    for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
    for (const char* required : {"--dist", "--placeholder", "--out", "--manifest"}) {
        if (!args.count(required)) {
            std::cerr << "embed_assets: missing " << required << "\n";
            return 2;
        }
    }
    std::error_code ec;
    stdfs::path root = args["--dist"];
    if (!stdfs::is_regular_file(root / "index.html", ec)) root = args["--placeholder"];

    std::vector<Entry> entries;
    for (auto it = stdfs::recursive_directory_iterator(root, ec); !ec && it != stdfs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        Entry e;
        e.source = stdfs::absolute(it->path());
        e.url = "/" + stdfs::relative(it->path(), root).generic_string();
        e.bytes = read_file(it->path());
        e.mime = mime_of(e.url, e.bytes);
        entries.push_back(std::move(e));
    }
    if (ec) {
        std::cerr << "embed_assets: cannot read " << root << ": " << ec.message() << "\n";
        return 1;
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.url < b.url; });

    // The layout of the generated source counts as an input: a new layout regenerates the file.
    std::string fingerprint_input = "layout 2\n";
    for (const auto& e : entries) fingerprint_input += e.url + '\0' + sha256(e.bytes);
    const std::string fingerprint = "// inputs " + hex(sha256(fingerprint_input)) + "\n";
    const stdfs::path out_path = args["--out"];
    if (stdfs::exists(out_path, ec)) {
        std::ifstream in(out_path);
        std::string first;
        std::getline(in, first);
        if (first + "\n" == fingerprint && stdfs::exists(args["--manifest"], ec)) return 0;
    }

    std::vector<std::string> hashes;
    Icon icon;
    std::ostringstream src;
    src << fingerprint << "// Generated by tools/embed_assets from the front-end build. Do not edit.\n"
        << "#include \"shell/asset_table.hpp\"\n\nnamespace skerryclient_lib::shell {\n\nnamespace {\n\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string packed;
        if (!compress(entries[i].bytes, packed)) {
            std::cerr << "embed_assets: cannot compress " << entries[i].source << "\n";
            return 1;
        }
        if (entries[i].mime == "text/html")
            for (auto& h : inline_script_hashes(entries[i].bytes)) hashes.push_back(h);
        if (entries[i].url == "/app-icon.png" && !decode_icon(entries[i].bytes, icon)) {
            std::cerr << "embed_assets: cannot decode the app icon " << entries[i].source << "\n";
            return 1;
        }
        write_bytes(src, "asset_" + std::to_string(i), reinterpret_cast<const unsigned char*>(packed.data()),
                    packed.size());
        entries[i].bytes = std::move(packed);
    }
    if (icon.side) write_bytes(src, "window_icon", icon.rgba.data(), icon.rgba.size());
    src << "\nconst EmbeddedAsset entries[] = {\n";
    for (std::size_t i = 0; i < entries.size(); ++i)
        src << "    {" << cpp_string(entries[i].url) << ", " << cpp_string(entries[i].mime) << ", asset_" << i
            << ", sizeof asset_" << i << "},\n";
    src << "};\n\nconst CspHash csp_hashes[] = {\n";
    for (const auto& h : hashes) src << "    {\"script\", " << cpp_string(h) << "},\n";
    if (hashes.empty()) src << "    {\"script\", \"\"},\n";
    src << "};\n\n}  // namespace\n\nconst AssetTable& embedded_asset_table() {\n"
        << "    static const AssetTable table{entries, std::span<const CspHash>(csp_hashes, " << hashes.size()
        << "), "
        << (icon.side ? "WindowIcon{" + std::to_string(icon.side) + ", " + std::to_string(icon.side) +
                            ", window_icon}"
                      : std::string("WindowIcon{}"))
        << "};\n    return table;\n}\n\n}  // namespace skerryclient_lib::shell\n";

    std::ostringstream manifest;
    manifest << "{\"root\":" << json_string(stdfs::absolute(root).string()) << ",\"entries\":[";
    for (std::size_t i = 0; i < entries.size(); ++i)
        manifest << (i ? "," : "") << "{\"path\":" << json_string(entries[i].url)
                 << ",\"source\":" << json_string(entries[i].source.string()) << ",\"mime\":"
                 << json_string(entries[i].mime) << ",\"stored\":" << entries[i].bytes.size() << "}";
    manifest << "],\"scriptHashes\":" << hashes.size() << "}\n";

    if (!write_if_changed(args["--manifest"], manifest.str()) || !write_if_changed(out_path, src.str())) {
        std::cerr << "embed_assets: cannot write " << out_path << "\n";
        return 1;
    }
    return 0;
}
