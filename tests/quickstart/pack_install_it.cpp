// Quick-start pack installation against the Modrinth fake: from empty, again, after a cancel,
// from another profile's files, with a mod that cannot be found, the estimate beside the bytes
// actually fetched, and release look-ups sent ahead that fail or are rate-limited.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "core/storage.hpp"
#include "mods/managed_record.hpp"
#include "mods/mods_fixture.hpp"
#include "mods/quickstart.hpp"
#include "quickstart_pack.hpp"
#include "transfer/transfer_control.hpp"

namespace {

using namespace mods_test;
using namespace quickstart_test;
namespace mods = skerryclient_lib::mods;
namespace transfer_control = skerryclient_lib::transfer_control;

// One progress call as the installer made it, kept in order so that tests can check both the
// wording and the course of the percentages.
struct Report {
    std::string message;
    int percentage;
};

// Serves three mods from a fake Modrinth and lists them in a pack in which Sodium and Lithium both
// need the Fabric API, which is also an entry of its own. That overlap is what the counts of
// files, installed entries and bytes below depend on.
class PackInstall : public ModsHome {
  protected:
    void SetUp() override {
        // This override hides the base fixture's SetUp, so it has to be called by hand, and first,
        // before a profile is made in the home it prepares.
        ModsHome::SetUp();
        // The last argument says whether the mod requires the Fabric API, so the API itself passes
        // false.
        api = serve_mod(modrinth, "fabric-api", 300000, false);
        sodium = serve_mod(modrinth, "sodium", 600000, true);
        lithium = serve_mod(modrinth, "lithium", 200000, true);
        pack = pack_of(Json::array({{{"slug", "sodium"}, {"name", "Sodium"}},
                                    {{"slug", "lithium"}, {"name", "Lithium"}},
                                    {{"slug", "fabric-api"}, {"name", "Fabric API"}}}));
        profile = make_profile("Quick", "1.21.4", "fabric");
    }

    // Runs the installer with the fixture's current pack, so a test that needs another pack
    // assigns the member before calling. The hook runs inside the progress callback, after the
    // report is stored, which lets a test act in the middle of an install.
    skerryclient_lib::Result<Json> install(const std::string& id, std::vector<Report>* reports = nullptr,
                                           std::function<void(const std::string&)> on_report = {}) {
        return mods::install_quick_start_pack(paths, id, "1.21.4", "fabric", pack,
                                              [&](const std::string& message, std::uint8_t p) {
                                                  if (reports) reports->push_back({message, p});
                                                  if (on_report) on_report(message);
                                              });
    }
    // Counts the jar requests the CDN fake has seen since the test began, whether or not they
    // succeeded. The count is never reset, so a test with more than one install compares it with
    // an earlier reading. Metadata look-ups are not included.
    std::size_t file_requests() const {
        std::size_t n = 0;
        for (const auto& r : modrinth.cdn.requests())
            if (r.path.ends_with(".jar")) ++n;
        return n;
    }

