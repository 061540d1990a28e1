#pragma once
// The one way a download opens the file its bytes go to before they are put in place. While the
// object lives the file is locked (flock, through a descriptor of its own, so the lock stays with
// the file while the written descriptor is closed and when it is renamed into place), and a sweep
// of partial downloads leaves a locked file alone: a paused download keeps its bytes.
//
//     SKERRY_TRY(part, part_file::PartFile::create(dir / "x.skerryclient.part"));
//     ... write through part.fd() ...
//     SKERRY_CHECK(part.finish());
//     SKERRY_CHECK(part.move_to(dir / "x"));
#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace skerryclient_lib::part_file {

namespace stdfs = std::filesystem;

class PartFile {
  public:
    // A file created afresh at `path` (whatever stood there removed, links never followed), with
    // `mode` before the umask, and locked.
    static Result<PartFile> create(const stdfs::path& path, mode_t mode = 0644);
    PartFile(PartFile&& other) noexcept;
    PartFile& operator=(PartFile&& other) noexcept;
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    // A file neither moved into place nor kept is removed (when it is still this one).
    ~PartFile();

    const stdfs::path& path() const { return path_; }
    // The written descriptor; -1 once finished.
    int fd() const { return fd_; }
    Result<void> write(std::string_view bytes);
    // Closes the written descriptor: a late write error or a full disk may only show here.
    Result<void> finish();
    // Whether the name no longer leads to this file (someone deleted or replaced it).
    bool gone() const;
    // A new empty file at the name in place of one that is gone, locked like the first.
    Result<void> renew();
    // Renames the file over `destination` in one step; it stays locked until this is dropped.
    Result<void> move_to(const stdfs::path& destination);
    // Leaves the file at its name when this is dropped (for a later attempt to look at).
    void keep() { kept_ = true; }

  private:
    PartFile(stdfs::path path, mode_t mode) : path_(std::move(path)), mode_(mode) {}
    Result<void> open();
    void close_all() noexcept;
    void drop() noexcept;
    stdfs::path path_;
    mode_t mode_;
    int fd_ = -1;
    int lock_fd_ = -1;
    bool kept_ = false;
};

// Whether a download, of this process or another, holds the file at `path`.
bool held(const stdfs::path& path);

// Removes the regular file at `path` unless a download holds it; answers whether it did. The lock
// taken for the check keeps a download that opens the same name meanwhile from losing its file.
bool remove_unheld(const stdfs::path& path);

}  // namespace skerryclient_lib::part_file
