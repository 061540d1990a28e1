#include "launch/launch_sequence.hpp"

#include <cmath>
#include <future>
#include <limits>
#include <system_error>
#include <type_traits>

#include "accounts/accounts_file.hpp"
#include "accounts/builtin_skins.hpp"
#include "accounts/cache_key.hpp"
#include "accounts/oauth.hpp"
#include "accounts/offline_skin.hpp"
#include "base/logging.hpp"
#include "base/text.hpp"
#include "base/time.hpp"
#include "core/app_state.hpp"
#include "core/hardware_detect.hpp"
#include "core/profiles.hpp"
#include "core/settings.hpp"
#include "core/slugify.hpp"
#include "core/storage.hpp"
#include "launch/bridge_accounts.hpp"
#include "launch/bridge_commit.hpp"
#include "launch/bridge_prepare.hpp"
#include "launch/companion_config.hpp"
#include "launch/panorama_launch.hpp"
#include "launch/prepare.hpp"
#include "launch/servers_dat.hpp"
#include "loaders/installed.hpp"
#include "runtimes/companion.hpp"
#include "runtimes/java.hpp"
#include "runtimes/renderer.hpp"
#include "runtimes/webosr.hpp"

namespace skerryclient_lib::launch {

namespace {

namespace stdfs = std::filesystem;
constexpr const char* kLog = "skerryclient_lib::commands";

bool is_automatic(const std::string& java) {
    return text::trim(java).empty() || java == "auto";
}

const Json* member(const Json& v, const char* key) {
    if (!v.is_object()) return nullptr;
    auto it = v.find(key);
    return it == v.end() ? nullptr : &*it;
}

std::optional<std::string> text_at(const Json& v, const char* key) {
    const Json* m = member(v, key);
    return m && m->is_string() ? std::optional(m->get<std::string>()) : std::nullopt;
}

bool bool_setting(const Json& settings, const char* key) {
    const Json* m = member(settings, key);
    return m && m->is_boolean() && m->get<bool>();
}

std::uint32_t launch_memory(const models::Profile& profile, std::uint32_t requested, double total_gb) {
    double mb = std::round(total_gb * 1024.0);
    std::uint32_t total = mb <= 0 ? 0 : mb >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(mb);
    if (profile.memory_auto) return total <= 4096 ? 1024 : total <= 8192 ? 2048 : 3072;
    if (requested < 1024) return 1024;
    return std::min(requested, std::max(total, 1024u));
}

Result<LaunchIdentity> identity_of(const Json& document) {
    auto active = text_at(document, "activeAccountId");
    if (!document.is_object() || !active || active->empty())
        return fail("Choose an active account before launching");
    auto account = find_account_by_id(document, *active);
    if (!account) return fail("Selected account no longer exists");
    const Json* profile = member(*account, "profile");
    if (!profile) return fail("Account profile is missing");
    auto username = text_at(*profile, "username");
    if (!username) return fail("Account username is missing");
    auto uuid = text_at(*profile, "uuid");
    if (!uuid) return fail("Account UUID is missing");
    if (text_at(*account, "type") == "MICROSOFT") {
        const Json* tokens = member(*account, "tokens");
        auto token = tokens ? text_at(*tokens, "accessToken") : std::nullopt;
        if (!token) return fail("Microsoft access token is missing or expired");
        return LaunchIdentity{*username, *uuid, *token, "msa"};
    }
    return LaunchIdentity{*username, *uuid, "0", "legacy"};
}

// Runs `work` on its own thread (on the waiter's, when no thread can be had); nothing when unset.
template <typename F>
auto beside(const std::function<F>& work) -> std::future<std::invoke_result_t<const std::function<F>&>> {
    if (!work) return {};
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, work);
    }
}

