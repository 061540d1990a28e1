/*
 * Narrows a parsed asset index down to the objects whose files still need fetching. The hashes
 * have to be checked first, because the last step builds file paths from them. Names that share a
 * hash then collapse to one object, so each file is verified once, in a single batch.
 */
#include "minecraft/assets.hpp"

#include <fmt/format.h>

#include <unordered_set>

#include "minecraft/library_paths.hpp"
#include "minecraft/parallel_verify.hpp"
#include "minecraft/safe_paths.hpp"

namespace skerryclient_lib::minecraft {

Result<void> check_asset_hashes(const AssetIndex& index) {
    for (const auto& [name, object] : index.objects)
        if (!is_sha1_hex(object.hash)) return fail(fmt::format("Invalid asset hash for {}: {}", name, object.hash));
    return {};
}

std::vector<AssetObject> distinct_objects(AssetIndex&& index) {
    std::vector<AssetObject> out;
    out.reserve(index.objects.size());
    std::unordered_set<std::string> seen;
    seen.reserve(index.objects.size());
    // The first object met with a hash is kept. The set copies the hash before the object is moved
    // from, so the order within this line matters.
    for (auto& [name, object] : index.objects)
        if (seen.insert(object.hash).second) out.push_back(std::move(object));
    index.objects.clear();
    return out;
}

std::vector<AssetObject> collect_missing_assets(const std::filesystem::path& game_dir,
                                                std::vector<AssetObject> objects) {
    std::vector<FileCheck> checks;
    checks.reserve(objects.size());
    for (const auto& o : objects) checks.push_back({asset_path(game_dir, o.hash).native(), o.hash, o.size});
    auto passed = verify_files(checks);
    std::vector<AssetObject> missing;
    // Answers are matched to objects by position, so `checks` has to keep the order of `objects`.
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (!passed[i]) missing.push_back(std::move(objects[i]));
    return missing;
}

}  // namespace skerryclient_lib::minecraft
