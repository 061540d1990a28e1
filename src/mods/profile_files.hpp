#pragma once
// The keeper of a profile's files. Every road that places, shares or deletes a file of a game
// folder, and every write of a record that names one, goes through here under the profile's
// records lock, at the moment it acts.
// - Owners: each entry of the content record carries the files its "installed_files" name (a
//   modpack, a mod, a resource pack …), each managed-mods line carries its jar in mods/, and an
//   install still at work carries what it has claimed (FileClaim).
// - A file goes only with its last owner, and no record goes on naming a file that went.
// - A location has one spelling in every record (location_key).
// - A file on disk that nothing carries is the player's: no install takes, moves or deletes it.
// It sits below the content subsystem so that the mods subsystem's own roads use it too.
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::mods {

namespace stdfs = std::filesystem;

inline constexpr std::string_view kContentRecordName = ".skerryclient-content.json";

// One spelling per location: backslashes become "/", and empty and "." segments go, so that
// "mods//a.jar", "mods\a.jar" and "mods/a.jar/" name the file "mods/a.jar".
std::string location_key(std::string_view path);

// Whether a name or path from outside (a release's file name, a pack's path) stands on disk as
// every record spells it: no backslash (one file on disk, a folder and a file in a record), no
// control character, valid UTF-8, and nothing location_key would change ("a//b", "a/", "./a").
bool has_one_spelling(std::string_view path);

// `relative` joined below `base`, or "Archive contained an unsafe path" for anything that could
// leave it: absolute paths, "..", drive letters, NUL, a symbolic link on the way, or one of the
// launcher's own names (".skerryclient*" at the top, staging names anywhere).
Result<stdfs::path> safe_join(const stdfs::path& base, std::string_view relative);

// Whether a record entry or line belongs to the project named by `key` (its slug or project id,
// compared byte for byte).
bool of_project(const Json& entry, std::string_view key);

using EntryTest = std::function<bool(const Json& entry)>;

// The owners whose removal or replacement is being decided; the rest stay.
struct Leaving {
    EntryTest content;  // entries of the content record
    EntryTest managed;  // lines of the managed-mods record
};

// What a removal did.
struct Released {
    std::vector<std::string> removed;    // deleted
    std::vector<std::string> preserved;  // a leaving owner's file that could not be deleted
    std::vector<Json> shared_with;       // entries that stay and lost a file to a forced removal
};

// Files an install still at work has decided to take as its own: one it found in place with its
// bytes, or one it is about to place. Until the install records them or gives up, a removal leaves
// them where they are; a file the removal would have deleted goes when the claim ends with no
// record naming it.
class FileClaim {
  public:
    FileClaim() = default;
    FileClaim(const stdfs::path& game_dir, std::vector<std::string> relatives);
    FileClaim(FileClaim&& other) noexcept;
    FileClaim& operator=(FileClaim&& other) noexcept;
    FileClaim(const FileClaim&) = delete;
    FileClaim& operator=(const FileClaim&) = delete;
    ~FileClaim();

    void add(std::string_view relative);
    const std::vector<std::string>& keys() const { return keys_; }

  private:
    void end();
    stdfs::path game_dir_;
    std::vector<std::string> keys_;
};

class ProfileFiles {
  public:
    // Takes the profile's records lock, held while this lives, and reads both records. The
    // caller's own claim, if given, does not count as another owner.
    static ProfileFiles open(const stdfs::path& game_dir, const FileClaim* own = nullptr);

    const stdfs::path& game_dir() const { return game_dir_; }
    const std::vector<Json>& content_entries() const { return content_; }
    const std::vector<Json>& managed_lines() const { return managed_; }

    // Whether an owner that is not leaving carries the file (a path relative to the game folder).
    bool carried_by_others(std::string_view relative, const Leaving& leaving) const;
    bool carried(std::string_view relative) const { return carried_by_others(relative, {}); }
    // Whether a content entry that `owner` accepts carries the file.
    bool carried_by(std::string_view relative, const EntryTest& owner) const;
    // The files the content entries `owner` accepts name, each location once, spelt as recorded.
    std::vector<std::string> files_of(const EntryTest& owner) const;

    // Drops the leaving owners from both records and deletes each of their files that no other
    // owner carries, except those in `kept`. `forced`: their files go even when another owner
    // carries them, and the owners that stay stop naming them. A leaving managed line without a
    // plain file name fails with "Invalid mod filename" before anything changes. Written by commit().
    Result<Released> release(const Leaving& leaving, const std::set<std::string>& kept = {}, bool forced = false);
    // Deletes the files whoever carries them: every entry stops naming them, and a managed line
    // whose jar went leaves with its mod's own content entry. Written by commit().
    Released take_away(const std::vector<std::string>& relatives);
    // Puts `entry` in place of the content entries `same` accepts (at the end). Written by commit().
    void put_content(const EntryTest& same, Json entry);
    // Puts each line in place of the stored lines of its slug (at the end). Written by commit().
    void put_managed(const std::vector<Json>& lines);

    // Writes the records that changed (each atomically and durably).
    Result<void> commit();

  private:
    friend class FileClaim;
    struct Ref {
        bool content = false;  // else a managed-mods line
        std::size_t index = 0;
    };
    ProfileFiles(stdfs::path game_dir, std::unique_lock<std::recursive_mutex> lock);
    void index();
    bool claimed(const std::string& key) const;
    bool claimed_locked(const std::string& key) const;  // the claim table's mutex held
    // Deletes one file of the game folder; false when it stays.
    bool delete_file(const std::string& key, std::vector<std::string>& removed, std::vector<std::string>& preserved);
    // Leaves the file to an install that claims it, to be settled when its claim ends.
    bool keep_for_claim(const std::string& key);

    stdfs::path game_dir_;
    std::unique_lock<std::recursive_mutex> lock_;
    std::vector<Json> content_;
    std::vector<Json> managed_;
    std::multimap<std::string, Ref, std::less<>> by_file_;
    const FileClaim* own_ = nullptr;  // the caller's claim, not another owner
    bool content_changed_ = false;
    bool managed_changed_ = false;
};

}  // namespace skerryclient_lib::mods
