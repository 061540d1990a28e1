#pragma once
// Command-line options of the development host.
#include <cstdint>
#include <string>

#include "base/result.hpp"

namespace skerryclient_lib::devhost {

struct Options {
    std::uint16_t port = 0;  // 0: any free port
};

Result<Options> parse_options(int argc, char** argv);
Options& options();

}  // namespace skerryclient_lib::devhost
