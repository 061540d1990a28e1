/*
 * Takes the file entry of a Modrinth version answer through to a checked jar in a mods folder.
 * download_modrinth_file asks the profile's keeper first, fetch_modrinth_file then builds the
 * address list and gathers the body in memory, and place_mod_file asks the keeper again with
 * stage_mod_file as its writer. The size and digest read from the JSON steer each step: a missing
 * digest ends the work, a missing size only loosens the limits. place_mod_file does not check the
 * bytes it is given, so callers must have verified them before.
 */
#include "mods/modrinth_download.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/file_write.hpp"
#include "base/json.hpp"
#include "base/text.hpp"
#include "base/url.hpp"
#include "config/endpoints.hpp"
#include "core/storage.hpp"
#include "minecraft/file_integrity.hpp"
#include "mods/profile_files.hpp"
#include "transfer/body_download.hpp"
#include "transfer/part_file.hpp"
#include "transfer/transfer_control.hpp"

namespace skerryclient_lib::mods {

namespace {

// 0 stands for "size unknown": a missing, negative or non-integer "size" all end here. Callers
// then skip the size comparison and the progress total, and the body limit becomes
// kMaxModFileBytes.
std::uint64_t expected_size(const Json& file) {
    if (!file.is_object()) return 0;
    auto it = file.find("size");
    if (it == file.end()) return 0;
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(it->get<std::int64_t>());
    return 0;
}

// Looks up value[a][b] without throwing when a level is absent or not an object. The result points
// into `value`, so it is valid only while that JSON lives unchanged.
const Json* pointer(const Json& value, const char* a, const char* b) {
    if (!value.is_object()) return nullptr;
    auto it = value.find(a);
    if (it == value.end() || !it->is_object()) return nullptr;
    auto jt = it->find(b);
    return jt == it->end() ? nullptr : &*jt;
}

// Downloads only over HTTPS; plain HTTP is allowed for loopback hosts (local mirrors, tests).
Result<void> check_scheme(const std::string& url) {
    auto parsed = url::parse(url);
    if (!parsed) return fail("Invalid download address " + url);
    if (parsed->scheme == "https") return {};
    if (parsed->scheme == "http" &&
        (parsed->host == "127.0.0.1" || parsed->host == "localhost" || parsed->host == "[::1]"))
        return {};
    return fail("Refused to download " + url + ": only HTTPS addresses are allowed");
}

// A body may run somewhat past the announced size (the digest and size checks then speak);
// far past it, reading stops.
constexpr std::uint64_t kSizeSlack = 16ull << 20;

}  // namespace

bool contains_disallowed_char(std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '+' || c == '-' || c == '.' || c == '_';
        if (!ok) return true;
    }
    return false;
}

// The rewritten address is compared with the configured CDN base, so the match still works when
// the endpoints table names a mirror. Anything that does not fit the expected host, folder and
// file name gives no address, and the download then stays with Modrinth.
std::optional<std::string> fabric_maven_address(const Json& file, std::string_view address) {
    auto parsed = url::parse(endpoints::rewrite(address));
    auto cdn = url::parse(endpoints::base("modrinthCdn"));
    if (!parsed || !cdn || parsed->scheme != "https" || parsed->host != cdn->host) return std::nullopt;
    // A bare "/" becomes empty, otherwise the prefix would start with "//data" and never match.
    std::string cdn_prefix = cdn->path == "/" ? "" : cdn->path;
    if (!parsed->path.starts_with(cdn_prefix + "/data/P7dR8mSH/versions/")) return std::nullopt;
    const std::string* name = text_member(file, "filename");
    // 16 is the 11 characters of "fabric-api-", at least one of version and the 4 of ".jar"; it
    // keeps the subtraction below from wrapping around.
    if (!name || name->size() < 16 || !name->starts_with("fabric-api-") || !name->ends_with(".jar"))
        return std::nullopt;
    // For "fabric-api-0.100.0+1.21.jar" (27 characters) this takes 27 - 11 - 4 = 12 characters
    // from position 11: "0.100.0+1.21". path_segment later writes its "+" as %2B.
    const std::string version = name->substr(11, name->size() - 11 - 4);
    if (version.empty() || contains_disallowed_char(version) || !(version[0] >= '0' && version[0] <= '9'))
        return std::nullopt;
    return endpoints::url("fabricMaven", "/net/fabricmc/fabric-api/fabric-api/" + path_segment(version) +
                                             "/" + path_segment(*name));
}

