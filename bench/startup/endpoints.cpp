// Prints an endpoints override that sends every outside role to a closed loopback port, so the
// launcher under measurement never leaves the machine.
#include <cstdio>

#include "base/json.hpp"
#include "../../config/endpoints.hpp"

int main() {
    skerryclient_lib::Json out = skerryclient_lib::Json::object();
    for (const auto& role : skerryclient_lib::endpoints::roles()) out[role.key] = "https://127.0.0.1:9";
    std::puts(out.dump().c_str());
    return 0;
}
