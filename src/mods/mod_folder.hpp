#pragma once
// The jars in a profile's mods folder, whoever put them there: listing, removing one (remembered
// in the profile as a removed core mod), and copying in a jar the user chose.
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "core/paths.hpp"

namespace skerryclient_lib::mods {

// Names of the regular files ending ".jar" or ".jar.disabled", in the folder's own order; [] when
// the folder cannot be read.
Json profile_mod_files(const paths::AppPaths& paths, std::string_view profile_id);
// Deletes mods/<last component of filename> and records `filename` in "removedCoreMods" once.
// Answers the profile (keys in byte order).
Result<Json> remove_file(const paths::AppPaths& paths, std::string_view profile_id,
                         std::string_view filename);
// Copies a ".jar" into the mods folder: {"file_size", "filename", "name", "slug", "source": "manual"}.
Result<OrderedJson> install_manual(const paths::AppPaths& paths, std::string_view profile_id,
                                   std::string_view source_path);

}  // namespace skerryclient_lib::mods
