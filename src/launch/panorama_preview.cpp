/*
 * Puts one still panorama image into a launch snapshot folder as loading-preview.png.
 * prepare_panorama_preview asks its sources in turn: the face in the snapshot's manifest, the
 * installed asset, then the client JAR. A source with nothing usable answers nullopt and the next
 * one is tried, but a manifest that exists and cannot be read ends the search with its error.
 * Candidates pass is_preview_png where they are found, and write_loading_preview tests the bytes
 * again before it touches the disk.
 */
#include "launch/panorama_preview.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/archive.hpp"
#include "base/file_read.hpp"
#include "base/json.hpp"
#include "launch/file_write.hpp"
#include "minecraft/library_paths.hpp"
#include "minecraft/safe_paths.hpp"
#include "minecraft/version_json.hpp"

namespace skerryclient_lib::minecraft {

namespace {

namespace stdfs = std::filesystem;
constexpr std::size_t max_preview_bytes = 5'000'000;

// PNG stores numbers high byte first, so the bytes 00 00 04 00 give 1024. The step through
// unsigned char matters: a signed byte of 0x80 or more would otherwise fill the upper bits with
// ones. The caller must make sure that at + 3 is inside the view.
std::uint32_t be32_at(std::string_view b, std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

// An empty string has no wrong character to find, so it needs its own test. Slashes and dots are
// refused, which keeps a hash from naming a path outside its folder.
bool is_hex(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// The size is asked for before the read, so an oversized file is not loaded into memory. A
// missing, unreadable or unsuitable file gives nullopt.
std::optional<std::string> usable_png(const stdfs::path& file) {
    std::error_code ec;
    auto size = stdfs::file_size(file, ec);
    if (ec || size > max_preview_bytes) return std::nullopt;
    auto bytes = read_whole_file(file);
    if (!bytes || !is_preview_png(*bytes)) return std::nullopt;
    return std::move(*bytes);
}

// Face 0 of the cache manifest; the face's hash names a file, so it must be a plain hash.
std::optional<std::string> cached_face(const stdfs::path& snapshot, Result<void>& error) {
    auto manifest_path = snapshot / "manifest.json";
    std::error_code ec;
    // No manifest is an ordinary case and leaves error untouched; only a failed read below sets
    // it.
    if (!stdfs::is_regular_file(manifest_path, ec)) return std::nullopt;
    auto text = read_whole_file(manifest_path);
    if (!text) {
        error = std::unexpected(text.error());
        return std::nullopt;
    }
    auto manifest = parse_json(*text);
    if (!manifest || !manifest->is_object()) return std::nullopt;
    auto faces = manifest->find("faces");
    if (faces == manifest->end() || !faces->is_array()) return std::nullopt;
    // Faces are matched by their index value, not by their place in the array. The first one with
    // index 0 decides: if its hash or file is unusable, later entries are not tried.
    for (const auto& face : *faces) {
        if (!face.is_object()) continue;
        auto index = face.find("index");
        if (index == face.end() || !index->is_number_integer() || index->get<std::int64_t>() != 0) continue;
        auto hash = face.find("hash");
        if (hash == face.end() || !hash->is_string() || !is_hex(hash->get_ref<const std::string&>()))
            return std::nullopt;
        return usable_png(snapshot / (hash->get<std::string>() + ".png"));
    }
    return std::nullopt;
}

// Goes from index id to index file, to object hash, to the stored file. The id becomes part of a
// path, so it is checked first.
std::optional<std::string> installed_asset(const stdfs::path& game_dir, const std::string& index_id) {
    if (!check_component("asset index id", index_id)) return std::nullopt;
    auto text = read_whole_file(asset_index_path(game_dir, index_id));
    if (!text) return std::nullopt;
    auto index = parse_asset_index(*text);
    if (!index) return std::nullopt;
    for (const char* name : {"minecraft/textures/gui/title/background/panorama_0.png",
                             "textures/gui/title/background/panorama_0.png"}) {
        auto it = index->objects.find(name);
        if (it == index->objects.end() || !is_hex(it->second.hash)) continue;
        if (auto png = usable_png(asset_path(game_dir, it->second.hash))) return png;
    }
    return std::nullopt;
}

}  // namespace

bool is_preview_png(std::string_view bytes) {
    // 24 bytes cover the signature (8), the chunk length (4), the chunk type (4), the width (4)
    // and the height (4). The fixed offsets read below rely on this test. The pixel data is not
    // decoded.
    if (bytes.size() < 24 || bytes.size() > max_preview_bytes) return false;
    if (bytes.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8)) return false;
    if (bytes.substr(12, 4) != "IHDR") return false;
    auto w = be32_at(bytes, 16), h = be32_at(bytes, 20);
    return w >= 16 && w <= 8192 && h >= 16 && h <= 8192;
}

Result<void> write_loading_preview(const stdfs::path& folder, std::string_view bytes) {
    if (!is_preview_png(bytes)) return fail("Loading panorama preview is not a valid PNG");
    SKERRY_CHECK(create_dirs(folder));
    auto temp = folder / "loading-preview.tmp";
    SKERRY_CHECK(launch::write_synced(temp, bytes));
    std::error_code ec;
    // The rename swaps in a fully written file. If it fails, the copy overwrites the target in
    // place, and the temporary file is removed only after the copy worked.
    stdfs::rename(temp, folder / "loading-preview.png", ec);
    if (ec) {
        stdfs::copy_file(temp, folder / "loading-preview.png", stdfs::copy_options::overwrite_existing, ec);
        if (ec) return fail(Error::os(ec));
        stdfs::remove(temp, ec);
        if (ec) return fail(Error::os(ec));
    }
    return {};
}

Result<void> prepare_panorama_preview(const stdfs::path& game_dir, const std::string& asset_index_id,
                                      const std::string& version, const stdfs::path& snapshot_dir) {
    SKERRY_CHECK(create_dirs(snapshot_dir));
    Result<void> manifest_error;
    if (auto face = cached_face(snapshot_dir, manifest_error))
        return write_loading_preview(snapshot_dir, *face);
    // Returns the manifest's read error, if there was one, before the other sources are tried.
    SKERRY_CHECK(manifest_error);
    if (auto asset = installed_asset(game_dir, asset_index_id))
        return write_loading_preview(snapshot_dir, *asset);

    SKERRY_CHECK(check_version_id(version));
    auto jar = client_jar_path(game_dir, version);
    // Opened only to get the system's reason for a failure into the message; the archive calls
    // below take the path, not this descriptor.
    int fd = ::open(jar.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail("Could not open Minecraft client JAR for panorama preview", Error::os(errno));
    ::close(fd);
    auto entries = archive::list_zip(jar);
    if (!entries)
        return fail("Could not read Minecraft client JAR for panorama preview", std::move(entries.error()));
    for (const char* name : {"assets/minecraft/textures/gui/title/background/panorama_0.png",
                             "assets/minecraft/textures/gui/title/background/panorama_0.PNG"}) {
        bool listed_small = false;
        // The listed size is compared first, so an entry over the limit is not extracted.
        for (const auto& e : *entries)
            if (e.name == name && !e.is_directory && e.size <= max_preview_bytes) listed_small = true;
        if (!listed_small) continue;
        SKERRY_TRY(bytes, archive::read_zip_entry(jar, name));
        // An entry whose header fails the test leads on to the second spelling, while a read error
        // has already returned.
        if (bytes && is_preview_png(*bytes)) return write_loading_preview(snapshot_dir, *bytes);
    }
    return fail("Minecraft panorama preview asset was not found");
}

}  // namespace skerryclient_lib::minecraft