namespace {

// Empty text means no usable checksum, which callers treat as an error. The order, SHA-512 before
// SHA-1, has to agree with modrinth_checksum_algorithm, because the same entry is checked both in
// memory and on disk.
std::string expected_digest_text(const Json& file) {
    const Json* digest = pointer(file, "hashes", "sha512");
    if (!digest) digest = pointer(file, "hashes", "sha1");
    if (!digest || !digest->is_string()) return {};
    return digest->get<std::string>();
}

bool plain_destination(const stdfs::path& dest) {
    const std::string name = dest.filename().string();
    return !name.empty() && name != "." && name != ".." && text::is_valid_utf8(name);
}

// The game folder and the jar's place in it.
std::pair<stdfs::path, std::string> location_of(const stdfs::path& dest) {
    // For "game/mods/sodium.jar" this gives the folder "game" and the name "mods/sodium.jar", the
    // form in which the keeper and the claims are told of a jar.
    const stdfs::path folder = dest.parent_path();
    return {folder.parent_path(), folder.filename().string() + "/" + dest.filename().string()};
}

Result<std::uint64_t> size_on_disk(const stdfs::path& dest) {
    std::error_code ec;
    const auto size = stdfs::file_size(dest, ec);
    if (ec) return fail(Error::os(ec));
    return static_cast<std::uint64_t>(size);
}

}  // namespace

// The keeper gets two callbacks: one tells whether the file already at `dest` has this digest and
// size, the other writes the new bytes. `how.placed` hears of the jar only when it was really
// written, so a file that was merely shared is not recorded as this install's own.
Result<Placed> place_mod_file(const stdfs::path& dest, std::string_view bytes, const std::string& digest,
                              std::uint64_t size, const JarPlacing& how) {
    if (!plain_destination(dest)) return fail("Invalid mod destination");
    const auto [game, relative] = location_of(dest);
    auto files = ProfileFiles::open(game, how.claims);
    SKERRY_TRY(placed, files.place(
                           relative, how.own, [&] { return file_integrity::verify_file(dest, digest, size); },
                           [&] { return stage_mod_file(dest, bytes); }));
    if (placed == Placed::written && how.placed) how.placed->placed(relative);
    return placed;
}

Result<std::uint64_t> download_modrinth_file(const ModrinthClient& client, const Json& file,
                                             const stdfs::path& dest, const JarPlacing& how) {
    SKERRY_CHECK(transfer_control::checkpoint());
    const std::uint64_t size = expected_size(file);
    const std::string digest = expected_digest_text(file);
    if (digest.empty()) return fail("Modrinth file checksum is missing");

    // Decided before the download, so that nothing is fetched for a place that is taken or already
    // holds the file; decided again as the file goes in.
    if (plain_destination(dest)) {
        const auto [game, relative] = location_of(dest);
        auto files = ProfileFiles::open(game, how.claims);
        // No writing callback is passed here, so this call only decides. An error from the keeper
        // ends the install before any request is sent.
        SKERRY_TRY(decided, files.place(relative, how.own,
                                        [&] { return file_integrity::verify_file(dest, digest, size); }));
        if (decided == Placed::shared) return size_on_disk(dest);
    }
    SKERRY_TRY(body, fetch_modrinth_file(client, file, dest));
    SKERRY_TRY(placed, place_mod_file(dest, body, digest, size, how));
    // Counted even when the keeper found a matching file in the meantime, since the bytes were
    // fetched and their size is already in the total.
    transfer_control::add_downloaded(body.size());
    if (placed == Placed::shared) return size_on_disk(dest);
    return static_cast<std::uint64_t>(body.size());
}

