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
#include "transfer/body_download.hpp"
#include "transfer/transfer_control.hpp"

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
    int fd() const { return fd_; }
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
    // A body already longer than the file it should be stops at once.
    body_download::FileSink sink(
        part.fd(), expected_size != 0 ? expected_size : UINT64_MAX,
        fmt::format("Download {} did not match for {}", expected_sha1.empty() ? "size" : "checksum", shown),
        digest::Algorithm::sha1);
    SKERRY_CHECK(body_download::fetch(client,
                                      {.url = target,
                                       .expected_size = expected_size,
                                       .count = true,
                                       .status_error = [](long status, const std::string& u) { return status_error(status, u); }},
                                      sink));
    SKERRY_CHECK(transfer_control::checkpoint());

    if (!expected_sha1.empty() && !text::ascii_equals_ignoring_case(sink.hex(), expected_sha1))
        return fail(fmt::format("Download checksum did not match for {}", shown));
    if (expected_size != 0 && sink.size() != expected_size)
        return fail(fmt::format("Download size did not match for {}", shown));

    SKERRY_CHECK(part.finish());
    return part.move_to(destination);
}

}  // namespace skerryclient_lib::minecraft
