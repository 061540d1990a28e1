#pragma once
// The files a modpack import is about to move into a game directory, kept in
// ".skerryclient-pending-imports.json" from before its first file goes in until its content entry
// is written. Only files listed there that still hold the bytes listed (what an unfinished import
// of the same pack placed) may be taken over by a later import of that pack, and the leftover sweep learns
// from it which moved-aside copies belong to an import still at work and which a killed one left behind.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/digest.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::content {

namespace stdfs = std::filesystem;

inline constexpr std::string_view kPendingImportsFile = ".skerryclient-pending-imports.json";

// One pack's import into one profile.
struct ImportKey {
    std::string project;  // the project identifier the install used
    std::optional<std::string> world;
};

struct PendingImport {
    std::string owner;               // the name of the import's staging folder in the game directory
    std::vector<std::string> files;  // relative to the game directory, "/" separated
};

// A file an import places, with the digest of the bytes it places there.
struct PlacedFile {
    std::string path;  // relative to the game directory, "/" separated
    digest::Algorithm algorithm;
    std::string hex;
};

// The files an unfinished import of the same pack listed that still hold the bytes it placed;
// empty when there is none. A list written before digests were kept confirms no file.
std::set<std::string> pending_import_files(const stdfs::path& game_dir, const ImportKey& key);

// Lists, durably and in place of any earlier list of the pack, the files the import working in
// the staging folder `owner` is about to place, each with its digest. Takes the record lock.
Result<void> note_pending_import(const stdfs::path& game_dir, const ImportKey& key, std::string_view owner,
                                 const std::vector<PlacedFile>& files);

// Drops the pack's list (the file goes with the last one). Takes the record lock.
void forget_pending_import(const stdfs::path& game_dir, const ImportKey& key);

// Every listed import; the caller holds the record lock.
std::vector<PendingImport> pending_imports(const stdfs::path& game_dir);

}  // namespace skerryclient_lib::content
