#pragma once
// Repairing an installed version: verify, fetch again whatever is missing or damaged, verify again.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/events.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::minecraft {

struct RepairProgress {
    EventSink* events{nullptr};
    std::string version_id;
    std::uint8_t percentage{5};
};

// One "download-progress" event of the stage "repairing".
void emit_repair_progress(RepairProgress& progress, std::string_view message);

// The second verification's report with "repaired" = files bad before less files bad after.
Result<Json> repair_version(EventSink& events, const std::filesystem::path& game_dir, std::string_view version_id,
                            std::size_t concurrency = 8);

}  // namespace skerryclient_lib::minecraft
