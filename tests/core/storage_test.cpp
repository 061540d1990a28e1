/*
 * Exercises the JSON file helpers of the fs namespace on real files: reading with a fallback,
 * writing through side files, and moving a file by copy. A read that goes wrong gives back the
 * caller's fallback and no error, so reads are judged by the value returned. Writes are judged by
 * the bytes on disk, the side files left over and the text of the error. The threaded tests aim
 * several threads at a single path, count misses and failures in atomics, and assert on them after
 * joining. Tests that touch the disk make their own ScratchDir and share no state but the constant
 * fallback.
 */
#include "core/storage.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/scratch_dir.hpp"

using namespace skerryclient_lib;
namespace stdfs = std::filesystem;
using skerry_test::read_file;
using skerry_test::ScratchDir;

namespace {

// No file written by these tests holds this value, so getting it back means that the fallback was
// used.
const Json kDefault = {{"default", true}};

TEST(ReadJson, AnythingWrongReadsAsTheDefault) {
    ScratchDir dir;
    stdfs::create_directories(dir / "a-directory.json");
    // A case with nullopt is not written by the loop: missing.json stays absent, and
    // a-directory.json is the directory made above.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"missing.json", std::nullopt},
        {"a-directory.json", std::nullopt},
        {"empty.json", ""},
        {"blank.json", " \n\t\r "},
        {"trailing.json", "{\"a\": 1} x"},
        {"two-values.json", "{} {}"},
        {"truncated.json", "{\"a\": "},
        {"invalid-utf8.json", "{\"a\": \"\xff\"}"},
    };
    for (const auto& [name, content] : cases) {
        if (content) dir.write(name, *content);
        EXPECT_EQ(fs::read_json(dir / name, kDefault), kDefault) << name;
    }
}

TEST(ReadJson, ParsesValuesAndListsWithSurroundingWhiteSpace) {
    ScratchDir dir;
    auto object = dir.write("o.json", " \r\n{\"b\": [1, 2], \"a\": null}\n\t");
    EXPECT_EQ(fs::read_json(object, kDefault), (Json{{"a", nullptr}, {"b", {1, 2}}}));

    // The type of the fallback picks the form that is read: with a std::vector<Json> the top level
    // must be an array, whose elements may differ in type, here an object and a number.
    auto list = dir.write("l.json", "[{\"name\": \"x\"}, 3]");
    const std::vector<Json> fallback{Json("fallback")};
    auto items = fs::read_json(list, fallback);
    // Asserted because items[0] below would read past the end of an empty list.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]["name"], "x");
    // A list is wanted: an object is as wrong as garbage.
    EXPECT_EQ(fs::read_json(object, fallback), fallback);
}

// A small type with its own from_json and to_json, through which the read and write helpers handle
// values that are not Json themselves.
struct Record {
    std::string name;
    int size{0};
    static Result<Record> from_json(const Json& j) {
        // The order of the checks matters: the const lookup of "name" is valid only once j is
        // known to be an object that has the key.
        if (!j.is_object() || !j.contains("name") || !j["name"].is_string()) return fail("bad record");
        return Record{j["name"].get<std::string>(), j.value("size", 0)};
    }
    // OrderedJson keeps insertion order, so the order of these assignments is the order of the
    // fields in the file.
    OrderedJson to_json() const {
        OrderedJson out = OrderedJson::object();
        out["name"] = name;
        out["size"] = size;
        return out;
    }
};

TEST(ReadJson, RecordsDecodeThemselvesAndFallBackOnFailure) {
    ScratchDir dir;
    auto good = dir.write("good.json", R"({"size": 4, "name": "n"})");
    // This is valid JSON without the required name, so falling back to "d" shows that a failed
    // decode counts like a failed parse.
    auto bad = dir.write("bad.json", R"({"size": 4})");
    EXPECT_EQ(fs::read_json(good, Record{"d", 0}).name, "n");
    EXPECT_EQ(fs::read_json(bad, Record{"d", 0}).name, "d");
}

TEST(WriteJson, SideFileNames) {
    // The side name replaces the extension and does not simply add to it: a path with no extension
    // gains .json before .tmp, and notes.txt turns into notes.json.tmp.
    EXPECT_EQ(fs::temp_path_for("/r/settings.json"), "/r/settings.json.tmp");
    EXPECT_EQ(fs::backup_path_for("/r/settings.json"), "/r/settings.json.bak");
    EXPECT_EQ(fs::temp_path_for("/r/selected"), "/r/selected.json.tmp");
    EXPECT_EQ(fs::temp_path_for("/r/notes.txt"), "/r/notes.json.tmp");
}

