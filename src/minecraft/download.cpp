#include "minecraft/download.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fmt/format.h>

#include "base/digest.hpp"
#include "minecraft/endpoints_include.hpp"
#include "minecraft/file_integrity.hpp"
#include "minecraft/library_paths.hpp"
#include "minecraft/transfer_control.hpp"

namespace skerryclient_lib::minecraft {

namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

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
    Result<void> finish() {
        int rc = ::close(fd_);
        fd_ = -1;
        if (rc != 0) return fail(Error::os(errno));
        return {};
    }
    Result<void> move_to(const stdfs::path& destination) {
        ::unlink(destination.c_str());  // a failure here shows up in the rename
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

    digest::Hasher hasher(digest::Algorithm::sha1);
    std::uint64_t received = 0;
    const std::string shown = destination.string();

    auto on_headers = [&](const http::Response& head) -> Result<void> {
        if (head.status >= 400) return fail(status_error(head.status, target));
        if (expected_size != 0)
            transfer_control::add_total(expected_size);
        else if (head.content_length && *head.content_length != 0)
            transfer_control::add_total(*head.content_length);
        return {};
    };
    auto sink = [&](std::string_view block) -> Result<void> {
        SKERRY_CHECK(transfer_control::checkpoint());
        received += block.size();
        if (!block.empty()) transfer_control::add_downloaded(block.size());
        // Stop reading a body that is already longer than the file it should be.
        if (expected_size != 0 && received > expected_size)
            return fail(fmt::format("Download {} did not match for {}", expected_sha1.empty() ? "size" : "checksum",
                                    shown));
        hasher.update(block);
        return part.write(block);
    };
    http::Request request;
    request.url = target;
    SKERRY_TRY(response, client.stream(request, sink, transfer_control::checkpoint, on_headers));
    if (response.status >= 400) return fail(status_error(response.status, target));
    SKERRY_CHECK(transfer_control::checkpoint());

    if (!expected_sha1.empty() && !equals_ignoring_case(hasher.finish_hex(), expected_sha1))
        return fail(fmt::format("Download checksum did not match for {}", shown));
    if (expected_size != 0 && received != expected_size)
        return fail(fmt::format("Download size did not match for {}", shown));

    SKERRY_CHECK(part.finish());
    return part.move_to(destination);
}

}  // namespace skerryclient_lib::minecraft
