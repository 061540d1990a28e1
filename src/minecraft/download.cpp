/*
 * Brings one file to its final path, doing the cheap work first: an existing file that verifies
 * ends the call before any request. Otherwise the address is rewritten, the body goes through a
 * hashing sink into a part file, and digest and size are compared before the move. Every failure
 * on the way returns early, so the destination is touched only by the last step.
 */
#include "minecraft/download.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <algorithm>
#include <atomic>
#include <cerrno>

#include "base/digest.hpp"
#include "base/text.hpp"
#include "config/endpoints.hpp"
#include "minecraft/file_integrity.hpp"
#include "minecraft/library_paths.hpp"
#include "transfer/body_download.hpp"
#include "transfer/part_file.hpp"
#include "transfer/transfer_control.hpp"

namespace skerryclient_lib::minecraft {

stdfs::path unique_part_path(const stdfs::path& destination) {
    static std::atomic<std::uint64_t> counter{0};
    stdfs::path part = destination;
    // For `client.jar`, process id 0x1a2b and counter 0 this gives
    // `client.1a2b-0.skerryclient.part`. The process id separates running processes, the atomic
    // counter separates threads.
    part.replace_extension(
        fmt::format("{:x}-{:x}.skerryclient.part", static_cast<unsigned>(::getpid()), counter.fetch_add(1)));
    return part;
}

Error status_error(long status, std::string_view url) {
    return Error(fmt::format("HTTP status {} for {}", status, url));
}

Result<void> ensure_download_url(http::Client& client, std::string_view url, std::string_view expected_sha1,
                                 std::uint64_t expected_size, const stdfs::path& destination) {
    SKERRY_CHECK(transfer_control::checkpoint());
    // With neither digest nor size given, a non-empty regular file already passes here and is not
    // fetched again.
    if (file_integrity::verify_file(destination, expected_sha1, expected_size)) return {};

    // The scheme test below uses the rewritten address, since that is the one contacted.
    const std::string target = endpoints::rewrite(url);
    // A file that nothing can check must at least come over an authenticated connection.
    if (expected_sha1.empty() && !target.starts_with("https://"))
        return fail(
            fmt::format("Refusing to download {} without a checksum over plain HTTP", destination.string()));

    SKERRY_CHECK(create_dirs(destination.parent_path()));
    // Held until it is in place, so "Clear partial downloads" leaves a paused download its bytes;
    // removed on every other way out.
    SKERRY_TRY(part, part_file::PartFile::create(unique_part_path(destination), 0666));

    const std::string shown = destination.string();
    // A body already longer than the file it should be stops at once.
    body_download::FileSink sink(
        part, expected_size != 0 ? expected_size : UINT64_MAX,
        fmt::format("Download {} did not match for {}", expected_sha1.empty() ? "size" : "checksum", shown),
        digest::Algorithm::sha1);
    SKERRY_CHECK(body_download::fetch(
        client,
        {.url = target,
         .expected_size = expected_size,
         .count = true,
         .status_error = [](long status, const std::string& u) { return status_error(status, u); }},
        sink));
    SKERRY_CHECK(transfer_control::checkpoint());

    // Case is ignored because metadata may spell the digest in capitals.
    if (!expected_sha1.empty() && !text::ascii_equals_ignoring_case(sink.hex(), expected_sha1))
        return fail(fmt::format("Download checksum did not match for {}", shown));
    // This catches a body that ended short; the sink's limit only deals with one that is too long.
    if (expected_size != 0 && sink.size() != expected_size)
        return fail(fmt::format("Download size did not match for {}", shown));

    // An error from finish returns before the move, so the old file stays.
    SKERRY_CHECK(part.finish());
    return part.move_to(destination);
}

}  // namespace skerryclient_lib::minecraft
