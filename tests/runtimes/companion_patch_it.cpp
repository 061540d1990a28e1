// Hosted companion patches and the start-up update against a loopback client API.
#include <gtest/gtest.h>

#include <cctype>

#include "base/digest.hpp"
#include "fakes/fake_server.hpp"
#include "runtime_fixtures.hpp"
#include "runtimes/companion_patch.hpp"
#include "transfer/transfer_control.hpp"

namespace companion = skerryclient_lib::companion;
namespace paths = skerryclient_lib::paths;
namespace digest = skerryclient_lib::digest;
namespace tc = skerryclient_lib::transfer_control;
using namespace runtimes_test;

namespace {

// The cast to unsigned char is needed because std::toupper is undefined for negative values other
// than EOF, and char may be signed.
std::string text_upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Works on the fabric 1.21.4 target. Each test sets the service's reply with offer(), runs the
// update and compares the JAR and its marker on disk. The marker holds the SHA-256 of the
// installed JAR as text.
class CompanionPatch : public ::testing::Test {
protected:
    void SetUp() override {
        app = paths::AppPaths::for_root(home.path() / "root");
        ASSERT_TRUE(app.ensure());
        targets = companion::parse_targets(companion::builtin_targets_document());
        target = *companion::find_target(targets, "1.21.4", "fabric");
        // The mod id matters: a JAR with another id is refused, as the bad-patch cases show.
        patch = mod_jar_bytes(home.path(), "skerryclient_presence", "hosted 2.0");
        tc::open();
    }
    void TearDown() override { tc::close(); }

    // The service lives under "/v2", so a client that dropped the path of its base address would
    // miss this reply.
    void offer(Json reply) { api.serve_json("/v2/api/v1/hud", reply); }
    // A reply in which digest, size and link all agree with the patch. The bad cases start from it
    // and alter what they need, so that each reaches the check it is meant for.
    Json good_offer() const {
        return Json{{"available", true}, {"sha256", digest::sha256_hex(patch)}, {"version", "2.0"},
                    {"downloadUrl", "/files/patch.jar"}, {"size", patch.size()}};
    }
    std::string base() const { return api.base_url() + "/v2/"; }
    stdfs::path jar() const { return companion::installed_jar(app, target); }
    stdfs::path marker() const { return companion::target_marker(app, target); }