    // The fake must be declared before the override, which is built from its roles. Members are
    // destroyed in reverse order, so the override also ends while the fake still exists.
    skerry_test::ModrinthFake modrinth;
    skerry_test::EndpointsOverride endpoints{modrinth.roles()};
    ServedMod api, sodium, lithium;
    Json pack;
    std::string profile;
};

TEST_F(PackInstall, FromEmptyPrefetchesInstallsAndWritesTheReceipt) {
    std::vector<Report> reports;
    auto summary = install(profile, &reports);
    ASSERT_TRUE(summary) << summary.error().chain();

    // Each file fetched once: the prefetch downloads, the installers find them in place.
    EXPECT_EQ(file_requests(), 3u);
    // Sodium's install brought the Fabric API as its dependency, so the pack's own entry for it
    // found it in place.
    ASSERT_EQ((*summary)["installed"].size(), 2u);
    // The entries stand in pack order, not in the order in which the parallel downloads happened
    // to finish.
    EXPECT_EQ((*summary)["installed"][0]["slug"], "sodium");
    EXPECT_EQ((*summary)["installed"][1]["slug"], "lithium");
    EXPECT_EQ((*summary)["skipped"], Json::array());
    EXPECT_EQ((*summary)["optimizationSettingsApplied"], true);
    for (const auto* m : {&api, &sodium, &lithium})
        EXPECT_EQ(read_text(mods(profile) / m->filename), m->bytes);

    // Prefetch reports between 8 and 50, never falling, then the main pass and the final steps.
    std::size_t k = 0;
    int last = 0;
    // The heading of the main pass marks the border between the two phases. Leaving the loop, k is
    // its index, so reports before k belong to the prefetch and those from k on to the main pass.
    for (; k < reports.size() && reports[k].message != "Installing verified Zozozovi Rozo files"; ++k) {
        EXPECT_GE(reports[k].percentage, 8) << reports[k].message;
        EXPECT_LE(reports[k].percentage, 50) << reports[k].message;
        EXPECT_GE(reports[k].percentage, last) << reports[k].message;
        last = reports[k].percentage;
    }
    // The loop also ends when the heading never came. Stopping here keeps the checks below from
    // reading past the end.
    ASSERT_LT(k, reports.size());
    EXPECT_EQ(reports.front().message.substr(0, 10), "Resolving ");
    // The suffix "3/3 files" is nine characters long, hence the offset.
    EXPECT_EQ(reports[k - 1].message.substr(reports[k - 1].message.size() - 9), "3/3 files");
    // With 600000 bytes, the 256 KiB marks fall at 262144 and 524288. Those two and the report at
    // the start make three. The test asks for at least that many, so extra reports do no harm.
    int downloads = 0;
    for (std::size_t i = 0; i < k; ++i)
        if (reports[i].message.starts_with("Downloading Sodium \u2022 ")) ++downloads;
    // 600 KB arrive in blocks: the start and at least two 256 KiB marks.
    EXPECT_GE(downloads, 3);
    // Unlike the prefetch, the main pass runs in a fixed order, so its messages and percentages
    // can be compared exactly.
    std::vector<std::pair<std::string, int>> tail;
    for (std::size_t i = k; i < reports.size(); ++i)
        tail.emplace_back(reports[i].message, reports[i].percentage);
    const std::vector<std::pair<std::string, int>> expected{{"Installing verified Zozozovi Rozo files", 52},
                                                            {"Installing Sodium \u2022 1/3", 54},
                                                            {"Installing Lithium \u2022 2/3", 63},
                                                            {"Installing Fabric API \u2022 3/3", 73},
                                                            {"Verifying Quick Start files", 84},
                                                            {"Finalizing Quick Start pack", 92},
                                                            {"Applying Quick Start settings", 97}};
    EXPECT_EQ(tail, expected);

    const auto entries = mods::read_managed_list(game(profile));
    // The receipt is rebuilt from the game version, the loader, the pack and the managed list on
    // disk, so a receipt written before the list was complete would differ here.
    EXPECT_EQ(read_json_file(game(profile) / ".skerryclient-pack-ready.json"),
              mods::pack_receipt("1.21.4", "fabric", pack, entries));
    EXPECT_TRUE(mods::quick_start_ready(paths, profile, "1.21.4", "fabric", pack));
    // The loader name is compared with its case: "Fabric" does not match a receipt made for
    // "fabric".
    EXPECT_FALSE(mods::quick_start_ready(paths, profile, "1.21.4", "Fabric", pack));
    EXPECT_TRUE(stdfs::exists(paths.cache_dir / "mod-checksums-v1.json"));
}

TEST_F(PackInstall, ASecondInstallMakesNoRequestAndWritesTheSameReceipt) {
    ASSERT_TRUE(install(profile));
    const std::string receipt = read_text(game(profile) / ".skerryclient-pack-ready.json");
    // This takes the fake's total, not file_requests(), so a mere metadata look-up in the second
    // run would fail the test as well.
    const std::size_t before = modrinth.request_count();
    std::vector<Report> reports;
    auto again = install(profile, &reports);
    ASSERT_TRUE(again) << again.error().chain();
    EXPECT_EQ(modrinth.request_count(), before);
    EXPECT_EQ((*again)["installed"], Json::array());
    EXPECT_EQ((*again)["optimizationSettingsApplied"], false);  // applied once, by the first run
    // The comparison is on the raw text, so the receipt can hold nothing that changes from run to
    // run, such as a time of writing.
    EXPECT_EQ(read_text(game(profile) / ".skerryclient-pack-ready.json"), receipt);
    EXPECT_EQ(reports.front().message, "Installing Sodium \u2022 1/3");  // nothing to prefetch
}

TEST_F(PackInstall, CancelledDuringThePrefetchThenCompletedByTheNextRun) {
    // Slower answers leave transfers still under way when the cancel arrives.
    modrinth.set_delay(std::chrono::milliseconds(150));
    transfer_control::open();
    auto cancelled = install(profile, nullptr, [](const std::string& message) {
        // The cancel comes from inside the progress callback, so it is certain to fall after a
        // download was announced and before install() returns. Later "Downloading" reports may
        // call it again.
        if (message.starts_with("Downloading ")) transfer_control::cancel();
    });
    transfer_control::close();
    ASSERT_FALSE(cancelled);
    // A cancel comes back under its own message and is not wrapped as a required mod that could
    // not be installed, so a caller can tell the two apart.
    EXPECT_EQ(cancelled.error().message(), "Transfer cancelled");
    EXPECT_FALSE(stdfs::exists(game(profile) / ".skerryclient-pack-ready.json"));
    EXPECT_FALSE(mods::quick_start_ready(paths, profile, "1.21.4", "fabric", pack));
    // No half-written file stands under a final name.
    for (const auto* m : {&api, &sodium, &lithium})
        if (stdfs::exists(mods(profile) / m->filename)) {
            // A file may be absent after the cancel, but one that is present under its final name
            // must be whole.
            EXPECT_EQ(read_text(mods(profile) / m->filename), m->bytes);
        }

    modrinth.set_delay(std::chrono::milliseconds(0));
    // Opening a new transfer must clear the earlier cancel, or this install would stop as well.
    transfer_control::open();
    auto completed = install(profile);
    transfer_control::close();
    ASSERT_TRUE(completed) << completed.error().chain();
    EXPECT_TRUE(mods::quick_start_ready(paths, profile, "1.21.4", "fabric", pack));
    for (const auto* m : {&api, &sodium, &lithium})
        EXPECT_EQ(read_text(mods(profile) / m->filename), m->bytes);
}

TEST_F(PackInstall, AVerifiedFileOfAnotherProfileIsCopiedNotDownloaded) {
    ASSERT_TRUE(install(profile));
    const std::string second = make_profile("Second", "1.21.4", "fabric");
    const std::size_t files_before = file_requests();
    std::vector<Report> reports;
    auto summary = install(second, &reports);
    ASSERT_TRUE(summary) << summary.error().chain();
    // Only jar requests are compared, so the second profile may still look up releases. The bytes
    // themselves must come from the first profile.
    EXPECT_EQ(file_requests(), files_before);
    int reused = 0;
    for (const auto& r : reports)
        if (r.message.starts_with("Reusing cached ")) ++reused;
    // Three and not two: the Fabric API is reused like the mods that need it.
    EXPECT_EQ(reused, 3);
    for (const auto* m : {&api, &sodium, &lithium})
        EXPECT_EQ(read_text(mods(second) / m->filename), m->bytes);
    EXPECT_TRUE(mods::quick_start_ready(paths, second, "1.21.4", "fabric", pack));
}

TEST_F(PackInstall, ACopyWhoseDigestDiffersIsPassedOverAndTheFileDownloaded) {
    const std::string other = make_profile("Other", "1.21.4", "fabric");
    // The file carries the wanted name but other contents, so a search by name alone would copy
    // it.
    write_mod(other, sodium.filename, "not the jar");
    // With dependencies off, Sodium is the only file this install needs, and the decoy stands for
    // exactly that one.
    pack = pack_of(Json::array({{{"slug", "sodium"}, {"installDependencies", false}}}));
    const std::size_t before = file_requests();
    ASSERT_TRUE(install(profile));
    EXPECT_GE(file_requests(), before + 1);
    EXPECT_EQ(read_text(mods(profile) / sodium.filename), sodium.bytes);
}

// The ghost project exists but has no versions, so look-up by slug succeeds and the choice of a
// build fails. The prefetch only logs this and leaves the mod to the main pass, where the same
// failure ends the install because the entry is required.
TEST_F(PackInstall, ARequiredModThatCannotBeResolvedFailsTheInstallWithoutAReceipt) {
    modrinth.add_project(skerry_test::modrinth_project("P-ghost", "ghost", "Ghost"));
    // The blanks around the slug are dropped before use, as the messages below show. Sodium comes
    // first so that something is already installed when ghost fails.
    pack = pack_of(Json::array({{{"slug", "sodium"}}, {{"slug", " ghost "}, {"name", "Ghost"}}}));
    testing::internal::CaptureStderr();
    auto result = install(profile);
    // The captured text is taken before the first ASSERT, since an early return would leave stderr
    // captured for the tests that follow.
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(),
              "Required Quick Start mod ghost could not be installed: ghost has no fabric build for "
              "Minecraft 1.21.4");
    // The log line uses the display name, Ghost, while the returned error uses the slug.
    EXPECT_NE(
        err.find(
            "[SkerryClient] Quick Start prefetch deferred Ghost to normal installer: ghost has no fabric "
            "build for Minecraft 1.21.4"),
        std::string::npos)
        << err;
    EXPECT_FALSE(stdfs::exists(game(profile) / ".skerryclient-pack-ready.json"));
    // What was installed before the failure stays for the next run.
    EXPECT_EQ(read_text(mods(profile) / sodium.filename), sodium.bytes);
}

