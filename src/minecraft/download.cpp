#include "minecraft/download.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fmt/format.h>

#include "base/digest.hpp"
#include "base/text.hpp"
#include "config/endpoints.hpp"
#include "minecraft/file_integrity.hpp"
#include "minecraft/library_paths.hpp"
#include "minecraft/transfer_control.hpp"

namespace skerryclient_lib::minecraft {

namespace {

// Owns the temporary file until it is renamed into place; removes it on every other way out.
class PartFile {
public:
    explicit PartFile(stdfs::path path) : path_(std::move(path)) {}
    ~PartFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!kept_) ::unlink(path_.c_str());
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    Result<void> open() {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0) return fail(Error::os(errno));
        return {};
    }
    Result<void> write(std::string_view block) {
        while (!block.empty()) {
            ssize_t n = ::write(fd_, block.data(), block.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail(Error::os(errno));
            }
            block.remove_prefix(static_cast<std::size_t>(n));
        }
        return {};
    }
    Result<void> truncate() {
        if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return fail(Error::os(errno));
        return {};
    }
    Result<void> finish() {
        int rc = ::close(fd_);
        fd_ = -1;
        if (rc != 0) return fail(Error::os(errno));
        return {};
    }
    // rename() replaces the old file in one step, so the final name never goes missing meanwhile.
    Result<void> move_to(const stdfs::path& destination) {
        if (::rename(path_.c_str(), destination.c_str()) != 0) return fail(Error::os(errno));
        kept_ = true;
        return {};
    }

private:
    stdfs::path path_;
    int fd_ = -1;
    bool kept_ = false;
};

}  // namespace

stdfs::path unique_part_path(const stdfs::path& destination) {
    static std::atomic<std::uint64_t> counter{0};
    stdfs::path part = destination;
    part.replace_extension(fmt::format("{:x}-{:x}.skerryclient.part", static_cast<unsigned>(::getpid()),
                                       counter.fetch_add(1)));
    return part;
}

Error status_error(long status, std::string_view url) {
    return Error(fmt::format("HTTP status {} for {}", status, url));
}

namespace {

constexpr std::string_view kPausedMidway = "transfer paused mid-body";

// The check between blocks: a pause ends the request (its bytes so far are kept) rather than
// holding the connection open for as long as the user waits.
Result<void> check_between_blocks() {
    if (transfer_control::held()) return fail(std::string(kPausedMidway));
    return transfer_control::checkpoint();
}

bool is_pause(const Error& e) { return e.message() == kPausedMidway; }

// Whether a response to "Range: bytes={offset}-" carries the rest of the file. Some servers slice
// the body and say so in Content-Range while keeping status 200.
bool continues_at(const http::Response& head, std::uint64_t offset) {
    if (auto range = head.header("content-range")) return range->starts_with(fmt::format("bytes {}-", offset));
    return head.status == 206;
}

}  // namespace

Result<void> ensure_download_url(http::Client& client, std::string_view url, std::string_view expected_sha1,
                                 std::uint64_t expected_size, const stdfs::path& destination) {
    SKERRY_CHECK(transfer_control::checkpoint());
    if (file_integrity::verify_file(destination, expected_sha1, expected_size)) return {};

    const std::string target = endpoints::rewrite(url);
    // A file that nothing can check must at least come over an authenticated connection.
    if (expected_sha1.empty() && !target.starts_with("https://"))
        return fail(fmt::format("Refusing to download {} without a checksum over plain HTTP", destination.string()));

    SKERRY_CHECK(create_dirs(destination.parent_path()));
    PartFile part(unique_part_path(destination));
    SKERRY_CHECK(part.open());

    const std::string shown = destination.string();
    digest::Hasher hasher(digest::Algorithm::sha1);
    std::uint64_t received = 0;     // bytes of the file in the part file
    std::uint64_t already_counted = 0;  // bytes a restarted body repeats, counted once already
    bool announced = false;

    for (;;) {
        const std::uint64_t offset = received;
        auto on_headers = [&](const http::Response& head) -> Result<void> {
            if (head.status >= 400) return fail(status_error(head.status, target));
            if (offset > 0 && !continues_at(head, offset)) {
                // The server ignored the range: start the file over.
                SKERRY_CHECK(part.truncate());
                hasher.finish();
                // A later restart may stop short of an earlier one: keep the furthest point counted.
                already_counted = std::max(already_counted, received);
                received = 0;
            }
            if (!announced) {
                announced = true;
                if (expected_size != 0)
                    transfer_control::add_total(expected_size);
                else if (head.content_length && *head.content_length != 0)
                    transfer_control::add_total(*head.content_length);
            }
            return {};
        };
        auto sink = [&](std::string_view block) -> Result<void> {
            SKERRY_CHECK(check_between_blocks());
            received += block.size();
            if (received > already_counted) {
                const std::uint64_t fresh = std::min<std::uint64_t>(block.size(), received - already_counted);
                transfer_control::add_downloaded(fresh);
            }
            // Stop reading a body that is already longer than the file it should be.
            if (expected_size != 0 && received > expected_size)
                return fail(fmt::format("Download {} did not match for {}", expected_sha1.empty() ? "size" : "checksum",
                                        shown));
            hasher.update(block);
            return part.write(block);
        };
        http::Request request;
        request.url = target;
        request.https_redirects_only = true;
        if (offset > 0) request.headers.emplace_back("Range", fmt::format("bytes={}-", offset));
        auto response = client.stream(request, sink, check_between_blocks, on_headers);
        if (response) {
            if (response->status >= 400) return fail(status_error(response->status, target));
            break;
        }
        if (!is_pause(response.error())) return fail(std::move(response.error()));
        transfer_control::wait_while_paused();
        SKERRY_CHECK(transfer_control::checkpoint());
    }
    SKERRY_CHECK(transfer_control::checkpoint());

    if (!expected_sha1.empty() && !text::ascii_equals_ignoring_case(hasher.finish_hex(), expected_sha1))
        return fail(fmt::format("Download checksum did not match for {}", shown));
    if (expected_size != 0 && received != expected_size)
        return fail(fmt::format("Download size did not match for {}", shown));

    SKERRY_CHECK(part.finish());
    return part.move_to(destination);
}

}  // namespace skerryclient_lib::minecraft
