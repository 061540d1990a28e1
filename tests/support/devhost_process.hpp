#pragma once
// The built development host as a child process with its own home: started, its announced address
// read, and commands called over loopback HTTP the way the page calls them.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/process.hpp"
#include "base/result.hpp"

namespace testing_support {

class DevhostProcess {
public:
    DevhostProcess() = default;
    DevhostProcess(const DevhostProcess&) = delete;
    DevhostProcess& operator=(const DevhostProcess&) = delete;
    ~DevhostProcess();

    // HOME and the XDG folders point into `home`; `extra_env` is added. Its stderr goes to
    // home/devhost.err. `program` replaces the built devhost (a copy of it elsewhere, say).
    skerryclient_lib::Result<void> start(const std::filesystem::path& home,
                                         std::vector<std::pair<std::string, std::string>> extra_env = {},
                                         std::filesystem::path program = {});

    // Waits for the devhost to end by itself and reaps it.
    skerryclient_lib::Result<std::optional<skerryclient_lib::process::ExitStatus>> wait_for_exit(
        std::chrono::milliseconds timeout);

    // SIGKILL, as a dying machine would; reaped, and ready to start again on the same home.
    void kill();

    // {"ok": bool, "result"|"error": …}, or a failed test and null when nothing answered.
    skerryclient_lib::Json invoke(const std::string& command, const std::string& body,
                                  int timeout_seconds = 20);
    // The same, with nullopt when nothing answered (a call the test cuts short by killing the host).
    std::optional<skerryclient_lib::Json> try_invoke(const std::string& command, const std::string& body,
                                                     int timeout_seconds = 20) const;

    const std::string& origin() const { return origin_; }
    const std::string& token() const { return token_; }

private:
    skerryclient_lib::process::Child child_;
    // Reads the host's output after the first line, so that its logging never fills the pipe
    // and stalls it.
    std::thread drain_;
    std::string origin_;
    std::string token_;
};

}  // namespace testing_support