TEST_F(PackInstall, AnOptionalModThatCannotBeResolvedIsSkipped) {
    modrinth.add_project(skerry_test::modrinth_project("P-ghost", "ghost", "Ghost"));
    pack = pack_of(Json::array({{{"slug", "sodium"}}, {{"slug", "ghost"}, {"required", false}}}));
    testing::internal::CaptureStderr();
    auto result = install(profile);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result) << result.error().chain();
    ASSERT_EQ((*result)["skipped"].size(), 1u);
    // The whole object is compared, so an added or missing key would fail. The error is the bare
    // reason, without the prefix that a required mod's failure gets.
    EXPECT_EQ((*result)["skipped"][0], (Json{{"error", "ghost has no fabric build for Minecraft 1.21.4"},
                                             {"required", false},
                                             {"slug", "ghost"}}));
    // A skipped optional mod does not keep the profile from being ready, otherwise every start
    // would install the pack again.
    EXPECT_TRUE(mods::quick_start_ready(paths, profile, "1.21.4", "fabric", pack));
}

TEST_F(PackInstall, TheEstimateEqualsTheBytesFetchedAndFallsToZeroOnceInstalled) {
    auto estimate =
        mods::estimate_quick_start_manifest_download_bytes(paths, profile, "1.21.4", "fabric", pack);
    ASSERT_TRUE(estimate) << estimate.error().chain();
    // The Fabric API, required by two mods and listed itself, counts once.
    EXPECT_EQ(*estimate, api.bytes.size() + sodium.bytes.size() + lithium.bytes.size());
    // The byte counters are global and keep adding up, so they are cleared for the install to be
    // measured alone.
    transfer_control::reset();
    ASSERT_TRUE(install(profile));
    // The estimate is checked against what was really transferred. The API is mentioned three
    // times, by two mods and by its own entry, yet its bytes may be counted once only, in the
    // estimate and in the counters alike.
    EXPECT_EQ(transfer_control::DOWNLOADED_BYTES.load(), *estimate);
    EXPECT_EQ(transfer_control::TOTAL_BYTES.load(), *estimate);
    const std::size_t before = modrinth.request_count();
    auto after = mods::estimate_quick_start_manifest_download_bytes(paths, profile, "1.21.4", "fabric", pack);
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, 0u);
    // For an installed pack the zero is worked out from what is on disk, without asking the
    // server.
    EXPECT_EQ(modrinth.request_count(), before);
}