TEST(WriteJson, WrittenFormAndNoSideFilesLeft) {
    ScratchDir dir;
    // Neither folder has been made here, so the writer has to create the missing parents itself.
    const auto path = dir / "deep/er/settings.json";
    Json value = Json::object();
    value["b"] = Json::array();
    value["a"] = Json::object();
    value["c"] = {{"y", 1}, {"x", "t"}};
    ASSERT_TRUE(fs::write_json_atomic(path, value));
    // The expected form has two-space indentation, keys sorted whatever order they were set in (b,
    // a, c above), empty containers on one line, and no newline at the end.
    EXPECT_EQ(read_file(path), "{\n  \"a\": {},\n  \"b\": [],\n  \"c\": {\n    \"x\": \"t\",\n    \"y\": 1\n  }\n}");

    ASSERT_TRUE(fs::write_json_atomic(path, std::vector<Json>{}));  // overwrite
    EXPECT_EQ(read_file(path), "[]");
    ASSERT_TRUE(fs::write_json_atomic(path, Json::object()));
    EXPECT_EQ(read_file(path), "{}");
    EXPECT_FALSE(stdfs::exists(dir / "deep/er/settings.json.tmp"));
    EXPECT_FALSE(stdfs::exists(dir / "deep/er/settings.json.bak"));
    // A single entry means the target is alone in its folder, which also catches a side file under
    // a name other than the two checked above.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(dir / "deep/er"), stdfs::directory_iterator()), 1);
}

TEST(WriteJson, RecordsKeepTheirFieldOrder) {
    ScratchDir dir;
    ASSERT_TRUE(fs::write_json_atomic(dir / "p.json", Record{"zed", 2}));
    EXPECT_EQ(read_file(dir / "p.json"), "{\n  \"name\": \"zed\",\n  \"size\": 2\n}");
    EXPECT_EQ(fs::read_json(dir / "p.json", Record{}).size, 2);
}

TEST(WriteJson, FailedStepsNameThePathAndKeepTheOldFile) {
    ScratchDir dir;
    const auto path = dir / "settings.json";
    ASSERT_TRUE(fs::write_json_atomic(path, Json{{"v", 1}}));

    // The temporary name is taken by a directory.
    stdfs::create_directory(dir / "settings.json.tmp");
    auto blocked = fs::write_json_atomic(path, Json{{"v", 2}});
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().message(), "Could not write " + (dir / "settings.json.tmp").string());
    // The outer message names the temporary path, and the system's reason sits in the cause: 21 is
    // EISDIR on Linux, the result of opening a directory for writing.
    ASSERT_NE(blocked.error().cause(), nullptr);
    EXPECT_NE(blocked.error().cause()->message().find("(os error 21)"), std::string::npos);
    EXPECT_EQ(fs::read_json(path, kDefault), (Json{{"v", 1}}));
    stdfs::remove(dir / "settings.json.tmp");

    // The target itself is a directory: the backup cannot be made.
    stdfs::create_directories(dir / "taken.json/inner");
    auto staged = fs::write_json_atomic(dir / "taken.json", Json{{"v", 2}});
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error().message(), "Could not stage backup for " + (dir / "taken.json").string());
    // The inner folder is a marker: finding it shows that the failed write left the target, or put
    // it back, with its contents.
    EXPECT_TRUE(stdfs::is_directory(dir / "taken.json/inner"));

    // Serialising fails on text that is not UTF-8; nothing is written.
    auto bad_text = fs::write_json_atomic(dir / "new.json", Json{{"v", "\xff"}});
    // The byte 0xff cannot occur in UTF-8. The failure has to arrive as an ordinary failed result,
    // not as an exception thrown by the serialiser.
    ASSERT_FALSE(bad_text);
    EXPECT_FALSE(stdfs::exists(dir / "new.json"));

    // The parent is a file: the directory error comes through as it is.
    dir.write("file", "x");
    auto no_parent = fs::write_json_atomic(dir / "file/x.json", Json{});
    ASSERT_FALSE(no_parent);
    EXPECT_NE(no_parent.error().message().find("(os error"), std::string::npos) << no_parent.error().message();
}

// A link whose target is gone has no old content to keep: the write replaces the link.
TEST(WriteJson, ReplacesADanglingLink) {
    ScratchDir dir;
    const auto path = dir / "settings.json";
    // Nothing creates gone.json, so a check that follows the link finds no file although the link
    // itself occupies the name.
    stdfs::create_symlink(dir / "gone.json", path);
    ASSERT_TRUE(fs::write_json_atomic(path, Json{{"v", 1}}));
    EXPECT_FALSE(stdfs::is_symlink(path));
    EXPECT_EQ(read_file(path), "{\n  \"v\": 1\n}");
    EXPECT_FALSE(stdfs::exists(dir / "settings.json.bak"));
}

