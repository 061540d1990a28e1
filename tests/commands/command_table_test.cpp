// Every built table entry against the front-end's list of 150 commands: its name, whether it
// runs on the event loop or a worker, what it takes, and its argument keys in decoding order.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "commands/table.hpp"

namespace {

using namespace skerryclient_lib::commands;

struct Expected {
    std::string mode;
    std::string takes;
    std::string keys;
};

std::map<std::string, Expected> expected_table() {
    std::ifstream in(std::string(SKERRY_FIXTURES_DIR) + "/commands/command_table.txt");
    std::map<std::string, Expected> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name;
        Expected e;
        fields >> name >> e.mode >> e.takes >> e.keys;
        out[name] = e;
    }
    return out;
}

std::string takes_text(Takes t) {
    switch (t) {
        case Takes::none: return "none";
        case Takes::state: return "state";
        case Takes::app: return "app";
        case Takes::state_and_app: return "state+app";
    }
    return "?";
}

std::string keys_text(const Command& c) {
    if (c.params.empty()) return "-";
    std::string out;
    for (const auto& p : c.params) out += (out.empty() ? "" : ",") + std::string(p.key);
    return out;
}

TEST(CommandTable, TheListHoldsAllCommands) {
    auto expected = expected_table();
    ASSERT_EQ(expected.size(), 150u);
    std::size_t sync = 0;
    for (const auto& [name, e] : expected) sync += e.mode == "sync";
    EXPECT_EQ(sync, 44u);
}

TEST(CommandTable, EveryBuiltEntryMatchesTheList) {
    const auto expected = expected_table();
    std::size_t built = 0;
    for (const auto& c : command_table().entries()) {
        SCOPED_TRACE(std::string(c.name));
        auto it = expected.find(std::string(c.name));
        ASSERT_NE(it, expected.end()) << "not a front-end command";
        EXPECT_EQ(c.mode == Mode::sync ? "sync" : "async", it->second.mode);
        EXPECT_EQ(takes_text(c.takes), it->second.takes);
        EXPECT_EQ(keys_text(c), it->second.keys);
        EXPECT_TRUE(c.body) << "entry without a body";
        ++built;
    }
    std::cout << "[ table    ] " << built << " of " << expected.size() << " commands built, "
              << expected.size() - built << " still to come\n";
}

}  // namespace
