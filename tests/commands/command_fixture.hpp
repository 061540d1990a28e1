/*
 * Gives a command test an application state rooted in a new temporary folder and a fake host that
 * sends calls through the real dispatcher. SetUp() creates the launcher tree, builds the state on
 * it and hands the state to the host, so commands can be called only after that. call() then
 * blocks until the answer arrives or 20 seconds pass. Each test gets its own folder, removed when
 * the fixture is destroyed.
 */
#pragma once
// A fresh launcher home and a shell with the application state managed, for command tests.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "commands/dispatch.hpp"
#include "core/app_state.hpp"
#include "support/fake_host.hpp"

namespace commands_test {

namespace stdfs = std::filesystem;
using skerryclient_lib::Json;
using testing_support::Answer;
using testing_support::FakeHost;

class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ = stdfs::temp_directory_path() / ("skerry-commands-" + std::to_string(rd()) + std::to_string(rd()));
        stdfs::create_directories(path_);
    }
    ~TempDir() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        stdfs::remove_all(path_, ec);
    }
    const stdfs::path& path() const { return path_; }

private:
    stdfs::path path_;
};

class CommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto paths = skerryclient_lib::paths::AppPaths::for_root(home.path() / "root");
        ASSERT_TRUE(paths.ensure()) << "could not create the launcher tree";
        skerryclient_lib::hardware::HardwareInfo hw;
        hw.total_memory_gb = 16;
        state = std::make_shared<skerryclient_lib::AppState>(paths, hw, home.path() / "resources", 1);
        host->state().manage(state);
    }

    // Calls through the real dispatcher and waits for the answer.
    Answer call(const std::string& command, const Json& args = Json::object()) {
        auto f = host->invoke(command, args);
        if (f.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << command << " was not answered";
            return {};
        }
        return f.get();
    }

    // Declared first and so destroyed last, after the fixture has dropped its host and state.
    TempDir home;
    std::shared_ptr<FakeHost> host = FakeHost::create(skerryclient_lib::ipc::invoke_dispatch);
    std::shared_ptr<skerryclient_lib::AppState> state;
};

}  // namespace commands_test
