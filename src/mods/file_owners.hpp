#pragma once
// Who carries each file of a profile's game folder. A file can have several owners: the content
// record's entries carry the files their "installed_files" name (a modpack, a mod, a resource
// pack …), and each managed-mods line carries its jar in mods/. A deletion takes a file only from
// its last owner. Both records are read here, below the content subsystem, so that the mods
// subsystem's own removals and the content removals ask the same question.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace skerryclient_lib::mods {

namespace stdfs = std::filesystem;

inline constexpr std::string_view kContentRecordName = ".skerryclient-content.json";

// One spelling per location: backslashes become "/", and empty and "." segments go, so that
// "mods//a.jar" and "mods\a.jar" name the file "mods/a.jar".
std::string location_key(std::string_view path);

class FileOwners {
  public:
    // The owners whose removal or replacement is being decided; the rest stay.
    struct Leaving {
        std::function<bool(const Json& entry)> content;  // entries of the content record
        std::function<bool(const Json& line)> managed;   // lines of the managed-mods record
    };

    // Reads both records of the game folder; the caller holds the records lock while it acts on
    // the answer.
    static FileOwners read(const stdfs::path& game_dir);

    // Whether an owner that is not leaving carries the file (a path relative to the game folder).
    bool carried_by_others(std::string_view relative, const Leaving& leaving) const;
    // Whether any owner carries the file.
    bool carried(std::string_view relative) const { return carried_by_others(relative, {}); }
    // Whether a content entry that `owner` accepts carries the file.
    bool carried_by(std::string_view relative, const std::function<bool(const Json& entry)>& owner) const;

    // The records as read, so that a caller acting on the answer works on the same entries.
    const std::vector<Json>& content_entries() const { return content_; }
    const std::vector<Json>& managed_lines() const { return managed_; }

  private:
    struct Ref {
        bool content = false;  // else a managed-mods line
        std::size_t index = 0;
    };
    std::vector<Json> content_;
    std::vector<Json> managed_;
    std::multimap<std::string, Ref, std::less<>> by_file_;
};

// Whether a record entry or line belongs to the project named by `key` (its slug or project id,
// compared byte for byte).
bool of_project(const Json& entry, std::string_view key);

}  // namespace skerryclient_lib::mods