// A required mod without a build fails the whole estimate rather than adding zero to it, which
// would show a total that is too low. The slug appears without its blanks.
TEST_F(PackInstall, ARequiredModThatCannotBeEstimatedNamesItsSlug) {
    modrinth.add_project(skerry_test::modrinth_project("P-ghost", "ghost", "Ghost"));
    pack = pack_of(Json::array({{{"slug", " ghost "}}}));
    auto estimate =
        mods::estimate_quick_start_manifest_download_bytes(paths, profile, "1.21.4", "fabric", pack);
    ASSERT_FALSE(estimate);
    EXPECT_EQ(estimate.error().message(), "Could not estimate required Quick Start mod ghost");
}

TEST_F(PackInstall, ADeletedJarOrARemovedEntryMakesTheProfileNotReady) {
    ASSERT_TRUE(install(profile));
    ASSERT_TRUE(mods::quick_start_ready(paths, profile, "1.21.4", "fabric", pack));
    // The pack stored with its keys in another order is the same pack.
    skerryclient_lib::OrderedJson reordered = skerryclient_lib::OrderedJson::parse(pack.dump());
    EXPECT_TRUE(mods::quick_start_ready(paths, profile, "1.21.4", "fabric", Json::parse(reordered.dump())));
    // The jar goes behind the manager's back, so the managed list and the receipt still name it.
    // Readiness therefore has to look at the files too.
    stdfs::remove(mods(profile) / lithium.filename);
    EXPECT_FALSE(mods::quick_start_ready(paths, profile, "1.21.4", "fabric", pack));
    // The receipt left from the first run must not make the installer skip the missing jar.
    ASSERT_TRUE(install(profile));
    EXPECT_TRUE(mods::quick_start_ready(paths, profile, "1.21.4", "fabric", pack));
    // This removal goes through the mod manager, in contrast to the bare file deletion above.
    ASSERT_TRUE(mods::remove(paths, profile, "lithium"));
    EXPECT_FALSE(mods::quick_start_ready(paths, profile, "1.21.4", "fabric", pack));
}

}  // namespace