std::optional<renderer::RendererId> renderer_id(const std::string& name) {
    for (auto r : {renderer::RendererId::NATIVE, renderer::RendererId::MESA_D3D12,
                   renderer::RendererId::MESA_ZINK, renderer::RendererId::MESA_LLVM_PIPE})
        if (renderer::json_name(r) == name) return r;
    return std::nullopt;
}

}  // namespace

std::optional<Json> find_account_by_id(const Json& document, std::string_view id) {
    const Json* accounts = member(document, "accounts");
    if (!accounts || !accounts->is_array()) return std::nullopt;
    for (const auto& a : *accounts)
        if (a.is_object() && text_at(a, "id") == id) return a;
    return std::nullopt;
}

LaunchServices default_launch_services(const paths::AppPaths& paths) {
    LaunchServices s;
    s.automatic_java = [](const paths::AppPaths& p, const std::string& version,
                          const std::string& loader) -> Result<std::string> {
        auto required = java::required_major(version, loader);
        for (const auto& runtime : java::list_bundled(p))
            if (runtime.major_version == required && runtime.installed && runtime.path) return *runtime.path;
        return fail(
            "Java " + std::to_string(required) +
            " is not ready. Return to SkerryClient and use Download & Play so the Eclipse Temurin runtime "
            "can be prepared first.");
    };
    s.loader_installed = [](const stdfs::path& game_dir, const std::string& version,
                            const std::string& loader) {
        return loaders::is_version_installed(game_dir, version, loader);
    };
    s.load_accounts = [](const paths::AppPaths& p) { return accounts::load(p); };
    s.prepare_offline_skin = [](const paths::AppPaths& p, const stdfs::path& game_dir,
                                std::optional<std::string> account_id, std::optional<std::string> username,
                                std::optional<std::string> variant, bool use_local_skin,
                                bool custom_skin_loader) -> Result<void> {
        SKERRY_TRY(staged, skin::prepare_offline_skin_for_game(
                               p, {.game_dir = game_dir,
                                   .account_id = std::move(account_id),
                                   .username = std::move(username),
                                   .variant = std::move(variant),
                                   .use_local_skin_on_multiplayer = use_local_skin,
                                   .stage_for_custom_skin_loader = custom_skin_loader}));
        (void)staged;
        return {};
    };
    s.has_companion_target = [](const std::string& version, const std::string& loader) {
        return companion::has_target(version, loader);
    };
    s.secure_cache_key = [](const stdfs::path& cache_dir) { return accounts::secure_cache_key(cache_dir); };
    s.stored_cache_key = [] { return accounts::keychain_cache_key(); };
    // Together the two give what hardware::HardwareInfo::detect gives, from the same programs.
    s.detect_hardware = [] {
        auto programs = hardware::system_programs();
        programs.java = [] { return std::optional<hardware::ProgramOutput>(); };
        return hardware::detect_with(platform::read_system_info(), programs);
    };
    s.detect_java = [] {
        const hardware::Program none = [] { return std::optional<hardware::ProgramOutput>(); };
        return hardware::detect_with(
                   {},
                   {.display_report = none, .version_report = none, .java = hardware::system_programs().java})
            .java;
    };
    s.machine_identity = [] { return companion::machine_identity(); };
    s.renderer_candidates = [](const paths::AppPaths& p, const std::string& mode,
                               const hardware::HardwareInfo& hw, const std::string& version) {
        std::vector<RendererAttempt> out;
        for (const auto& c : renderer::automatic_selection(p.renderers_dir, mode, hw, version))
            out.push_back({std::string(renderer::json_name(c.renderer)),
                           std::string(renderer::display_name(c.renderer)), c.jvm_args, c.environment});
        return out;
    };
    s.remember_renderer = [](const paths::AppPaths& p, const std::string& version,
                             const hardware::HardwareInfo& hw, const std::string& id) {
        if (auto r = renderer_id(id)) renderer::write_automatic_selection(p.renderers_dir, version, hw, *r);
    };
    s.start.graphics_failure_in_log = [](const RendererAttempt& a,
                                         const stdfs::path& log) -> std::optional<std::string> {
        auto r = renderer_id(a.id);
        return r ? renderer::graphics_failure_in_log(*r, log) : std::nullopt;
    };
    s.start.runtime_mod_paths = [paths](const std::string& profile_id, const std::string& version,
                                        const std::string& loader, bool companion_on) {
        return companion::runtime_mod_paths(paths, profile_id, version, loader, companion_on);
    };
    s.start.webosr_runtime_dir = [paths](const std::string& version, const std::string& loader,
                                         bool companion_on) -> std::optional<stdfs::path> {
        if (!companion_on) return std::nullopt;
        auto target = companion::find_target(companion::parse_targets(companion::builtin_targets_document()),
                                             version, loader);
        if (!target) return std::nullopt;
        auto folder = companion::runtime_dir(paths.components_dir, target->minecraft_version);
        if (!companion::webosr_runtime_complete(folder)) return std::nullopt;
        return folder;
    };
    s.start.spawn = minecraft::prepare_and_spawn_version;
    account_bridge::AccountSources sources{.load_accounts = s.load_accounts,
                                           .default_skin = [] { return skin::default_offline_skin_png(); }};
    s.bridge_methods.list = [sources](const paths::AppPaths& p) -> Result<Json> {
        return account_bridge::public_accounts(p, sources);
    };
    // Every change of the accounts file goes through the accounts module's one writer.
    const account_bridge::UpdateAccounts update = [](const paths::AppPaths& p,
                                                     const std::function<Result<void>(Json&)>& change) {
        return accounts::update(p, change);
    };
    account_bridge::SessionServices session;
    session.sources = sources;
    session.update_accounts = update;
    session.refresh = [](const std::string& token) { return oauth::refresh(token); };
    session.xbox_live = [](const std::string& token) { return oauth::xbox_live(token); };
    session.xsts = [](const std::string& token) { return oauth::xsts(token); };
    session.minecraft = [](const std::string& token, const std::string& user_hash) {
        return oauth::minecraft(token, user_hash);
    };
    session.minecraft_profile = [](const std::string& token) { return oauth::minecraft_profile(token); };
    session.now_seconds = [] { return timeutil::now_ms() / 1000; };
    s.bridge_methods.prepare = [session](const paths::AppPaths& p, const std::string& id) {
        return account_bridge::prepare(p, id, session);
    };
    account_bridge::CommitServices commit{.update_accounts = update, .stage_skin = s.prepare_offline_skin};
    s.bridge_methods.commit = [commit](const paths::AppPaths& p, const stdfs::path& game_dir,
                                       const std::string& id, bool use_local_skin) {
        return account_bridge::commit(p, game_dir, id, use_local_skin, commit);
    };
    s.bridge_methods.load_accounts = s.load_accounts;
    s.bridge_methods.cache_skin = [sources](const paths::AppPaths& p, const Json& account) {
        account_bridge::cache_account_skin(p, account, sources);
    };
    return s;
}

