#pragma once
// The launcher's own half-finished files in a game directory: the staging folders a modpack
// import fills and the ".skerryclient.part" files a content download writes. Each one in use is
// marked as owned (a staging folder by the process id in its name and this process's list of
// open folders, a part file by a lock held until it is in place), so that what a killed launcher
// left behind can be told apart from work in progress and removed.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "base/result.hpp"
#include "core/paths.hpp"

namespace skerryclient_lib::content {

namespace stdfs = std::filesystem;

// A fresh ".skerryclient-staging-<pid>-<n>" folder in `parent` (created when missing); removed
// with everything in it when dropped.
class StagingFolder {
  public:
    static Result<std::unique_ptr<StagingFolder>> create(const stdfs::path& parent);
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    const stdfs::path& path() const { return dir_; }
    // A new name inside the folder.
    stdfs::path next();

  private:
    explicit StagingFolder(stdfs::path dir) : dir_(std::move(dir)) {}
    stdfs::path dir_;
    unsigned n_ = 0;
};

// The process id in a staging folder's name, when the name is one.
std::optional<pid_t> staging_folder_pid(std::string_view name);

// Where a replacement keeps the file it moved aside until the new one is in place.
stdfs::path previous_of(const stdfs::path& target);

// Removes from the game directory the staging folders and the part files of its content folders
// that no running transfer owns, and settles a file a killed replacement had moved aside (in a
// content folder, or anywhere a killed import listed): put back when nothing took its place,
// deleted when the new file is in place. What an import still at work moved aside, and files the
// player made, are never touched. Answers the number of files removed.
std::size_t remove_stale_leftovers(const stdfs::path& game_dir);

// The same for every profile's game directory.
std::size_t remove_stale_leftovers(const paths::AppPaths& paths);

// Deletes the ".part" and ".tmp" files of a game directory, under its records lock, except a file
// a record names and anything inside a world (saves/): those are the player's or an item's, whatever
// their names. A ".skerryclient.part" still being written stays; staging folders are for
// remove_stale_leftovers. Answers the number of files removed.
std::size_t remove_partial_files(const stdfs::path& game_dir);

// "Clear partial downloads": the ".part" and ".tmp" files of the launcher's game and temporary
// folders outside the profiles' game directories, and in each of those its partial files and
// stale leftovers as above. Answers the number of files removed.
std::size_t clear_partial_downloads(const paths::AppPaths& paths);

}  // namespace skerryclient_lib::content