namespace {

// Two entries with the same slug give the prefetch two jobs for one target file. One job downloads
// it and the other must take the finished copy, or both would write to the same place.
TEST_F(PackInstall, TwoPackModsNamingOneFileStageItOnce) {
    pack = pack_of(Json::array({{{"slug", "lithium"}, {"installDependencies", false}},
                                {{"slug", "lithium"}, {"installDependencies", false}}}));
    std::vector<Report> reports;
    auto summary = install(profile, &reports);
    ASSERT_TRUE(summary) << summary.error().chain();
    EXPECT_EQ(read_text(mods(profile) / lithium.filename), lithium.bytes);
    int reused = 0;
    for (const auto& r : reports)
        if (r.message.starts_with("Reusing cached ")) ++reused;
    // Two jobs and one download leave exactly one reuse.
    EXPECT_EQ(reused, 1);
    std::size_t lithium_fetches = 0;
    for (const auto& r : modrinth.cdn.requests())
        if (r.path.ends_with("/" + lithium.filename)) ++lithium_fetches;
    EXPECT_EQ(lithium_fetches, 1u);
    // A leftover .part file would mean that one of the two jobs had staged its own copy and
    // dropped it.
    for (const auto& entry : stdfs::directory_iterator(mods(profile)))
        EXPECT_FALSE(entry.path().string().ends_with(".part")) << entry.path();
}

}  // namespace

namespace {

TEST_F(PackInstall, ACorruptedDownloadIsNeverPlacedAndTheNextInstallCompletes) {
    const std::string path = "/data/P-sodium/versions/v-sodium/" + sodium.filename;
    // The fault stays in force until it is cleared, so the main pass meets the same bad bytes as
    // the prefetch. That is why the log shows a deferral and the install still fails.
    modrinth.cdn.fault(path, skerry_test::Fault{.corrupt = true});
    testing::internal::CaptureStderr();
    auto failed = install(profile);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(failed);
    EXPECT_TRUE(
        failed.error().message().starts_with("Required Quick Start mod sodium could not be installed: "))
        << failed.error().message();
    EXPECT_NE(err.find("[SkerryClient] Quick Start prefetch deferred Sodium to normal installer: "),
              std::string::npos)
        << err;
    EXPECT_FALSE(stdfs::exists(mods(profile) / sodium.filename));
    EXPECT_FALSE(stdfs::exists(game(profile) / ".skerryclient-pack-ready.json"));

    // Only the fault is lifted and the profile is not cleaned up, so the next install has to cope
    // with whatever the failed one left.
    modrinth.cdn.clear_fault(path);
    auto completed = install(profile);
    ASSERT_TRUE(completed) << completed.error().chain();
    EXPECT_EQ(read_text(mods(profile) / sodium.filename), sodium.bytes);
    EXPECT_TRUE(mods::quick_start_ready(paths, profile, "1.21.4", "fabric", pack));
}

}  // namespace