    skerry_test::ScratchDir home;
    paths::AppPaths app;
    std::vector<companion::CompanionTarget> targets;
    companion::CompanionTarget target;
    std::string patch;
    skerry_test::FakeServer api;
    // Trusts the fakes' test CA; the service's base comes from the caller, not the endpoints table.
    skerry_test::EndpointsOverride trust{{}};
};

TEST_F(CompanionPatch, NoOfferMeansNoPatch) {
    // Three ways of offering nothing: a plain false, a reply that is not an object, and the text
    // "yes", which does not count as true.
    for (const Json& reply : {Json{{"available", false}}, Json::array(), Json{{"available", "yes"}}}) {
        offer(reply);
        auto r = companion::fetch_hosted_patch(app, target, base());
        ASSERT_TRUE(r) << r.error().chain();
        EXPECT_EQ(*r, (Json{{"available", false}, {"checked", true}, {"updated", false}}));
    }
    const auto q = api.requests().back();
    EXPECT_EQ(q.path, "/v2/api/v1/hud");
    // Compared as one string, so the order of the two parameters is fixed as well.
    EXPECT_EQ(q.query, "minecraftVersion=1.21.4&loader=fabric");
    EXPECT_EQ(q.header("user-agent"), "SkerryClient/1.3.14 patch-check");
}

TEST_F(CompanionPatch, AGoodPatchIsInstalledThroughARelativeLinkUnderTheBasePath) {
    offer(good_offer());
    // The offer says "/files/patch.jar", yet the file is served below "/v2": the leading slash is
    // taken relative to the base path, not to the root of the host.
    api.serve_text("/v2/files/patch.jar", patch, "application/java-archive");
    auto r = companion::fetch_hosted_patch(app, target, base());
    ASSERT_TRUE(r) << r.error().chain();
    const auto d = digest::sha256_hex(patch);
    EXPECT_EQ(*r, (Json{{"available", true}, {"checked", true}, {"sha256", d}, {"size", patch.size()},
                        {"targetId", "fabric-1.21.4"}, {"updated", true}, {"version", "2.0"}}));
    EXPECT_EQ(skerry_test::read_file(jar()), patch);
    EXPECT_EQ(skerry_test::read_file(marker()), d);
    // The download goes through a temporary JAR beside the target, and none may remain after
    // success.
    EXPECT_FALSE(stdfs::exists(companion::temporary_jar(jar())));

    // Asked again: the installed JAR already is the patch; the marker is rewritten, nothing fetched.
    std::ofstream(marker()) << "stale";
    auto again = companion::fetch_hosted_patch(app, target, base());
    ASSERT_TRUE(again);
    // The JAR's digest already equals the offered one, so nothing counts as updated although the
    // stale marker is put right.
    EXPECT_EQ(again->at("updated"), false);
    EXPECT_EQ(again->at("sha256"), d);
    EXPECT_EQ(skerry_test::read_file(marker()), d);
    EXPECT_EQ(api.count("/v2/files/patch.jar"), 1u);
}

TEST_F(CompanionPatch, BadPatchesWriteNothing) {
    // A bundled JAR is in place beforehand, so every case can show that a refused patch leaves the
    // old bytes untouched and writes no marker.
    write_mod_jar(jar(), "skerryclient_presence", "bundled");
    const auto before = skerry_test::read_file(jar());
    struct Case {
        const char* what;
        Json reply;
        std::string body;
        const char* error;
    };
    Json no_digest = good_offer();
    no_digest.erase("sha256");
    Json wrong_digest = good_offer();
    wrong_digest["sha256"] = std::string(64, 'a');
    Json oversized = good_offer();
    // One byte above 64 MiB (67108864). The body served is the small good patch, so the refusal
    // rests on the announced size alone.
    oversized["size"] = 67108865;
    Json unsized = good_offer();
    unsized.erase("size");
    const std::string html = "<html>not a jar</html>";
    Json not_jar = good_offer();
    // The digest is made to fit the HTML body; otherwise the case would stop at the digest check
    // and not reach the JAR check.
    not_jar["sha256"] = digest::sha256_hex(html);
    const std::string api_jar = mod_jar_bytes(home.path(), "fabric-api");
    Json other_mod = good_offer();
    // Again a fitting digest, and this time a real JAR, so that only the mod id is wrong.
    other_mod["sha256"] = digest::sha256_hex(api_jar);
    Json no_link = good_offer();
    no_link.erase("downloadUrl");
    Json plain_http = good_offer();
    // The refused address appears in full in the error, which is how the expected text below is
    // formed.
    plain_http["downloadUrl"] = "http://example.com/patch.jar";
    const std::vector<Case> cases = {
        {"no digest", no_digest, patch, "SkerryClient patch SHA-256 verification failed"},
        {"wrong digest", wrong_digest, patch, "SkerryClient patch SHA-256 verification failed"},
        {"announced too large", oversized, patch, "SkerryUI update is unexpectedly large"},
        // Without a size in the reply, the download's own length is the announcement.
        {"too long a download", unsized, std::string(67108865, 'x'), "SkerryUI update is unexpectedly large"},
        {"not a JAR", not_jar, html, "SkerryClient patch is not a valid JAR"},
        {"another mod", other_mod, api_jar, "Published patch is not a SkerryUI release"},
        {"no link", no_link, patch, "SkerryClient patch metadata is missing downloadUrl"},
        {"plain http elsewhere", plain_http, patch, "SkerryUI download URL is not allowed: http://example.com/patch.jar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        offer(c.reply);
        // Replaces the body of the round before under the same path. Cases whose reply is refused
        // for its size or link never need it.
        api.serve_text("/v2/files/patch.jar", c.body, "application/java-archive");
        auto r = companion::fetch_hosted_patch(app, target, base());
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), c.error);
        // Together with the two checks below this covers all three places a patch could write to:
        // the JAR, the marker and the temporary file.
        EXPECT_EQ(skerry_test::read_file(jar()), before);
        EXPECT_FALSE(stdfs::exists(marker()));
        EXPECT_FALSE(stdfs::exists(companion::temporary_jar(jar())));
    }
}

