#pragma once
// Hands a folder or a web address to the desktop's default handler (xdg-open here), as a list
// of arguments and never through a shell. Tests replace the opener to record calls.
#include <functional>
#include <string>

#include "base/result.hpp"

namespace skerryclient_lib::opener {

using Opener = std::function<Result<void>(const std::string& target)>;

// Runs the current opener on `target` and waits for it; fails when it cannot be started or
// exits with a non-zero status.
Result<void> open(const std::string& target);

// Replaces the opener for the whole process; returns the previous one.
Opener set_opener(Opener opener);

// The desktop's opener: "xdg-open <target>", standard streams connected to nothing.
Result<void> system_open(const std::string& target);

}  // namespace skerryclient_lib::opener
