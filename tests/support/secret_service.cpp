#include "support/secret_service.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/process.hpp"
#include "support/scratch_dir.hpp"

namespace testing_support {

namespace {

namespace process = skerryclient_lib::process;
namespace stdfs = std::filesystem;
using skerryclient_lib::Error;
using skerryclient_lib::fail;
using skerryclient_lib::Result;
using namespace std::chrono_literals;

constexpr const char* kSecretsName = "org.freedesktop.secrets";
constexpr const char* kKeyringPassword = "test-keyring-password";

struct Daemons {
    skerry_test::ScratchDir home;
    std::string address;
    process::Child bus;
    std::optional<process::Child> keyring;
};

std::mutex mutex;
std::unique_ptr<Daemons> running;

// SIGTERM first, so the keyring writes its files out; SIGKILL if it does not go.
void end_child(process::Child& child) {
    if (child.pid() <= 0 || child.status()) return;
    ::kill(child.pid(), SIGTERM);
    auto ended = child.wait_for(5000ms);
    if (!ended || !*ended) (void)child.kill();
}

// The first line the bus prints is its address; it prints it once it listens.
Result<std::string> read_address(process::Pipe& pipe) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (text.find('\n') == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return fail("dbus-daemon printed no address");
        pollfd p{pipe.fd(), POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        auto chunk = pipe.read_some();
        if (!chunk) return fail(chunk.error());
        if (chunk->empty()) return fail("dbus-daemon ended before printing its address");
        text += *chunk;
    }
    return text.substr(0, text.find('\n'));
}

// Asks the bus over a private connection, so this process's shared session connection (the
// one libsecret uses) is not created as a side effect.
Result<void> wait_for_owner(const std::string& address, bool owned) {
    GError* error = nullptr;
    auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GDBusConnection* connection =
        g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, &error);
    if (!connection) {
        std::string message = error ? error->message : "no reason given";
        g_clear_error(&error);
        return fail("Could not connect to the test bus: " + message);
    }
    bool reached = false;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!reached && std::chrono::steady_clock::now() < deadline) {
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
            g_variant_new("(s)", kSecretsName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
        g_clear_error(&error);
        gboolean has_owner = FALSE;
        if (reply) {
            g_variant_get(reply, "(b)", &has_owner);
            g_variant_unref(reply);
        }
        reached = (has_owner != FALSE) == owned;
        if (!reached) std::this_thread::sleep_for(20ms);
    }
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    if (!reached) return fail(owned ? "The keyring did not appear on the test bus" : "The old keyring did not leave the test bus");
    return {};
}

// The child's own view of the machine: the test's HOME and a bus without any display, so a
// keyring prompt can never open a window and wait for a user.
std::vector<std::pair<std::string, std::optional<std::string>>> private_env(const Daemons& d) {
    const auto home = d.home.path();
    return {{"HOME", home.string()},
            {"XDG_DATA_HOME", (home / ".local/share").string()},
            {"XDG_CONFIG_HOME", (home / ".config").string()},
            {"XDG_CACHE_HOME", (home / ".cache").string()},
            {"XDG_RUNTIME_DIR", (home / "run").string()},
            {"DBUS_SESSION_BUS_ADDRESS", d.address.empty() ? std::nullopt : std::optional(d.address)},
            {"DISPLAY", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt}};
}

Result<void> start_keyring(Daemons& d, SecretService::Unlock unlock) {
    process::Options options;
    options.env = private_env(d);
    options.stdout_ = process::Stdio::append_to(d.home / "keyring.log");
    options.stderr_ = process::Stdio::append_to(d.home / "keyring.log");
    std::vector<std::string> args = {"--foreground", "--components=secrets"};
    if (unlock == SecretService::Unlock::yes) {
        args.push_back("--unlock");
        options.stdin_ = process::Stdio::pipe();
    } else {
        options.stdin_ = process::Stdio::null();
    }
    auto child = process::spawn("gnome-keyring-daemon", args, options);
    if (!child) return fail("Could not start gnome-keyring-daemon", child.error());
    if (unlock == SecretService::Unlock::yes) {
        // The password of the login keyring: it creates the keyring the first time and opens it after.
        (void)child->stdin_pipe.write_all(kKeyringPassword);
        child->stdin_pipe.close();
    }
    d.keyring = std::move(*child);
    if (auto up = wait_for_owner(d.address, true); !up)
        return fail(up.error().message() + "; its log: " + skerry_test::read_file(d.home / "keyring.log"));
    return {};
}

Result<void> stop_keyring(Daemons& d) {
    if (!d.keyring) return {};
    end_child(*d.keyring);
    d.keyring.reset();
    return wait_for_owner(d.address, false);
}

// libsecret keeps one service proxy, and GLib one session connection that ends the whole
// program when its bus goes away: both are let go of before the daemons end.
void release_client_side() {
    secret_service_disconnect();
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!session) return;
    g_dbus_connection_set_exit_on_close(session, FALSE);
    g_dbus_connection_close_sync(session, nullptr, nullptr);
    g_object_unref(session);
}

Result<void> start_locked() {
    auto d = std::make_unique<Daemons>();
    for (const char* dir : {".local/share", ".config", ".cache", "run"}) stdfs::create_directories(d->home / dir);
    ::chmod((d->home / "run").c_str(), 0700);

    process::Options options;
    options.env = private_env(*d);
    options.stdin_ = process::Stdio::null();
    options.stdout_ = process::Stdio::pipe();
    options.stderr_ = process::Stdio::null();  // fd-limit warnings of an unprivileged bus
    auto bus = process::spawn("dbus-daemon", {"--session", "--nofork", "--print-address=1"}, options);
    if (!bus) return fail("Could not start dbus-daemon", bus.error());
    d->bus = std::move(*bus);
    auto address = read_address(d->bus.stdout_pipe);
    if (!address) {
        end_child(d->bus);
        return fail(address.error());
    }
    d->address = *address;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", d->address.c_str(), 1);

    if (auto keyring = start_keyring(*d, SecretService::Unlock::yes); !keyring) {
        end_child(d->bus);
        return keyring;
    }
    running = std::move(d);
    return {};
}

void stop_locked() {
    if (!running) return;
    release_client_side();
    (void)stop_keyring(*running);
    end_child(running->bus);
    running.reset();
}

// Ends the daemons after the last test of the program, whichever test started them.
class EndAfterLastTest : public ::testing::Environment {
public:
    void TearDown() override { SecretService::stop(); }
};

[[maybe_unused]] ::testing::Environment* const end_after_last_test =
    ::testing::AddGlobalTestEnvironment(new EndAfterLastTest);

}  // namespace

Result<void> SecretService::start() {
    std::lock_guard lock(mutex);
    if (running) {
        if (!running->keyring || running->keyring->status()) return fail("The test keyring is not running");
        return {};
    }
    return start_locked();
}

Result<void> SecretService::restart_keyring(Unlock unlock) {
    std::lock_guard lock(mutex);
    if (!running) return fail("The test Secret Service was not started");
    // The cached proxy holds a session with the old daemon.
    secret_service_disconnect();
    SKERRY_CHECK(stop_keyring(*running));
    return start_keyring(*running, unlock);
}

void SecretService::stop() {
    std::lock_guard lock(mutex);
    stop_locked();
}

std::string unique_name(std::string_view base) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string out(base);
    if (test) out += std::string("-") + test->test_suite_name() + "." + test->name();
    return out;
}

}  // namespace testing_support