namespace {

TEST_F(PackInstall, APauseHoldsThePrefetchUntilResumed) {
    transfer_control::open();
    // The pause is set before the worker starts, so no jar can slip through ahead of it.
    transfer_control::set_paused(true);
    std::atomic<bool> done{false};
    // A placeholder that the worker overwrites. The main thread reads it only after join(), which
    // is what makes the plain variable free of a data race.
    skerryclient_lib::Result<Json> result = Json(nullptr);
    std::thread worker([&] {
        result = install(profile);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // These checks are EXPECT and not ASSERT because an early return here would destroy a joinable
    // thread, which ends the whole process.
    EXPECT_FALSE(done.load());
    EXPECT_EQ(file_requests(), 0u);
    transfer_control::set_paused(false);
    // The join comes after the resume; the other way round the test would wait forever on a paused
    // install.
    worker.join();
    transfer_control::close();
    ASSERT_TRUE(result) << result.error().chain();
    EXPECT_EQ(file_requests(), 3u);
}

}  // namespace

namespace {

// The release look-ups of the prefetch go out together ahead of the workers; what each worker
// meets must still be its own answer.

TEST_F(PackInstall, ALookUpThatFailsFailsItsModAloneAndThenTheInstall) {
    // The versionId makes Lithium's release come from its own address, so a fault there touches no
    // other mod.
    pack = pack_of(Json::array({{{"slug", "sodium"}, {"name", "Sodium"}},
                                {{"slug", "lithium"}, {"name", "Lithium"}, {"versionId", "v-lithium"}},
                                {{"slug", "fabric-api"}, {"name", "Fabric API"}}}));
    modrinth.api.fault("/v2/version/v-lithium", skerry_test::Fault{.status = 500});
    testing::internal::CaptureStderr();
    auto result = install(profile);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(result);
    EXPECT_TRUE(
        result.error().message().starts_with("Required Quick Start mod lithium could not be installed: "))
        << result.error().message();
    // The closing newline is part of the match, so nothing may follow the address on that log
    // line.
    EXPECT_NE(
        err.find("[SkerryClient] Quick Start prefetch deferred Lithium to normal installer: HTTP status 500 "
                 "for " +
                 modrinth.api.url("/v2/version/v-lithium") + "\n"),
        std::string::npos)
        << err;
    // The mods around it were fetched by the other workers; nothing marks the pack ready.
    EXPECT_EQ(read_text(mods(profile) / sodium.filename), sodium.bytes);
    EXPECT_EQ(read_text(mods(profile) / api.filename), api.bytes);
    EXPECT_FALSE(stdfs::exists(mods(profile) / lithium.filename));
    EXPECT_FALSE(stdfs::exists(game(profile) / ".skerryclient-pack-ready.json"));
}

TEST_F(PackInstall, ARateLimitedLookUpIsWaitedOutOnceAndEachAnswerServesOneWorker) {
    // One answer is refused, with a wait of one second; the next request for the same address gets
    // through.
    modrinth.rate_limit("/v2/version/v-sodium", 1, "1");
    const std::vector<Json> pending = {
        Json{{"slug", "sodium"}, {"name", "Sodium"}, {"versionId", "v-sodium"}},
        Json{{"slug", "lithium"}, {"name", "Lithium"}, {"versionId", "v-lithium"}}};
    auto client = mods::modrinth_client();
    ASSERT_TRUE(client);
    transfer_control::reset();
    std::vector<std::string> messages;
    const auto start = std::chrono::steady_clock::now();
    testing::internal::CaptureStderr();
    // The prefetch is called directly, without the main pass, so the request counts below come
    // from the look-ahead and its workers alone.
    mods::run_quick_start_prefetch(*client, paths, game(profile), "1.21.4", "fabric", pending,
                                   [&](const std::string& m, std::uint8_t) { messages.push_back(m); });
    const std::string err = testing::internal::GetCapturedStderr();
    const auto took = std::chrono::steady_clock::now() - start;
    // Silence on stderr shows that neither mod was deferred: waiting out the limit does not count
    // as a failure.
    EXPECT_EQ(err, "");
    EXPECT_EQ(read_text(mods(profile) / sodium.filename), sodium.bytes);
    EXPECT_EQ(read_text(mods(profile) / lithium.filename), lithium.bytes);
    // The 429 came to the look-ahead; the worker asked again only after the second it named.
    EXPECT_EQ(modrinth.api.count("/v2/version/v-sodium"), 2u);
    // One request serves both steps: the look-ahead fetches Lithium's release and the worker uses
    // that answer instead of asking again.
    EXPECT_EQ(modrinth.api.count("/v2/version/v-lithium"), 1u);
    // The bound is a little under the full second, leaving room for timing differences while still
    // ruling out an immediate retry.
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.starts_with("Prepared "); }),
              2);
}

}  // namespace
