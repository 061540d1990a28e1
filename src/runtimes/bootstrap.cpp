#include "runtimes/bootstrap.hpp"

#include "base/logging.hpp"
#include "base/text.hpp"
#include "core/hardware.hpp"
#include "core/settings.hpp"
#include "runtimes/bootstrap_events.hpp"
#include "runtimes/companion_patch.hpp"
#include "runtimes/game_ui.hpp"
#include "runtimes/java.hpp"
#include "runtimes/renderer.hpp"
#include "runtimes/temurin.hpp"

namespace skerryclient_lib::commands {

namespace {

constexpr const char* kInstallingJava = "Installing Eclipse Temurin Bundle \u00b7 Java 25";

}  // namespace

Result<Json> run_bootstrap(EventSink& events, const paths::AppPaths& paths, const std::filesystem::path& resource_root,
                           const std::optional<std::string>& api_base) {
    emit_bootstrap_progress(events, "folders", "Preparing SkerryClient folders", 4);
    SKERRY_CHECK(paths.ensure());

    emit_bootstrap_progress(events, "skerryui-prepare", "Preparing SkerryUI", 6);
    SKERRY_TRY(bundled, companion::prepare_bundled_components(paths, resource_root));

    Json startup_update;
    if (auto update = companion::update_game_ui_startup(paths, resource_root, api_base, events)) {
        startup_update = std::move(*update);
    } else {
        logging::warn("skerryclient_lib::commands", "SkerryUI startup update unavailable: " + update.error().message());
        emit_bootstrap_progress(events, "skerryui-cache", "Using cached SkerryUI", 40);
        startup_update = Json{{"checked", true}, {"updated", 0}, {"warning", update.error().message()}};
    }

    if (java::check_default(paths).installed) {
        emit_bootstrap_progress(events, "java", "Eclipse Temurin Bundle \u00b7 Java 25 ready", 78);
    } else {
        emit_bootstrap_progress(events, "java", kInstallingJava, 42);
        auto on_piece = [&](std::uint64_t downloaded, std::uint64_t total) {
            const double percentage =
                total > 0 ? 42.0 + 36.0 * static_cast<double>(downloaded) / static_cast<double>(total) : 42.0;
            emit_bootstrap_download_progress(events, "java", kInstallingJava, percentage, downloaded, total);
        };
        SKERRY_CHECK(java::install_temurin_runtime(paths, 25, false, on_piece));
    }

    emit_bootstrap_progress(events, "renderers", "Preparing graphics components", 84);
    SKERRY_TRY(renderer_files, renderer::provision_bundled(resource_root / "resources" / "renderers", paths.renderers_dir));

    emit_bootstrap_progress(events, "config", "Finalizing SkerryClient configuration", 95);
    (void)settings::load(paths, hardware::HardwareInfo::detect_startup());

    emit_bootstrap_progress(events, "complete", "SkerryClient is ready", 100);
    return Json{{"ready", true},
                {"java25", java::check_default(paths).installed},
                {"rendererFilesPrepared", renderer_files},
                {"companion", Json{{"bundled", std::move(bundled)}, {"startupUpdate", std::move(startup_update)}}},
                {"appData", text::from_utf8_lossy(paths.root.string())},
                {"gameData", text::from_utf8_lossy(paths.data_dir.string())}};
}

}  // namespace skerryclient_lib::commands
