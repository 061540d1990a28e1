// Following a game log in pieces.
#include <gtest/gtest.h>

#include <fstream>

#include "command_fixture.hpp"
#include "commands/game_log.hpp"

namespace {

using namespace skerryclient_lib;
using commands_test::Json;

// Log files are written straight into the logs directory and read back through the command, so
// each expected position can be counted by hand from the bytes.
class GameLog : public commands_test::CommandTest {
protected:
    // The slug becomes the file name as it stands. Binary mode keeps the line ends and byte counts
    // exactly as the test wrote them.
    void write_log(const std::string& profile_slug, const std::string& bytes) {
        std::ofstream(state->paths.logs_dir / (profile_slug + ".log"), std::ios::binary) << bytes;
    }
    // EXPECT is used because this helper returns a value, and the ASSERT macros need a void
    // function.
    Json read(const std::string& profile, std::uint64_t position) {
        auto answer = call("get_game_log", {{"profileId", profile}, {"position", position}});
        EXPECT_TRUE(answer.ok) << answer.text;
        return answer.value();
    }
};

TEST_F(GameLog, MissingLogReadsEmpty) {
    // A profile without a log file answers like an empty log, not with an error. The whole text is
    // compared, so the order of the keys counts too.
    EXPECT_EQ(call("get_game_log", {{"profileId", "nobody"}, {"position", 0}}).text,
              R"({"fileSize":0,"lines":[],"position":0,"truncated":false})");
}

TEST_F(GameLog, LinesLoseTheirLineEndsAndTheLastLineNeedsNone) {
    // The position counts raw bytes, line ends included: 5 + 2 + 6 + 2 + 4 = 19.
    write_log("My-Profile", "first\r\nsecond\n\nlast");
    auto log = read("My Profile", 0);  // slugified to My-Profile
    EXPECT_EQ(log["lines"], (Json{"first", "second", "", "last"}));
    EXPECT_EQ(log["position"], 19);
    EXPECT_EQ(log["fileSize"], 19);
    // A line end closes a line and does not open another, so a lone newline is one empty line.
    write_log("single", "\n");
    EXPECT_EQ(read("single", 0)["lines"], (Json{""}));
}

TEST_F(GameLog, PositionAtEndAndBeyondEnd) {
    write_log("p", std::string(199, 'x') + "\n");
    auto at_end = read("p", 200);
    EXPECT_EQ(at_end["lines"], Json::array());
    EXPECT_EQ(at_end["position"], 200);
    EXPECT_EQ(at_end["truncated"], false);
    // Position 500 lies past the 200 bytes of the file. The log is then read again from its start,
    // so its one line comes back, the position is 200 and truncated is set.
    auto beyond = read("p", 500);
    EXPECT_EQ(beyond["position"], 200);
    EXPECT_EQ(beyond["truncated"], true);
    EXPECT_EQ(beyond["lines"].size(), 1u);
}

TEST_F(GameLog, LargeLogArrivesOverSeveralCallsWithSplitLinesJoined) {
    // Lines of 1000 bytes: the 1 MiB boundaries fall inside lines.
    std::string line(999, 'a');
    std::string log;
    while (log.size() < 3 * 1024 * 1024) log += line + "\n";
    // The cut leaves 3145 whole lines and 728 bytes of another, so the log ends without a newline.
    log.resize(3 * 1024 * 1024);
    write_log("big", log);

    std::string joined;
    std::uint64_t position = 0;
    std::vector<std::uint64_t> positions;
    for (int i = 0; i < 3; ++i) {
        auto piece = read("big", position);
        for (std::size_t l = 0; l < piece["lines"].size(); ++l) {
            joined += piece["lines"][l].get<std::string>();
            // The lines come without their ends. Between two lines of a piece the newline is put
            // back; after the last one it is added only when 999 characters of the current line
            // are present, since otherwise the line goes on in the next piece. The first piece,
            // for example, ends 576 bytes into a line.
            if (l + 1 < piece["lines"].size() || joined.size() % 1000 == 999) joined += "\n";
        }
        position = piece["position"];
        positions.push_back(position);
    }
    EXPECT_EQ(positions, (std::vector<std::uint64_t>{1048576, 2097152, 3145728}));
    EXPECT_EQ(joined.substr(0, 5000), log.substr(0, 5000));
}

TEST_F(GameLog, PieceEndingInsideACharacterStopsBeforeIt) {
    // "é" is two bytes; put its first byte as the last byte of a small piece.
    const std::string text = "abc\xC3\xA9xyz\n";
    const auto file = state->paths.logs_dir / "utf.log";
    std::ofstream(file, std::ios::binary) << text;
    // Called directly because the command takes no piece size. Four bytes from 0 hold "abc" and
    // 0xC3, so the position stays at 3 and the next call reads the character whole.
    auto first = commands::read_game_log(file, 0, 4);
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["position"], 3);
    EXPECT_EQ((*first)["lines"], (Json{"abc"}));
    auto second = commands::read_game_log(file, 3, 4);
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)["lines"], (Json{"\xC3\xA9xy"}));
    EXPECT_EQ((*second)["position"], 7);
}

TEST_F(GameLog, InvalidUtf8IsRejected) {
    // 0xFF cannot occur in UTF-8, so this is no character cut off by a piece end; the valid first
    // line does not save the call.
    write_log("bad", "ok\n\xFF\xFE\n");
    EXPECT_EQ(call("get_game_log", {{"profileId", "bad"}, {"position", 0}}).error(), "stream did not contain valid UTF-8");
}

TEST_F(GameLog, PositionMustBeAnUnsignedInteger) {
    // 5.0 is refused for its type although its value is whole, while -1 is refused for its value.
    EXPECT_EQ(call("get_game_log", {{"profileId", "p"}, {"position", 5.0}}).error(),
              "invalid args `position` for command `get_game_log`: invalid type: floating point `5.0`, expected u64");
    EXPECT_EQ(call("get_game_log", {{"profileId", "p"}, {"position", -1}}).error(),
              "invalid args `position` for command `get_game_log`: invalid value: integer `-1`, expected u64");
}

}  // namespace
