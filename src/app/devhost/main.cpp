/*
 * Stores the parsed options before run(), since run_application() reads the port; bad arguments
 * exit with status 2.
 */
#include <cstdio>

#include "app/startup.hpp"
#include "devhost/options.hpp"

int main(int argc, char** argv) {
    auto parsed = skerryclient_lib::devhost::parse_options(argc, argv);
    if (!parsed) {
        std::fprintf(stderr, "%s\n", parsed.error().message().c_str());
        return 2;
    }
    skerryclient_lib::devhost::options() = *parsed;
    skerryclient_lib::run();
}