Result<void> launch_game_inner(AppState& state, shell::AppHandle app, const LaunchArgs& args,
                               const LaunchServices& services) {
    const auto& paths = state.paths;
    // 1. One game at a time.
    {
        auto game = state.game_process.lock();
        if (*game) {
            auto& child = **game;
            if (!child.status()) {
                SKERRY_TRY(polled, child.try_wait());
                if (!polled) return fail("Minecraft is already running");
            }
            *game = std::nullopt;
        }
    }
    // 2–3. The profile with this launch's overrides.
    SKERRY_TRY(found, profiles::get(paths, args.profile_id));
    if (!found) return fail("Profile not found");
    models::Profile profile = std::move(*found);
    profile.version = args.version;
    if (args.mod_loader && !args.mod_loader->empty()) profile.mod_loader = *args.mod_loader;
    const auto loader = text::ascii_lower(profile.mod_loader);

    // 4–5. Memory from a fresh look at the machine; settings.
    // Nothing before the record is stored reads the Java banner; its program runs meanwhile.
    // So does the keychain's read of the cache key, which only step 20 uses.
    auto java_banner = beside(services.detect_java);
    auto stored_key = beside(services.stored_cache_key);
    auto hardware = services.detect_hardware();
    profile.memory = launch_memory(profile, args.memory, hardware.total_memory_gb);
    const auto game_dir = settings::game_directory(paths, hardware);
    const Json settings = settings::load(paths, hardware);

    // 6. Java.
    std::string java = args.java_path;
    if (is_automatic(java)) java = text_at(settings, "javaPath").value_or("auto");
    if (is_automatic(java)) {
        SKERRY_TRY(found_java, services.automatic_java(paths, profile.version, loader));
        java = std::move(found_java);
    }

    // 7. The loader must be installed.
    if (loader == "forge" || loader == "fabric" || loader == "neoforge") {
        if (!services.loader_installed(game_dir, profile.version, loader)) {
            std::string name = loader == "forge" ? "Forge" : loader == "fabric" ? "Fabric" : "NeoForge";
            return fail(name + " loader for Minecraft " + profile.version +
                        " is not ready. Return to SkerryClient and use Download & Play.");
        }
    }

    // 8–9. The profile's own folder and its server list.
    const auto profile_dir = paths.profiles_dir / slugify(profile.id);
    const auto profile_game_dir = profile_dir / "game";
    if (args.multiplayer_servers && args.multiplayer_servers->is_array())
        SKERRY_CHECK(servers::merge_servers_dat(profile_game_dir, *args.multiplayer_servers));

    // 10. The account the game signs in with.
    SKERRY_TRY(identity, identity_of(services.load_accounts(paths)));

    // 11. The offline skin, staged or cleared.
    const bool use_local_skin = bool_setting(settings, "useLocalSkinOnMultiplayer");
    {
        auto document = services.load_accounts(paths);
        auto active = text_at(document, "activeAccountId").value_or("");
        auto account = find_account_by_id(document, active);
        if (account && text_at(*account, "type") == "OFFLINE") {
            const Json* p = member(*account, "profile");
            bool custom_loader = use_local_skin && !services.has_companion_target(profile.version, loader);
            SKERRY_CHECK(services.prepare_offline_skin(
                paths, profile_game_dir, text_at(*account, "id"), p ? text_at(*p, "username") : std::nullopt,
                p ? text_at(*p, "skinVariant") : std::nullopt, use_local_skin, custom_loader));
        } else {
            SKERRY_CHECK(services.prepare_offline_skin(paths, profile_game_dir, std::nullopt, std::nullopt,
                                                       std::nullopt, true, false));
        }
    }

    // 12. The in-game companion for this launch.
    bool companion = false;
    if (profile.quick_start && !profile.quick_start->is_null() &&
        services.has_companion_target(profile.version, loader)) {
        if (args.quick_start_skerryui) {
            companion = *args.quick_start_skerryui;
        } else if (const Json* hud = member(*profile.quick_start, "skerryClientHud");
                   hud && hud->is_boolean()) {
            companion = hud->get<bool>();
        }
    }

    // 13. The companion's configuration folder.
    {
        std::error_code ec;
        stdfs::create_directories(profile_game_dir / "skerryclient", ec);
        if (ec) return fail(Error::os(ec));
    }

    // 14. client.json, with the machine's identity when one can be made.
    {
        std::optional<companion::DeviceIdentity> identity;
        if (auto made = services.machine_identity())
            identity = std::move(*made);
        else
            logging::warn(
                "skerryclient_lib::companion",
                "SkerryClient machine identity unavailable; first-time device rewards will fail closed: " +
                    made.error().message());
        SKERRY_CHECK(companion::write_client_config(profile_game_dir,
                                                    companion::api_base(args.client_api_base_url), companion,
                                                    use_local_skin, identity));
    }

    // 15. The panorama the game gets, fixed for this launch.
    std::optional<stdfs::path> panorama_dir;
    if (companion) {
        if (auto locked = panorama::prepare_launch_panorama(paths, args.client_api_base_url)) {
            logging::info(kLog, "Panorama launch mode locked: " + locked->mode);
            panorama_dir = locked->snapshot;
        } else {
            logging::warn(kLog, "Could not prepare panorama launch snapshot; using vanilla: " +
                                    locked.error().message());
            SKERRY_TRY(vanilla, panorama::stage_panorama_launch(paths.hud_cache_dir, std::nullopt));
            panorama_dir = vanilla;
        }
    }

    // 16–18. Extra options, renderer routes and the log.
    std::string extra;
    if (const Json* v = member(settings, "extraJavaArgs"))
        extra = v->is_string() ? v->get<std::string>() : "";
    else if (const Json* w = member(settings, "extraJvmArgs"))
        extra = w->is_string() ? w->get<std::string>() : "";
    const std::string mode = text_at(settings, "rendererMode").value_or("mojo");
    auto candidates = services.renderer_candidates(paths, mode, hardware, profile.version);
    {
        std::string names;
        for (const auto& c : candidates) names += (names.empty() ? "" : " -> ") + c.display_name;
        logging::info(kLog, "Renderer selection: mode=" + mode + " gpu=" + hardware.gpu +
                                " driver=" + hardware.gpu_driver + " candidates=" + names);
    }
    const auto log_file = paths.logs_dir / (slugify(profile.id) + ".log");

    // 19. The account bridge, replacing any earlier one.
    std::shared_ptr<account_bridge::AccountBridge> bridge;
    if (companion) {
        SKERRY_TRY(started, account_bridge::AccountBridge::start({.paths = paths,
                                                                  .game_dir = profile_game_dir,
                                                                  .use_local_skin = use_local_skin,
                                                                  .app = app,
                                                                  .methods = services.bridge_methods}));
        bridge = std::move(started);
    }
    state.account_bridge.set(bridge);

    // 20. The secure cache key, when the key store has one; the early read usually found it.
    std::optional<std::string> cache_key;
    if (auto stored = stored_key.valid() ? stored_key.get() : std::nullopt)
        cache_key = std::move(*stored);
    else if (auto key = services.secure_cache_key(paths.cache_dir))
        cache_key = std::move(*key);
    else
        logging::warn(kLog, "Secure SkerryClient cache key is unavailable: " + key.error().message());

    LaunchRequest request;
    request.game_dir = game_dir;
    request.profile_dir = profile_dir;
    request.profile = profile;
    request.identity = std::move(identity);
    request.java_path = java;
    request.memory_mb = profile.memory;
    request.extra_jvm_args = extra;
    request.server_address = args.server_address;
    request.server_port = args.server_port;
    request.log_file = log_file;
    request.bridge_env = bridge ? std::optional(bridge->environment_value()) : std::nullopt;
    request.cache_key = cache_key;
    request.companion = companion;
    request.panorama_dir = panorama_dir;
    request.download_concurrency = settings::download_concurrency(settings);

    // 21. The start, renderer by renderer.
    SKERRY_TRY(outcome, start_with_renderer_fallback(state, candidates, std::move(request), services.start,
                                                     services.watch));
    if (!outcome) return {};

    // 22. Record the running game.
    if (java_banner.valid()) hardware.java = java_banner.get();
    services.remember_renderer(paths, profile.version, hardware, outcome->renderer_id);
    state.game_process.set(std::move(outcome->child));
    state.running_profile_id.set(profile.id);
    state.game_crash_info.set(std::nullopt);
    profile.last_played = timeutil::now_rfc3339_utc();
    return profiles::save(paths, profile);
}

}  // namespace skerryclient_lib::launch
