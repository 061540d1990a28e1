/*
 * Takes one file of a release from its JSON description to verified bytes in memory, and puts
 * bytes on disk by staging, moving the old file aside and moving the new one in. Downloading and
 * writing are separate calls: the first touches no destination and returns only bytes whose digest
 * matched, the second does no checking of content. The digest helpers also let a caller ask
 * whether a file already in place holds the release's bytes.
 */
#include "content/download.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/text.hpp"
#include "base/url.hpp"
#include "config/endpoints.hpp"
#include "content/client.hpp"
#include "content/leftovers.hpp"
#include "content/record.hpp"
#include "core/storage.hpp"
#include "minecraft/download.hpp"
#include "transfer/body_download.hpp"
#include "transfer/part_file.hpp"
#include "transfer/transfer_control.hpp"

namespace skerryclient_lib::content {

Result<Json> release_primary_file(const Json& release) {
    if (!release.is_object()) return fail("Release has no files");
    auto files = release.find("files");
    if (files == release.end() || !files->is_array()) return fail("Release has no files");
    if (files->empty()) return fail("Release has no downloadable file");
    // Only a boolean true marks the primary file, and the first one marked wins. When none is
    // marked, the first file in the list stands in for it.
    for (const Json& f : *files) {
        if (f.is_object()) {
            auto primary = f.find("primary");
            if (primary != f.end() && primary->is_boolean() && primary->get<bool>()) return f;
        }
    }
    return files->front();
}

bool is_allowed_download_url(std::string_view text) {
    auto parsed = url::parse(text);
    if (!parsed) return false;
    if (parsed->scheme == "https") return true;
    if (parsed->scheme != "http") return false;
    return parsed->host == "127.0.0.1" || parsed->host == "[::1]" || parsed->host == "localhost";
}

std::optional<ExpectedDigest> expected_digest(const Json& hashes) {
    // SHA-1 is consulted only when SHA-512 is absent, empty or not a text. A SHA-512 that is
    // present but does not match is never retried against SHA-1.
    if (auto sha512 = string_at(hashes, "sha512"); sha512 && !sha512->empty())
        return ExpectedDigest{digest::Algorithm::sha512, *sha512};
    if (auto sha1 = string_at(hashes, "sha1"); sha1 && !sha1->empty())
        return ExpectedDigest{digest::Algorithm::sha1, *sha1};
    return std::nullopt;
}

bool digest_matches(std::string_view computed, std::string_view expected) {
    // Hex digits may come in either case, so "AB12" matches "ab12".
    return text::ascii_equals_ignoring_case(computed, expected);
}

bool file_has_digest(const stdfs::path& path, const ExpectedDigest& expected) {
    std::error_code ec;
    // The status is that of the path itself, so a link fails here even when its target holds the
    // right bytes.
    if (!stdfs::is_regular_file(stdfs::symlink_status(path, ec))) return false;
    auto computed = digest::hex_of_file(expected.algorithm, path);
    return computed && digest_matches(*computed, expected.hex);
}

Result<std::string> download_release_file(const Json& file) {
    const auto address = string_at(file, "url");
    if (!address) return fail("Download URL missing");
    SKERRY_CHECK(transfer_control::checkpoint());
    SKERRY_TRY(client, make_client());
    // Release files come from the mod site's CDN; nothing but https (or this machine) is fetched.
    if (!is_allowed_download_url(*address)) return fail("Content download must use HTTPS");

    std::uint64_t cap = kMaxReleaseFileBytes;
    // A published size replaces the general limit: with "size" 5000, the sink's cap is 5000 bytes.
    // A size that is missing, zero, negative or not an integer leaves the general limit in force.
    if (auto size = file.find("size");
        size != file.end() && size->is_number_unsigned() && size->get<std::uint64_t>() > 0)
        cap = size->get<std::uint64_t>();
    body_download::MemorySink sink(cap, "Content download is larger than its published size");
    SKERRY_CHECK(body_download::fetch(client, {.url = endpoints::rewrite(*address)}, sink));
    // Asked again after the transfer, so a stop requested meanwhile ends the call before the body
    // is hashed or returned.
    SKERRY_CHECK(transfer_control::checkpoint());
    std::string body = sink.take();

    const Json hashes = value_or(file, "hashes", nullptr);
    const auto expected = expected_digest(hashes);
    if (!expected) return fail("Content release is missing a supported checksum");
    if (!digest_matches(digest::hex_of_bytes(expected->algorithm, body), expected->hex))
        return fail("Content download checksum failed");
    return body;
}

Result<void> write_content_file(const stdfs::path& destination, std::string_view bytes) {
    const std::string name = destination.filename().native();
    // The name is extended with suffixes to form sibling paths, so it has to be one plain
    // component.
    if (!is_single_component(name) || !text::is_valid_utf8(name)) return fail("Invalid content destination");
    const stdfs::path staged = destination.parent_path() / (name + ".skerryclient.part");
    const stdfs::path previous = previous_of(destination);
    const std::string shown = text::from_utf8_lossy(destination.native());

    // The part file stays locked until the new file is in place, so a sweep can tell it from a
    // leftover of a killed launcher.
    auto part = part_file::PartFile::create(staged);
    if (!part) return fail(std::move(part.error()).context("Could not stage " + shown));
    Result<void> written = part->write(bytes);
    if (written) written = part->finish();
    std::error_code ec;
    if (!written) return fail(std::move(written.error()).context("Could not stage " + shown));
    // Reached only once the new bytes are fully staged, so a failed staging leaves both the
    // current file and any earlier ".previous" untouched.
    stdfs::remove(previous, ec);
    // The link itself is examined, so even a dangling link counts as an existing entry and is
    // moved aside.
    const bool had_old = stdfs::exists(stdfs::symlink_status(destination, ec));
    if (had_old) {
        stdfs::rename(destination, previous, ec);
        if (ec) {
            part->keep();
            return fail(Error::os(ec).context("Could not preserve " + shown));
        }
    }
    if (auto moved = part->move_to(destination); !moved) {
        const Error error = std::move(moved.error());
        // The part file goes with `part`, which removes only its own file.
        std::error_code ignore;
        // Puts the old file back under its name. A failure here goes to its own error code, so the
        // caller still gets the error of the move that failed first.
        if (had_old && stdfs::is_regular_file(stdfs::symlink_status(previous, ignore)))
            stdfs::rename(previous, destination, ignore);
        return fail(fs::could_not_activate_context(error, destination));
    }
    // The old copy is dropped only after the new file is in place, and failing to delete it does
    // not fail the write.
    if (had_old && stdfs::is_regular_file(stdfs::symlink_status(previous, ec))) stdfs::remove(previous, ec);
    return {};
}

}  // namespace skerryclient_lib::content