Result<std::string> fetch_modrinth_file(const ModrinthClient& client, const Json& file,
                                        const stdfs::path& dest) {
    SKERRY_CHECK(transfer_control::checkpoint());
    const std::uint64_t size = expected_size(file);
    if (expected_digest_text(file).empty()) return fail("Modrinth file checksum is missing");
    const std::string* url = text_member(file, "url");
    if (!url) return fail("Modrinth file URL is missing");
    // Counted whole once it is in place, so a refused body never shows as progress.
    if (size != 0) transfer_control::add_total(size);
    const auto maven = fabric_maven_address(file, *url);
    const std::string file_name =
        dest.has_filename() ? text::from_utf8_lossy(dest.filename().string()) : std::string();
    const auto gave_up = [&](std::string_view last) {
        return Error(fmt::format("Could not download {} from {} after 3 attempts: {}", file_name,
                                 maven ? "Modrinth and Fabric Maven" : "Modrinth", last));
    };
    // The first attempt asks Modrinth, the other two the Fabric Maven when it has the file. An
    // address refused by its scheme is an attempt that failed.
    std::vector<std::string> addresses;
    std::string refused;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        // The scheme is checked on the rewritten address, the one really asked, so a mirror from
        // the endpoints table must meet the same rule. With a Maven address the order is Modrinth,
        // Maven, Maven; without one it is Modrinth three times.
        const std::string address = endpoints::rewrite(attempt == 1 || !maven ? *url : *maven);
        if (auto ok = check_scheme(address); !ok)
            refused = ok.error().message();
        else
            addresses.push_back(address);
    }
    if (addresses.empty()) return fail(gave_up(refused));

    const auto algorithm = modrinth_checksum_algorithm(file);
    // With an announced size of 1,000,000 bytes the sink accepts up to 17,777,216; the slack lets
    // a slightly long body reach the checks below and fail there with a precise message.
    body_download::MemorySink sink(size != 0 ? size + kSizeSlack : kMaxModFileBytes,
                                   "Modrinth download size mismatch", algorithm);
    sink.reserve(size);
    // The number of attempts equals the number of accepted addresses, so a refused one uses up its
    // attempt: if only the first is refused, two remain and the Maven or the next address leads.
    SKERRY_CHECK(client.download({.url = addresses.front(),
                                  .fallbacks = {addresses.begin() + 1, addresses.end()},
                                  .expected_size = size,
                                  .attempts = static_cast<int>(addresses.size()),
                                  .after_attempts = [&](Error last) { return gave_up(last.message()); }},
                                 sink));
    SKERRY_CHECK(transfer_control::checkpoint());
    // The digest was computed while the body arrived, so nothing is hashed again here. Both checks
    // must pass before take() hands the bytes out.
    SKERRY_CHECK(verify_modrinth_digest(file, sink.hex(), dest.string()));
    if (size != 0 && sink.size() != size) return fail("Modrinth download size mismatch");
    return sink.take();
}

// The old jar is moved aside rather than overwritten, so a failed rename can put it back. Both
// helper files sit in the destination's own folder, which keeps each rename within one directory.
Result<void> stage_mod_file(const stdfs::path& dest, std::string_view bytes) {
    const std::string name = dest.filename().string();
    if (name.empty() || name == "." || name == ".." || !text::is_valid_utf8(name))
        return fail("Invalid mod destination");
    const stdfs::path part = dest.parent_path() / (name + ".skerryclient.part");
    const stdfs::path previous = dest.parent_path() / (name + ".skerryclient.previous");

    // Held until it is in place, like every download's part file.
    auto staged = part_file::PartFile::create(part);
    // Creating, writing and finishing share one result, so the first of them to fail supplies the
    // cause, and `dest` has not been touched by then.
    Result<void> written = staged ? staged->write(bytes) : fail(std::move(staged.error()));
    if (written) written = staged->finish();
    if (!written) return fail("Could not stage " + dest.string(), std::move(written.error()));

    std::error_code ec;
    // symlink_status looks at the entry itself, so even a dangling link left under this name is
    // noticed and cleared before the old jar needs the name.
    if (stdfs::symlink_status(previous, ec).type() != stdfs::file_type::not_found)
        stdfs::remove(previous, ec);
    const bool had_old = stdfs::symlink_status(dest, ec).type() != stdfs::file_type::not_found;
    if (had_old) {
        stdfs::rename(dest, previous, ec);
        if (ec) {
            staged->keep();
            return fail("Could not preserve " + dest.string(), Error::os(ec));
        }
    }
    if (auto moved = staged->move_to(dest); !moved) {
        const Error cause = std::move(moved.error());
        // The part file goes with `staged`, which removes only its own file.
        std::error_code ignored;
        // The outcome of putting the old jar back is ignored on purpose: the caller gets the error
        // of the failed move, which is the real cause.
        if (stdfs::is_regular_file(stdfs::symlink_status(previous, ignored)))
            stdfs::rename(previous, dest, ignored);
        return fail(fs::could_not_activate_context(cause, dest));
    }
    // The old copy goes only after the new jar is in place. A failure to delete it is not
    // reported, as the install itself has succeeded by then.
    if (stdfs::is_regular_file(stdfs::symlink_status(previous, ec))) stdfs::remove(previous, ec);
    return {};
}

}  // namespace skerryclient_lib::mods