TEST_F(CompanionPatch, AConfiguredControlPlaneIsTheOnlyServiceAsked) {
    // Set without a final slash while base() ends in one; the two must still count as the same
    // service.
    skerry_test::EndpointsOverride configured{{{"controlPlane", api.base_url() + "/v2"}}};
    offer(Json{{"available", false}});
    EXPECT_TRUE(companion::fetch_hosted_patch(app, target, base()));
    skerry_test::FakeServer elsewhere;
    // With a control plane configured, another address is refused before any request goes out, as
    // the empty request list of the second server confirms.
    auto r = companion::fetch_hosted_patch(app, target, elsewhere.base_url());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "SkerryClient patch API URL is invalid");
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(CompanionPatch, TheServiceItselfMustBeReachedOverTls) {
    auto r = companion::fetch_hosted_patch(app, target, "http://example.com");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "SkerryClient patch API URL is invalid");
    // The start-up update applies the same TLS rule but words its error differently. The temporary
    // log lives until the end of the whole expression, so it outlasts the call.
    EXPECT_EQ(companion::update_game_ui_startup(app, home.path(), "http://example.com", *std::make_unique<EventLog>())
                  .error()
                  .message(),
              "SkerryUI manifest URL is invalid");
}

class StartupUpdate : public CompanionPatch {
protected:
    // Serves the bytes and returns the manifest row that points to them. The loader is in capitals
    // and the link has no leading slash, so the update must match loaders without regard to case
    // and resolve the link under the base path. The row has no size; tests that need one add it.
    Json entry(const companion::CompanionTarget& t, const std::string& bytes, const std::string& file) {
        api.serve_text("/v2/files/" + file, bytes, "application/java-archive");
        return Json{{"minecraftVersion", t.minecraft_version}, {"loader", "FABRIC"}, {"version", "2.0"},
                    {"sha256", digest::sha256_hex(bytes)}, {"downloadUrl", "files/" + file}};
    }
    EventLog log;
};

TEST_F(StartupUpdate, NotConfiguredSendsNothing) {
    // An address made of spaces counts as no address at all.
    auto r = companion::update_game_ui_startup(app, home.path(), std::string("  "), log);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (Json{{"checked", false}, {"reason", "SkerryClient API is not configured"}, {"targets", Json::array()},
                        {"updated", 0}}));
    EXPECT_TRUE(log.events().empty());
}

TEST_F(StartupUpdate, AManifestWithoutTargetsLeavesEverythingAsItIs) {
    // A valid manifest without "targets" is not an error: each of the 7 built-in targets is
    // reported as not available.
    api.serve_json("/v2/api/v1/hud/manifest", Json{{"protocol", 1}});
    auto r = companion::update_game_ui_startup(app, home.path(), base(), log);
    ASSERT_TRUE(r) << r.error().chain();
    EXPECT_EQ(r->at("updated"), 0);
    ASSERT_EQ(r->at("targets").size(), 7u);
    for (const auto& t : r->at("targets")) EXPECT_EQ(t.at("available"), false);
    EXPECT_EQ(log.stages(), (std::vector<std::string>{"skerryui-check", "skerryui-complete"}));
    EXPECT_EQ(log.events().back().second.at("message"), "SkerryUI is up to date");
    EXPECT_EQ(api.requests().front().header("user-agent"), "SkerryClient/1.3.14 startup-updater");
}

