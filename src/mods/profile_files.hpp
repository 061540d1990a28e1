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
#include <utility>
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

// What a removal does: planned by release() and take_away(), done by commit().
struct Released {
    std::vector<std::string> removed;    // deleted (planned: to be deleted)
    std::vector<std::string> preserved;  // a leaving owner's file that could not be deleted
    std::vector<Json> shared_with;       // entries that stay and lost a file to a forced removal
};

// How an install's file at a location was settled.
enum class Placed {
    shared,   // the file in place already held the install's bytes
    written,  // the install's bytes went in (or, when only deciding, would go in)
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
    // The install put this file there itself: it goes when the claim ends with no record naming
    // it and no other install claiming it, so a failed install leaves nothing of its own behind.
    void placed(std::string_view relative);
    const std::vector<std::string>& keys() const { return keys_; }

  private:
    void end();
    stdfs::path game_dir_;
    std::vector<std::string> keys_;
    std::vector<std::string> placed_;
};

class ProfileFiles {
  public:
    // Takes the profile's records lock, held while this lives, and reads both records. The
    // caller's own claims, if given, do not count as another owner.
    static ProfileFiles open(const stdfs::path& game_dir, const FileClaim* own = nullptr);
    static ProfileFiles open(const stdfs::path& game_dir, std::vector<const FileClaim*> own);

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

    // Drops the leaving owners from both records and plans to delete each of their files that no
    // other owner carries, except those in `kept`. `forced`: their files go even when another
    // owner carries them, and the owners that stay stop naming them. A file an install at work
    // claims is left to it either way. A leaving managed line without a plain file name fails
    // with "Invalid mod filename" before anything changes. Answers the plan; commit() does it.
    Result<Released> release(const Leaving& leaving, const std::set<std::string>& kept = {}, bool forced = false);
    // Plans to delete the files whoever carries them: every entry stops naming them, and a managed
    // line whose jar goes leaves with its mod's own content entry. `spare_claimed`: a file an
    // install at work claims is left to it (the entries still stop naming it). The player's own
    // delete takes it even then; that install then finds it gone when it records.
    Released take_away(const std::vector<std::string>& relatives, bool spare_claimed = false);
    // Puts an install's file at `relative` by the rule every install keeps: a file already there
    // with the install's bytes (`holds_ours`) is shared; one that only `own` carries (the
    // install's own earlier release) is written over; an empty location is written. Anyone
    // else's file, one another install at work claims, and one no record names (the player's)
    // are left as they are, and the answer is an error naming the file. Without `write` it only
    // decides: `written` then means that the bytes are still needed.
    Result<Placed> place(std::string_view relative, const Leaving& own,
                         const std::function<bool()>& holds_ours,
                         const std::function<Result<void>()>& write = {});
    // Puts `entry` in place of the content entries `same` accepts (at the end). Written by commit().
    void put_content(const EntryTest& same, Json entry);
    // Puts each line in place of the stored lines of its slug (at the end). Written by commit().
    void put_managed(const std::vector<Json>& lines);

    // Writes the records that changed (each atomically and durably), then deletes the files the
    // removals planned, so that no record names a file that is gone: a kill in between leaves a
    // file nothing names, never the reverse. A failed write deletes nothing and puts back the
    // record already written. Answers what the removals did.
    Result<Released> commit();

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
    // Whether a file can go: it lies inside the folder and is a file (else it is answered as
    // preserved or, when nothing stands there, as gone already).
    enum class Doom { doomed, absent, stays };
    Doom plan_delete(const std::string& raw, std::vector<std::string>& preserved) const;
    // Leaves the file to an install that claims it, to be settled when its claim ends.
    bool keep_for_claim(const std::string& key);

    stdfs::path game_dir_;
    std::unique_lock<std::recursive_mutex> lock_;
    std::vector<Json> content_;
    std::vector<Json> managed_;
    std::multimap<std::string, Ref, std::less<>> by_file_;
    std::vector<const FileClaim*> own_;  // the caller's claims, not another owner
    // Planned deletions, done once the records are written; whether a claim spares each.
    std::vector<std::pair<std::string, bool>> doomed_;
    Released planned_;                   // what the planned removals answer so far
    std::vector<Json> content_written_;  // the records as they stand on disk
    std::vector<Json> managed_written_;
    bool content_changed_ = false;
    bool managed_changed_ = false;
};

}  // namespace skerryclient_lib::mods
