#pragma once
// The jars in a profile's mods folder, whoever put them there: listing, removing one (remembered
// in the profile as a removed core mod), and copying in a jar the user chose.
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "core/paths.hpp"

namespace skerryclient_lib::mods {

// Whether a file name found on disk or picked by the player names, as the records spell it, that
// very file: bytes that are not UTF-8 still do (no record can hold them), a backslash (read as a
// folder) or a control character does not.
bool names_itself(std::string_view name);
// The error for a road asked to `verb` ("install", "remove") a file whose name fails names_itself.
std::string not_acted_on(std::string_view verb, std::string_view relative);

// Names of the regular files ending ".jar" or ".jar.disabled", in the folder's own order; [] when
// the folder cannot be read.
Json profile_mod_files(const paths::AppPaths& paths, std::string_view profile_id);
// Deletes mods/<last component of filename> and records `filename` in "removedCoreMods" once.
// Answers the profile (keys in byte order). A last component the records would spell as another
// file (a backslash, a control character) is refused before anything changes.
Result<Json> remove_file(const paths::AppPaths& paths, std::string_view profile_id,
                         std::string_view filename);
// Copies a ".jar" into the mods folder: {"file_size", "filename", "name", "slug", "source": "manual"}.
// A name the records would spell as another file is refused before anything is written.
Result<OrderedJson> install_manual(const paths::AppPaths& paths, std::string_view profile_id,
                                   std::string_view source_path);

}  // namespace skerryclient_lib::mods