TEST_F(StartupUpdate, NewJarsAreInstalledInTheirBandsAndCurrentOnesConfirmed) {
    // Three situations in one run: the first target needs a larger download, the second has its
    // digest in capitals, and the third is already installed but has no marker.
    const auto first = targets[0], second = targets[1], third = targets[2];
    const std::string a = mod_jar_bytes(home.path(), "skerryclient_presence", "a" + std::string(200000, 'a'));
    const std::string b = mod_jar_bytes(home.path(), "skerryclient_presence", "b");
    const std::string c = mod_jar_bytes(home.path(), "skerryclient_presence", "c");
    std::filesystem::create_directories(companion::installed_jar(app, third).parent_path());
    std::ofstream(companion::installed_jar(app, third), std::ios::binary) << c;
    Json e0 = entry(first, a, "a.jar"), e1 = entry(second, b, "b.jar"), e2 = entry(third, c, "c.jar");
    // Digests are compared without regard to case, and the marker checked below is still written
    // in lower case.
    e1["sha256"] = text_upper(e1["sha256"].get<std::string>());
    api.serve_json("/v2/api/v1/hud/manifest", Json{{"targets", {e0, e1, e2}}});

    auto r = companion::update_game_ui_startup(app, home.path(), base(), log);
    ASSERT_TRUE(r) << r.error().chain();
    // Only the first two count; the third was merely confirmed and given its marker.
    EXPECT_EQ(r->at("updated"), 2);
    EXPECT_EQ(skerry_test::read_file(companion::installed_jar(app, first)), a);
    EXPECT_EQ(skerry_test::read_file(companion::target_marker(app, second)), digest::sha256_hex(b));
    EXPECT_EQ(skerry_test::read_file(companion::target_marker(app, third)), digest::sha256_hex(c));
    EXPECT_EQ(r->at("targets")[2].at("updated"), false);
    // The manifest gave no size, so the reported one comes from the download.
    EXPECT_EQ(r->at("targets")[0].at("size"), a.size());

    // The 7 targets share the stretch from 10 to 38, 4 points each: the first download moves
    // within 10 to 14, the second within 14 to 18.
    const double band = 28.0 / 7.0;
    for (const auto& [name, p] : log.events()) {
        const std::string stage = p.at("stage");
        const double pct = p.at("percentage");
        if (stage == "skerryui-download") {
            const bool of_first = p.at("message") == "Downloading SkerryUI 2.0 \u00b7 Minecraft 1.21 fabric";
            const double start = 10 + band * (of_first ? 0 : 1);
            EXPECT_GE(pct, start);
            EXPECT_LE(pct, start + band);
            EXPECT_LE(p.at("downloaded").get<std::uint64_t>(), p.at("total").get<std::uint64_t>());
        }
        // Leaves out the opening check at 8. The other event of this stage belongs to the third
        // target and sits at the end of its band, 10 + 4 * 3 = 22.
        if (stage == "skerryui-check" && pct != 8) {
            EXPECT_EQ(p.at("message"), "SkerryUI 2.0 \u00b7 Minecraft 1.21.4 fabric is current");
            EXPECT_DOUBLE_EQ(pct, 10 + band * 3);
        }
    }
    EXPECT_EQ(log.events().back().second.at("message"), "SkerryUI updates installed");
    EXPECT_EQ(log.events().back().second.at("percentage"), 40.0);
}

TEST_F(StartupUpdate, AMalformedDigestStopsTheWholeUpdate) {
    Json e = entry(targets[0], patch, "p.jar");
    // One character short of a SHA-256 in hex. The bad row fails the whole call instead of being
    // skipped.
    e["sha256"] = std::string(63, 'a');
    api.serve_json("/v2/api/v1/hud/manifest", Json{{"targets", {e}}});
    auto r = companion::update_game_ui_startup(app, home.path(), base(), log);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "SkerryUI metadata for Minecraft 1.21 (fabric) has an invalid SHA-256");
}

TEST_F(StartupUpdate, ADigestMismatchOrShortBodyInstallsNothing) {
    Json e = entry(targets[0], patch, "p.jar");
    // Well formed, 64 hex characters, so it passes the format check and fails only when compared
    // with the downloaded bytes.
    e["sha256"] = std::string(64, 'b');
    api.serve_json("/v2/api/v1/hud/manifest", Json{{"targets", {e}}});
    EXPECT_EQ(companion::update_game_ui_startup(app, home.path(), base(), log).error().message(),
              "SkerryUI SHA-256 verification failed");
    e = entry(targets[0], patch, "p.jar");
    // Announces 10 bytes more than are served. The digest is right, so the short length alone
    // stops the installation.
    e["size"] = patch.size() + 10;
    api.serve_json("/v2/api/v1/hud/manifest", Json{{"targets", {e}}});
    EXPECT_EQ(companion::update_game_ui_startup(app, home.path(), base(), log).error().message(),
              "SkerryUI download was incomplete (" + std::to_string(patch.size()) + " of " +
                  std::to_string(patch.size() + 10) + " bytes)");
    // Checked once after both attempts: neither may have left a JAR.
    EXPECT_FALSE(stdfs::exists(companion::installed_jar(app, targets[0])));
}

}  // namespace
