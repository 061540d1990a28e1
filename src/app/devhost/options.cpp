/*
 * Parses the command line into an Options value and holds the process-wide copy that the host
 * reads later.
 */
#include "devhost/options.hpp"

#include <charconv>
#include <string_view>

namespace skerryclient_lib::devhost {

Options& options() {
    static Options instance;
    return instance;
}

Result<Options> parse_options(int argc, char** argv) {
    Options out;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        // A final "--port" with no value falls through to the unknown-option error.
        if (arg == "--port" && i + 1 < argc) {
            value = argv[++i];
        } else if (arg.starts_with("--port=")) {
            value = arg.substr(7);
        } else {
            return fail("Unknown option " + std::string(arg) + " (usage: skerryclient-devhost [--port N])");
        }
        // Parsed wider than 16 bits so that 70000 is refused, not wrapped to 4464. Trailing
        // characters, as in "80x", fail too.
        unsigned port = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
        if (ec != std::errc() || end != value.data() + value.size() || port > 65535)
            return fail("Invalid port " + std::string(value));
        out.port = static_cast<std::uint16_t>(port);
    }
    return out;
}

}  // namespace skerryclient_lib::devhost
