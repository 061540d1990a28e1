/*
 * Brings the launcher up in a fixed order: logging, service endpoints, the builder with its
 * plugins, the context, then the event loop, whose result becomes the exit status. The context is
 * made on a separate thread and handed back through a ContextJob. setup_hook() registers the
 * shared AppState and starts two detached threads, one for cleaning up and one for watching the
 * main window. Errors that stop start-up are printed and end the process with status 101.
 */
#include "app/startup.hpp"

#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "config/app_config.hpp"
#include "config/endpoints.hpp"
#include "commands/dispatch.hpp"
#include "content/leftovers.hpp"
#include "core/app_state.hpp"
#include "core/hardware.hpp"
#include "core/paths.hpp"
#include "platform/bundle.hpp"
#include "platform/log_dir.hpp"
#include "platform/opener.hpp"
#include "base/logging.hpp"
#include "shell/plugins/launcher_plugins.hpp"
#include "shell/resources.hpp"
#include "shell/runner.hpp"
#include "shell/start_time.hpp"

namespace skerryclient_lib {

namespace {

// A stop the player can read: the message and a failure status, never a crash and a core dump.
[[noreturn]] void fatal(const std::string& message) {
    // std::_Exit runs no destructors or exit handlers, so output still in the buffers is flushed
    // by hand first.
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::fflush(stdout);
    std::_Exit(101);
}

// The directory found from the executable wins. Otherwise the failed result is passed on together
// with the bundle, or an empty one when no bundle is found.
Result<std::filesystem::path> resource_root(const std::string& app_identifier) {
    auto exe = bundle::current_executable();
    Result<std::filesystem::path> shell_dir = exe ? shell::resource_dir(*exe) : fail(exe.error());
    if (shell_dir) return shell_dir;
    auto bundle = bundle::main_bundle();
    return shell::resolve_resource_root(shell_dir, bundle ? *bundle : bundle::Bundle{}, app_identifier);
}

void setup_logging() {
    auto dir = log_dir::shell_log_dir();
    // Without a log directory the configuration is built with no file path, and start-up goes on.
    logging::configure(logging::launcher_config(dir ? std::optional(*dir / "SkerryClient.log") : std::nullopt));
}

// Lives on the stack of create_context_on_thread(), which joins the thread before reading it. The
// context keeps the assets pointer, so the table must outlive the application.
struct ContextJob {
    const shell::AssetTable* assets;
    shell::Context context;
    bool ok = false;
};

void* create_context(void* raw) {
    auto* job = static_cast<ContextJob*>(raw);
    auto config = app_config::make_app_config();
    auto package = app_config::make_package_info();
    // Either failure ends the whole process from this thread; when both fail, the config error is
    // the one printed.
    if (!config || !package) {
        std::fprintf(stderr, "the generated application context failed during creation: %s\n",
                     (!config ? config.error() : package.error()).chain().c_str());
        std::fflush(stderr);
        std::_Exit(101);
    }
    job->context.config = std::move(*config);
    job->context.package = std::move(*package);
    job->context.assets = job->assets;
    job->context.open_external = [](const std::string& address) { return opener::open(address); };
    job->ok = true;
    return nullptr;
}

}  // namespace

void watch_main_window(std::shared_ptr<shell::Window> window, std::chrono::milliseconds delay) {
    // sleep_for resumes after signals, so the whole delay passes.
    std::this_thread::sleep_for(delay);
    auto visible = window->is_visible();
    // A window whose visibility cannot be read counts as hidden and is shown.
    if (!visible || !*visible) (void)window->show();
}

// Paths and resource root come first because AppState needs both, and a failure in either ends the
// hook before anything is registered or started.
Result<void> setup_hook(const shell::AppHandle& app) {
    SKERRY_TRY(app_paths, paths::AppPaths::discover());
    SKERRY_TRY(resources, resource_root(std::string(app_config::kIdentifier)));
    auto hardware = hardware::HardwareInfo::detect_startup();
    const auto started = shell::epoch_millis(std::chrono::system_clock::now());
    // A state registered earlier stays; the new one is dropped.
    if (!app->state().get<AppState>())
        app->state().manage(std::make_shared<AppState>(std::move(app_paths), std::move(hardware),
                                                       std::move(resources), started));
    // What a killed launcher left half-installed in the profiles, swept without holding up the window.
    if (auto state = app->state().get<AppState>())
        std::thread([paths = state->paths] { content::remove_stale_leftovers(paths); }).detach();
    // The thread shares ownership of the window, so it stays valid for the five seconds even if
    // the host lets go of it.
    if (auto main = app->window("main"))
        std::thread(watch_main_window, std::move(main), std::chrono::seconds(5)).detach();
    return {};
}

shell::Builder launcher_builder(shell::InvokeHandler dispatcher) {
    // A config failure is not reported here: the updater gets a null value, and create_context()
    // builds the config again and stops the program with the error.
    auto config = app_config::make_app_config();
    Json updater = config ? config->plugins.value("updater", Json()) : Json();
    shell::Builder b;
    b.plugin(shell::make_dialog_plugin(std::string(app_config::kProductName)))
        .plugin(shell::make_log_plugin())
        .plugin(shell::make_process_plugin())
        .plugin(shell::make_shell_plugin([](const std::string& address) { return opener::open(address); }))
        .plugin(shell::make_updater_plugin(std::move(updater)));
    b.setup(setup_hook);
    b.invoke_handler(std::move(dispatcher));
    return b;
}

shell::Context create_context_on_thread(const shell::AssetTable& assets) {
    ContextJob job{&assets, {}, false};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 8 * 1024 * 1024 is 8388608 bytes, set explicitly so the size does not depend on the system's
    // default.
    pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, create_context, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) fatal("unable to create thread with 8MiB stack");
    // The new thread writes into the local job, so the join must come before the move and before
    // this function returns.
    pthread_join(thread, nullptr);
    return std::move(job.context);
}

void run() {
    // Logging comes first so that the later steps can log.
    setup_logging();
    // A broken override file must stop start-up, not fall back silently to the real services.
    if (auto loaded = endpoints::load_from_environment(); !loaded) fatal(loaded.error().chain());
    shell::Builder builder = launcher_builder(ipc::invoke_dispatch);
    shell::Application app(std::move(builder), create_context_on_thread(shell::embedded_asset_table()));
    auto code = shell::run_application(app);
    if (!code) fatal("error while running SkerryClient: " + code.error().chain());
    std::fflush(stdout);
    std::exit(*code);
}

}  // namespace skerryclient_lib
