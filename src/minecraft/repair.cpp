#include "minecraft/repair.hpp"

#include <algorithm>

#include "minecraft/install.hpp"
#include "minecraft/verify.hpp"

namespace skerryclient_lib::minecraft {

namespace {

std::uint64_t unsigned_member(const Json& report, const char* key) {
    if (!report.is_object()) return 0;
    auto it = report.find(key);
    if (it == report.end() || !it->is_number_unsigned()) return 0;
    return it->get<std::uint64_t>();
}

std::uint64_t bad_files(const Json& report) {
    return unsigned_member(report, "missing") + unsigned_member(report, "corrupted");
}

}  // namespace

void emit_repair_progress(RepairProgress& progress, std::string_view message) {
    progress.percentage =
        message == "complete" ? 100 : static_cast<std::uint8_t>(std::min(progress.percentage + 10, 95));
    if (!progress.events) return;
    Json payload = Json::object();
    payload["stage"] = "repairing";
    payload["message"] = std::string(message);
    payload["versionId"] = progress.version_id;
    payload["percentage"] = progress.percentage;
    progress.events->emit("download-progress", payload);
}

Result<Json> repair_version(EventSink& events, const std::filesystem::path& game_dir, std::string_view version_id,
                            std::size_t concurrency) {
    const std::uint64_t before = bad_files(verify_version(game_dir, version_id));
    RepairProgress progress{&events, std::string(version_id)};
    SKERRY_CHECK(run_install_pipeline(
        game_dir, version_id, [&](std::string_view message) { emit_repair_progress(progress, message); },
        concurrency));
    Json report = verify_version(game_dir, version_id);
    const std::uint64_t after = bad_files(report);
    report["repaired"] = before > after ? before - after : 0;
    return report;
}

}  // namespace skerryclient_lib::minecraft
