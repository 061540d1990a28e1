// The maker's service: update check and self-update, player-count sessions, the diagnostic
// report, the page's relays, and the raw file read.
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "base/text.hpp"
#include "base/time.hpp"
#include "base/uuid.hpp"
#include "commands/frame.hpp"
#include "commands/http_json.hpp"
#include "commands/state_lookup.hpp"
#include "core/app_state.hpp"
#include "core/profiles.hpp"
#include "core/settings.hpp"
#include "core/slugify.hpp"
#include "core/storage.hpp"
#include "platform/bundle.hpp"
#include "services/control_plane.hpp"
#include "services/diagnostic_report.hpp"
#include "services/self_update.hpp"
#include "services/update_check.hpp"

namespace skerryclient_lib::commands {
namespace {

namespace stdfs = std::filesystem;

constexpr const char* kCouldNotRead = "Could not read file";
// The page has no use for whole game files; this bounds what one answer can hold.
constexpr std::uint64_t kMaxReadBytes = 64ull * 1024 * 1024;

Reply update_environment_reply(Call&) {
    auto exe = bundle::current_executable();
    return update_environment(exe ? std::optional<stdfs::path>(*exe) : std::nullopt);
}

Reply check_launcher_update(Call&) { return launcher_build_manifest(); }

Result<void> game_not_running(AppState& state) {
    auto game = state.game_process.lock();
    if (!*game || (*game)->status()) return {};
    auto polled = (*game)->try_wait();
    if (!polled || !*polled) return fail("Close Minecraft before updating SkerryClient");
    return {};
}

Reply install_launcher_update(Call& call) {
    auto state = managed_state(call.app());
    if (!state) return fail(state_not_managed(call.command()));
    SKERRY_CHECK(game_not_running(*state));
    SKERRY_CHECK(macos_update_bundle());

    SKERRY_TRY(manifest, launcher_build_manifest());
    SKERRY_TRY(offer, read_update_offer(manifest));

    const stdfs::path temp = state->paths.temp_dir;
    const stdfs::path archive = temp / launcher_update_file(offer.build_id);
    auto sink = call.events();
    SKERRY_CHECK(launcher_update_job(sink, temp, archive, offer));
    if (auto checked = check_update_archive(archive); !checked) {
        std::error_code ec;
        stdfs::remove(archive, ec);
        return fail(std::move(checked.error()));
    }

    auto stage_event = [&](const char* stage, const char* message, int percentage) {
        call.emit("launcher-update-progress", Json{{"stage", stage},
                                                   {"message", message},
                                                   {"buildId", offer.build_id},
                                                   {"percentage", percentage}});
    };
    stage_event("applying-update", "Applying SkerryClient update", 96);
    SKERRY_TRY(target, macos_update_bundle());
    SKERRY_CHECK(stage_launcher_replacement(target, temp, archive, offer.build_id, ::getpid()));
    stage_event("restarting", "Restarting SkerryClient", 100);
    call.app()->exit(0);
    return nullptr;
}

Result<void> refuse_blank_session(Call& call) {
    if (text::trim(call.args.text("sessionId")).empty()) return fail("session_id cannot be empty");
    return {};
}

Reply post_session(Call& call, const char* path) {
    SKERRY_TRY(url, api_endpoint(path));
    SKERRY_CHECK(http_json("POST", url, Json{{"session_id", call.args.text("sessionId")}}));
    return nullptr;
}

Reply send_test_exception(Call& call) {
    auto& state = call.state();
    DiagnosticInputs in;
    in.id = uuid::Uuid::new_v4().hyphenated();
    in.cpu = state.hardware.cpu;
    in.gpu = state.hardware.gpu;
    in.total_memory_gb = state.hardware.total_memory_gb;
    in.session_id = state.exception_session_id.get();
    if (auto selected = profiles::selected(state.paths); selected && *selected) {
        in.profile_id = (*selected)->id;
        in.mod_loader = (*selected)->mod_loader;
        in.log_tail = redact_secrets(diagnostic_log_tail(state.paths.logs_dir / ((*selected)->id + ".log")));
    }
    in.locale = report_locale();
    in.occurred_at = timeutil::now_rfc3339_utc();
    const Json report = diagnostic_report(in);

    SKERRY_CHECK(fs::write_json_atomic(state.paths.logs_dir / ("diagnostic-" + in.id + ".json"), report));
    SKERRY_TRY(url, api_endpoint("api/exceptions"));
    SKERRY_TRY(answer, http_json("POST", url, report));
    if (answer.is_object()) {
        auto id = answer.find("id");
        if (id != answer.end() && id->is_string()) return id->get<std::string>();
    }
    return in.id;
}

// Only the launcher's own folders: the page must not become a way to read the player's files.
bool readable_by_page(const stdfs::path& canonical, const AppState& state) {
    auto inside = [&](const stdfs::path& root) {
        std::error_code ec;
        auto base = stdfs::weakly_canonical(root, ec);
        if (ec) return false;
        auto rel = canonical.lexically_relative(base);
        return !rel.empty() && *rel.begin() != "..";
    };
    return inside(state.paths.root) || inside(settings::game_directory(state.paths, state.hardware));
}

Reply read_file_bytes(Call& call) {
    auto state = managed_state(call.app());
    if (!state) return fail(kCouldNotRead);
    std::error_code ec;
    const auto canonical = stdfs::canonical(call.args.text("path"), ec);
    if (ec || !readable_by_page(canonical, *state)) return fail(kCouldNotRead);

    const int fd = ::open(canonical.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return fail(kCouldNotRead);
    struct stat st{};
    std::string bytes;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= kMaxReadBytes;
    while (ok) {
        char buf[64 * 1024];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        else if (n == 0) break;
        else bytes.append(buf, static_cast<std::size_t>(n));
        if (bytes.size() > kMaxReadBytes) ok = false;
    }
    ::close(fd);
    if (!ok) return fail(kCouldNotRead);
    OrderedJson out = OrderedJson::array();
    for (unsigned char c : bytes) out.push_back(c);
    return out;
}

}  // namespace

void add_service_commands(CommandTable& table) {
    table.add({.name = "get_update_environment", .body = update_environment_reply});
    table.add({.name = "check_launcher_update", .mode = Mode::async, .body = check_launcher_update});
    table.add({.name = "install_launcher_update",
               .mode = Mode::async,
               .takes = Takes::app,
               .launch_flag = true,
               .body = install_launcher_update});
    table.add({.name = "get_partner_servers",
               .mode = Mode::async,
               .body = [](Call&) -> Reply { return OrderedJson::array(); }});
    table.add({.name = "end_session",
               .mode = Mode::async,
               .params = {{"sessionId"}},
               .prepare = refuse_blank_session,
               .body = [](Call& call) { return post_session(call, "api/playercount/disconnect"); }});
    table.add({.name = "send_heartbeat",
               .mode = Mode::async,
               .params = {{"sessionId"}},
               .prepare = refuse_blank_session,
               .body = [](Call& call) { return post_session(call, "api/playercount/heartbeat"); }});
    table.add({.name = "send_test_exception", .mode = Mode::async, .takes = Takes::state, .body = send_test_exception});
    table.add({.name = "fetch_api",
               .mode = Mode::async,
               .params = {{"url"}},
               .body = [](Call& call) -> Reply { return http_json("GET", call.args.text("url")); }});
    table.add({.name = "post_api",
               .mode = Mode::async,
               .params = {{"url"}, {"body", Kind::json}},
               .body = [](Call& call) -> Reply {
                   return http_json("POST", call.args.text("url"), call.args.json("body"));
               }});
    table.add({.name = "read_file_bytes", .mode = Mode::async, .params = {{"path"}}, .body = read_file_bytes});
}

}  // namespace skerryclient_lib::commands
