// The built command table against the front-end's list of 150 commands, both ways: every listed
// command is built once with its mode (event loop or worker), what it takes and its argument keys
// in decoding order, and the table holds nothing else.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "commands/table.hpp"

namespace {

using namespace skerryclient_lib::commands;

// One line of the list, kept as the text it was written in, so a mismatch prints the same words as
// the file.
struct Expected {
    std::string mode;
    std::string takes;
    std::string keys;
};

// Reads the list into a map by command name, skipping empty lines and those starting with '#'. A
// missing file gives an empty map, which the size assertions in both tests then stop on.
std::map<std::string, Expected> expected_table() {
    std::ifstream in(std::string(SKERRY_FIXTURES_DIR) + "/commands/command_table.txt");
    std::map<std::string, Expected> out;
    std::string line;
    EXPECT_TRUE(in) << "the command list is missing";
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, rest;
        Expected e;
        fields >> name >> e.mode >> e.takes >> e.keys;
        // All four extractions must succeed and a fifth must fail, so a line with three words or
        // with five is reported. The keys field therefore cannot contain a space.
        EXPECT_TRUE(fields && !(fields >> rest)) << "not four fields: " << line;
        EXPECT_TRUE(out.emplace(name, e).second) << "listed twice: " << name;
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
    // Reached only for a value outside the enumerators above; the "?" makes the comparison with
    // the list fail visibly.
    return "?";
}

// Joins the keys in parameter order without spaces, so keys a and b give "a,b", one field of the
// list. No parameters give "-", because an empty fourth field could not be read back.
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

TEST(CommandTable, TheBuiltTableIsExactlyTheList) {
    const auto expected = expected_table();
    ASSERT_EQ(expected.size(), 150u);
    std::map<std::string, std::size_t> built;
    for (const auto& c : command_table().entries()) {
        const std::string name(c.name);
        SCOPED_TRACE(name);
        // The counter is raised before it is compared, so a second entry of the same name yields 2
        // and fails here.
        EXPECT_EQ(++built[name], 1u) << "built twice";
        auto it = expected.find(name);
        if (it == expected.end()) {
            ADD_FAILURE() << "built but not a front-end command";
            continue;
        }
        EXPECT_EQ(c.mode == Mode::sync ? "sync" : "async", it->second.mode);
        EXPECT_EQ(takes_text(c.takes), it->second.takes);
        EXPECT_EQ(keys_text(c), it->second.keys);
        EXPECT_TRUE(c.body) << "entry without a body";
    }
    // The other direction: a listed command must be among the entries and also be reachable
    // through the lookup by name, which the loop above does not use.
    for (const auto& [name, e] : expected) {
        EXPECT_TRUE(built.contains(name)) << "listed but not built: " << name;
        const Command* found = command_table().find(name);
        EXPECT_TRUE(found && found->name == name) << "not found by name: " << name;
    }
    EXPECT_EQ(built.size(), expected.size());
}

}  // namespace