// Rewrites a large document at `path` 60 times while another thread keeps reading it: the
// reader must always find a whole file, old or new.
template <typename Writer>
void rewrite_beside_a_reader(const stdfs::path& path, Writer write) {
    // The names alone take 2000 * 40 = 80,000 bytes, which gives a reader a chance to catch a
    // write halfway.
    Json big = Json::array();
    for (int i = 0; i < 2000; ++i) big.push_back({{"id", i}, {"name", std::string(40, 'n')}});
    // The file must be there before the reader starts, or its first reads would count as misses.
    ASSERT_TRUE(write(path, big));
    std::atomic<bool> done{false};
    std::atomic<int> misses{0}, reads{0};
    std::thread reader([&] {
        while (!done) {
            // The document is an array, so a null can only be the fallback: the file was absent,
            // cut short or unreadable at that moment.
            if (fs::read_json(path, Json(nullptr)).is_null()) ++misses;
            ++reads;
        }
    });
    for (int i = 0; i < 60; ++i) {
        big[0]["id"] = -i;
        // An ASSERT would return from here with the reader still joinable, and destroying a
        // joinable std::thread ends the program.
        if (!write(path, big)) ADD_FAILURE() << "write " << i << " failed";
    }
    done = true;
    reader.join();
    // Without this, a reader that did not get to run would leave misses at 0 and prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(misses.load(), 0);
}

// Readers running beside a writer must always find a whole file, old or new.
TEST(WriteJson, ReadersNeverSeeAMissingOrPartialFile) {
    ScratchDir dir;
    const auto path = dir / "accounts.json";
    rewrite_beside_a_reader(path, [](const stdfs::path& p, const Json& v) { return fs::write_json_atomic(p, v); });
}

// The writer that skips the wait for the disk takes the same steps and leaves the same files.
TEST(WriteJson, TheUnsyncedWriterKeepsTheFilesAndTheReadersWhole) {
    ScratchDir dir;
    const auto path = dir / "deep/client.json";
    ASSERT_TRUE(fs::write_json_replacing_unsynced(path, Json{{"b", 1}, {"a", "x"}}));
    EXPECT_EQ(read_file(path), "{\n  \"a\": \"x\",\n  \"b\": 1\n}");
    rewrite_beside_a_reader(path, fs::write_json_replacing_unsynced);
    // The last of the 60 rewrites has i = 59 and so sets the first id to -59.
    EXPECT_EQ(fs::read_json(path, Json(nullptr))[0]["id"], -59);
    EXPECT_EQ(std::distance(stdfs::directory_iterator(dir / "deep"), stdfs::directory_iterator()), 1);

    // A failed step still names the path and keeps the old file.
    stdfs::create_directory(dir / "deep/client.json.tmp");
    auto blocked = fs::write_json_replacing_unsynced(path, Json::object());
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().message(), "Could not write " + (dir / "deep/client.json.tmp").string());
    EXPECT_EQ(fs::read_json(path, Json(nullptr))[0]["id"], -59);
}

TEST(WriteJson, WritersOfOnePathTakeTurns) {
    ScratchDir dir;
    const auto path = dir / "mods.json";
    // The side file names depend on the path alone, so the 8 * 25 = 200 writes share one temporary
    // and one backup name. Writers that overlapped would take each other's side files.
    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i)
                if (!fs::write_json_atomic(path, Json{{"writer", t}, {"i", i}})) ++failures;
        });
    for (auto& w : writers) w.join();
    EXPECT_EQ(failures.load(), 0);
    // Each thread writes its values in order and ends with i = 24, so 24 remains whichever thread
    // finishes last. Which writer that is stays open.
    EXPECT_EQ(fs::read_json(path, kDefault)["i"], 24);
    EXPECT_FALSE(stdfs::exists(dir / "mods.json.tmp"));
    EXPECT_FALSE(stdfs::exists(dir / "mods.json.bak"));
}

TEST(MoveFileByCopy, ReplacesTheTargetAndRemovesTheSource) {
    ScratchDir dir;
    auto source = dir.write("a.part", "new");
    auto target = dir.write("a.jar", "old");
    ASSERT_TRUE(fs::move_file_by_copy(source, target, Error("rename failed")));
    EXPECT_EQ(read_file(target), "new");
    EXPECT_FALSE(stdfs::exists(source));

    auto missing = fs::move_file_by_copy(dir / "absent", target, Error("rename failed"));
    ASSERT_FALSE(missing);
    // The error reported is that of the copy, ENOENT (2) for the absent source; the rename error
    // handed in does not show in the message.
    EXPECT_EQ(missing.error().message().find("rename failed"), std::string::npos);
    EXPECT_NE(missing.error().message().find("(os error 2)"), std::string::npos);
}

TEST(MoveFileByCopy, ActivateContextWrapsTheCause) {
    Error e = fs::could_not_activate_context(Error("Permission denied (os error 13)"), "/x/y.jar");
    EXPECT_EQ(e.message(), "Could not activate /x/y.jar");
    // message() gives the outermost text alone, while chain() adds the cause after a colon.
    EXPECT_EQ(e.chain(), "Could not activate /x/y.jar: Permission denied (os error 13)");
}

}  // namespace
