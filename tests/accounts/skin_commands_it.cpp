// The skin and cape commands against loopback HTTPS fakes of the Minecraft services and the
// texture host, with the accounts document in a real keychain.
#include <gtest/gtest.h>

#include "accounts/offline_skin.hpp"
#include "accounts/png_image.hpp"
#include "accounts/skin_check.hpp"
#include "accounts_support.hpp"
#include "base/base64.hpp"
#include "base/digest.hpp"
#include "commands/command_fixture.hpp"
#include "identity_fake.hpp"
#include "support/secret_service.hpp"

namespace {

using namespace accounts_test;
using commands_test::CommandTest;
using skerryclient_lib::Json;
namespace skin = skerryclient_lib::skin;
namespace stdfs = std::filesystem;
using skerry_test::read_file;

constexpr const char* kSkinsPath = "/mc/minecraft/profile/skins";
constexpr const char* kCapePath = "/mc/minecraft/profile/capes/active";

class SkinCommands : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        auto up = testing_support::SecretService::start();
        ASSERT_TRUE(up) << up.error().chain();
        ms_id = testing_support::unique_name("microsoft-skin");
        const Json document{{"accounts",
                             {{{"id", ms_id},
                               {"type", "MICROSOFT"},
                               {"profile", {{"username", "Steve"}, {"capeUrl", "https://old"}}},
                               {"tokens", {{"accessToken", "mc-token"}, {"refreshToken", "r"}}}},
                              {{"id", "offline-1"}, {"type", "OFFLINE"}, {"profile", {{"username", "Alex"}}}},
                              {{"id", "ms-blank"}, {"type", "MICROSOFT"}, {"tokens", {{"accessToken", "   "}}}}}}};
        ASSERT_TRUE(call("save_accounts", {{"accountsData", document}}).ok);
        png_file = scratch.write("my skin.PNG", fixture("skin_64x64.png"));
    }
    Json account(const std::string& id) {
        const Json document = call("get_accounts").value();
        for (const auto& a : document["accounts"])
            if (a["id"] == id) return a;
        return nullptr;
    }
    std::string texture_url(const std::string& path) { return fake.server.url(path); }
    Json profile_reply(const std::string& skin_url) {
        return {{"id", "0123456789abcdef0123456789abcdef"},
                {"name", "Steve2"},
                {"skins", {{{"state", "ACTIVE"}, {"url", skin_url}, {"variant", "SLIM"}}}},
                {"capes", {{{"id", "c1"}, {"state", "ACTIVE"}, {"url", "http://textures.minecraft.net/texture/cape1"}}}}};
    }
    IdentityFake fake;
    skerry_test::ScratchDir scratch;
    std::string ms_id;
    stdfs::path png_file;
};

TEST_F(SkinCommands, AFileUploadSendsTheFormAndStoresTheServicesView) {
    fake.answer("POST", kSkinsPath, 200, R"({"skins":[{"state":"INACTIVE","url":"https://t/old"},{"state":"ACTIVE","url":"https://t/new"}]})");
    fake.answer("GET", kProfilePath, 200, profile_reply("http://textures.minecraft.net/texture/new").dump());
    auto answer = call("upload_account_skin", {{"accountId", ms_id}, {"filePath", png_file.string()}, {"variant", " Alex "}});
    ASSERT_TRUE(answer.ok) << answer.error();
    EXPECT_EQ(answer.value(), "https://t/new");

    skerry_test::RecordedRequest upload;
    for (const auto& r : fake.server.requests())
        if (r.path == kSkinsPath) upload = r;
    EXPECT_EQ(upload.header("authorization"), "Bearer mc-token");
    const std::string type = upload.header("content-type");
    ASSERT_TRUE(type.starts_with("multipart/form-data; boundary=")) << type;
    // The form's parts themselves are checked byte for byte in the unit suite (the fake parses
    // multipart bodies away).

    const Json profile = account(ms_id)["profile"];
    EXPECT_EQ(profile["skinUrl"], "https://textures.minecraft.net/texture/new");
    EXPECT_EQ(profile["skinVariant"], "slim");
    EXPECT_EQ(profile["username"], "Steve2");
    EXPECT_EQ(profile["capeUrl"], "https://textures.minecraft.net/texture/cape1");
    EXPECT_EQ(account(ms_id)["tokens"]["accessToken"], "mc-token") << "the tokens stay in the keychain";
}

TEST_F(SkinCommands, AFailedProfileReadStillAnswersAndKeepsTheUploadedUrl) {
    fake.answer("POST", kSkinsPath, 200, R"({"skins":[{"state":"INACTIVE","url":"https://t/first"}]})");
    fake.answer("GET", kProfilePath, 500, "{}");
    auto answer = call("upload_account_skin", {{"accountId", ms_id}, {"filePath", png_file.string()}, {"variant", "ALEX"}});
    ASSERT_TRUE(answer.ok) << answer.error();
    EXPECT_EQ(answer.value(), "https://t/first");
    const Json profile = account(ms_id)["profile"];
    EXPECT_EQ(profile["skinUrl"], "https://t/first");
    EXPECT_EQ(profile["activeSkinUrl"], "https://t/first");
    EXPECT_EQ(profile["skinVariant"], "slim");
}

TEST_F(SkinCommands, UploadRefusalsAndChecks) {
    fake.answer("POST", kSkinsPath, 400, R"({"errorMessage":"Invalid skin"})");
    const std::string long_text(300, 'x');
    struct Case {
        Json args;
        const char* message;
    } cases[] = {
        {{{"accountId", ms_id}, {"filePath", png_file.string()}, {"variant", "steve"}},
         "Minecraft skin upload failed (400 Bad Request): Invalid skin"},
        {{{"accountId", "offline-1"}, {"filePath", png_file.string()}, {"variant", "steve"}},
         "Skin upload requires a premium Microsoft Minecraft account"},
        {{{"accountId", "ms-blank"}, {"filePath", png_file.string()}, {"variant", "steve"}},
         "Microsoft session expired. Reconnect the account and try again."},
        {{{"accountId", "nobody"}, {"filePath", png_file.string()}, {"variant", "steve"}}, "Account not found"},
        {{{"accountId", ms_id}, {"filePath", png_file.string()}, {"variant", "default"}},
         "Skin model must be Classic/Steve or Slim/Alex"},
        {{{"accountId", ms_id}, {"filePath", scratch.write("skin.png.txt", "x").string()}, {"variant", "steve"}},
         "Minecraft skins must be PNG files"},
        {{{"accountId", ms_id}, {"filePath", scratch.write("png", "x").string()}, {"variant", "steve"}},
         "Minecraft skins must be PNG files"},
        {{{"accountId", ms_id}, {"filePath", scratch.write(".png", "x").string()}, {"variant", "steve"}},
         "Minecraft skins must be PNG files"},
        {{{"accountId", ms_id}, {"filePath", (scratch / "missing.png").string()}, {"variant", "steve"}},
         "Choose a skin PNG file first"},
        {{{"accountId", ms_id}, {"filePath", scratch.write("wide.png", fixture("skin_64x32.png")).string()}, {"variant", "wide"}},
         "Use a standard 64×64 Minecraft Java skin PNG"},
        {{{"accountId", ms_id}, {"filePath", scratch.write("huge.png", fixture("huge_header.png")).string()}, {"variant", "wide"}},
         "Use a standard 64×64 Minecraft Java skin PNG"},
    };
    for (const auto& c : cases) {
        auto answer = call("upload_account_skin", c.args);
        ASSERT_FALSE(answer.ok) << c.args.dump();
        EXPECT_EQ(answer.error(), c.message) << c.args.dump();
    }
    EXPECT_EQ(fake.server.count(kSkinsPath), 1u) << "only the first case reaches the service";

    fake.answer("POST", kSkinsPath, 413, long_text, "text/plain");
    auto cut = call("upload_account_skin", {{"accountId", ms_id}, {"filePath", png_file.string()}, {"variant", "steve"}});
    EXPECT_EQ(cut.error(), "Minecraft skin upload failed (413 Payload Too Large): " + std::string(220, 'x'));
}

TEST_F(SkinCommands, DataAndTextureHostUploads) {
    fake.answer("POST", kSkinsPath, 200, "{}");
    fake.answer("GET", kProfilePath, 200, R"({"skins":[{"state":"INACTIVE","url":"https://t/from-profile"}]})");
    fake.server.serve_text("/texture/abc", fixture("skin_64x64.png"), "image/png");
    const std::string data = skin::png_data_url(fixture("skin_64x64.png"));

    auto from_data = call("upload_account_skin_data", {{"accountId", ms_id}, {"dataUrl", data}, {"variant", "wide"}});
    ASSERT_TRUE(from_data.ok) << from_data.error();
    EXPECT_EQ(from_data.value(), "https://t/from-profile");
    EXPECT_NE(fake.server.requests().back().path, kSkinsPath) << "no active skin in the reply: the profile is read";

    auto from_host = call("upload_account_skin_url",
                          {{"accountId", ms_id}, {"skinUrl", texture_url("/texture/abc")}, {"variant", "classic"}});
    ASSERT_TRUE(from_host.ok) << from_host.error();
    EXPECT_EQ(fake.server.count("/texture/abc"), 1u);

    struct Case {
        const char* command;
        std::string source_key, source;
        const char* message;
    } cases[] = {
        {"upload_account_skin_data", "dataUrl", "data:image/PNG;base64," + data.substr(22), "Skin data must be a PNG data URL"},
        {"upload_account_skin_data", "dataUrl", data.substr(0, data.size() - 1), "Skin PNG data is invalid"},
        {"upload_account_skin_url", "skinUrl", "http://textures.minecraft.net/texture/abc",
         "Remote skins may only be loaded from the official Minecraft texture CDN"},
        {"upload_account_skin_url", "skinUrl", "https://evil.example/texture/abc",
         "Remote skins may only be loaded from the official Minecraft texture CDN"},
        {"upload_account_skin_url", "skinUrl", "not a url", "Skin URL is invalid"},
        {"upload_account_skin_url", "skinUrl", texture_url("/texture/missing"), "Minecraft skin download failed"},
    };
    for (const auto& c : cases) {
        auto answer = call(c.command, {{"accountId", ms_id}, {c.source_key, c.source}, {"variant", "classic"}});
        ASSERT_FALSE(answer.ok) << c.source;
        EXPECT_EQ(answer.error(), c.message) << c.source;
    }
    auto offline = call("upload_account_skin_url", {{"accountId", "offline-1"}, {"skinUrl", texture_url("/texture/abc")}, {"variant", "classic"}});
    EXPECT_EQ(offline.error(), "Skin upload requires a Microsoft Minecraft account");
}

TEST_F(SkinCommands, CapesAreSelectedTrimmedAndClearedWithDelete) {
    fake.answer("*", kCapePath, 200, "{}");
    fake.answer("GET", kProfilePath, 200, R"({"id":"i","name":"n","capes":[{"id":"c9","state":"ACTIVE","url":"https://t/c9"}],"x":1})");
    auto selected = call("set_account_cape", {{"accountId", ms_id}, {"capeId", "  c9 "}});
    ASSERT_TRUE(selected.ok) << selected.error();
    EXPECT_EQ(selected.value()["x"], 1) << "the profile reply as it came";
    auto requests = fake.server.requests();
    skerry_test::RecordedRequest put;
    for (const auto& r : requests)
        if (r.path == kCapePath) put = r;
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(*skerryclient_lib::parse_json(put.body), (Json{{"capeId", "c9"}}));
    EXPECT_EQ(account(ms_id)["profile"]["capeUrl"], "https://t/c9");

    for (const Json& none : {Json(nullptr), Json("   ")}) {
        fake.server.clear_log();
        Json args{{"accountId", ms_id}};
        if (!none.is_null()) args["capeId"] = none;
        ASSERT_TRUE(call("set_account_cape", args).ok);
        EXPECT_EQ(fake.server.requests().front().method, "DELETE");
    }
    fake.answer("*", kCapePath, 403, R"({"error":"FORBIDDEN"})");
    EXPECT_EQ(call("set_account_cape", {{"accountId", ms_id}, {"capeId", "c1"}}).error(),
              "Minecraft cape update failed (403 Forbidden): FORBIDDEN");
    EXPECT_EQ(call("set_account_cape", {{"accountId", "offline-1"}}).error(),
              "Cape selection requires a Microsoft Minecraft account");
}

TEST_F(SkinCommands, AnOfflineSkinIsStoredNormalisedAndComesBackOnLoad) {
    const std::string data = skin::png_data_url(fixture("skin_64x64_100k.png"));
    auto saved = call("set_offline_account_skin", {{"accountId", "offline-1"}, {"dataUrl", data}, {"variant", "ALEX"}});
    ASSERT_TRUE(saved.ok) << saved.error();
    const std::string stored = read_file(skin::offline_skin_path(state->paths.offline_skins_dir, "offline-1"));
    EXPECT_EQ(saved.value()["sha256"], skerryclient_lib::digest::sha256_hex(stored));
    EXPECT_EQ(saved.value()["variant"], "slim");
    const Json profile = account("offline-1")["profile"];
    EXPECT_EQ(profile["offlineSkinHash"], saved.value()["sha256"]);
    EXPECT_EQ(profile["skinVariant"], "slim");
    EXPECT_EQ(profile["skinUrl"], skin::png_data_url(stored)) << "load gives the stored file back";
    EXPECT_EQ(read_file(state->paths.accounts_file).find("data:image"), std::string::npos);

    EXPECT_EQ(call("set_offline_account_skin", {{"accountId", ms_id}, {"dataUrl", data}, {"variant", "x"}}).error(),
              "Local SkerryClient skins are only stored for offline accounts");
    EXPECT_EQ(call("set_offline_account_skin", {{"accountId", "offline-1"}, {"dataUrl", "x"}, {"variant", "x"}}).error(),
              "Offline skin data must be a PNG data URL");

    ASSERT_TRUE(call("update_account_active_skin", {{"accountId", ms_id}, {"skinUrl", nullptr}}).ok);
    EXPECT_EQ(account(ms_id)["profile"]["activeSkinUrl"], nullptr);
    EXPECT_EQ(account(ms_id)["profile"]["username"], "Steve");
}

TEST_F(SkinCommands, TheSkinLibraryKeepsUpToEightEntriesPerAccount) {
    EXPECT_EQ(call("get_account_skin_library", {{"accountId", "a/b~c"}}).text, "[]");
    ASSERT_TRUE(call("save_account_skin_library", {{"accountId", "a/b~c"}, {"skins", {{{"n", 1}}, "two"}}}).ok);
    EXPECT_EQ(call("get_account_skin_library", {{"accountId", "a/b~c"}}).value(), (Json{{{"n", 1}}, "two"}));
    const std::string before = read_file(state->paths.skin_library_file);
    EXPECT_EQ(call("save_account_skin_library", {{"accountId", "x"}, {"skins", Json(std::vector<int>(9, 1))}}).error(),
              "Saved skin library supports at most 8 skins per account");
    EXPECT_EQ(call("save_account_skin_library", {{"accountId", "x"}, {"skins", nullptr}}).error(),
              "Skin library must be an array");
    EXPECT_EQ(read_file(state->paths.skin_library_file), before);
    ASSERT_TRUE(call("save_account_skin_library", {{"accountId", "x"}, {"skins", Json::array()}}).ok);
    EXPECT_EQ(call("get_account_skin_library", {{"accountId", "x"}}).text, "[]");
}

TEST_F(SkinCommands, PublicSkinsAreLookedUpByName) {
    const Json textures{{"textures", {{"SKIN", {{"url", "http://textures.minecraft.net/texture/pub"}, {"metadata", {{"model", "slim"}}}}}}}};
    const std::string value = skerryclient_lib::base64::encode(textures.dump());
    fake.answer("GET", "/mc/minecraft/profile/lookup/name/Notch", 200, R"({"id":"069a79f444e94726a5befca90e38aaf5","name":"Notch"})");
    fake.answer("GET", "/session/session/minecraft/profile/069a79f444e94726a5befca90e38aaf5", 200,
                Json{{"properties", {{{"name", "textures"}, {"value", value}}}}}.dump());
    auto found = call("resolve_public_player_skin", {{"username", " Notch "}});
    ASSERT_TRUE(found.ok) << found.error();
    EXPECT_EQ(found.value(), (Json{{"skinUrl", "https://textures.minecraft.net/texture/pub"},
                                   {"username", "Notch"},
                                   {"uuid", "069a79f444e94726a5befca90e38aaf5"},
                                   {"variant", "slim"}}));
    for (const auto& r : fake.server.requests()) EXPECT_EQ(r.header("cache-control"), "no-cache, no-store, max-age=0");

    fake.answer("GET", "/mc/minecraft/profile/lookup/name/Limited", 429, "{}");
    fake.answer("GET", "/mc/minecraft/profile/lookup/name/Sneaky", 200, R"({"id":"../../etc"})");
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {{"ab", "Minecraft username must be 3–16 letters, numbers, or underscores"},
                 {"has-hyphen", "Minecraft username must be 3–16 letters, numbers, or underscores"},
                 {"Limited", "Minecraft username was not found"},
                 {"Sneaky", "Minecraft username lookup did not return a UUID"}};
    fake.server.clear_log();
    for (const auto& c : cases) EXPECT_EQ(call("resolve_public_player_skin", {{"username", c.name}}).error(), c.message);
    EXPECT_EQ(fake.server.requests().size(), 2u) << "bad names make no request; a bad id goes into no URL";
}

TEST_F(SkinCommands, HeadsAreTheFaceWithItsHatEnlarged) {
    fake.server.serve_text("/texture/head", fixture("head_64x64.png"), "image/png");
    fake.server.serve_text("/texture/small", fixture("skin_32x32.png"), "image/png");
    fake.server.serve_text("/texture/wide", fixture("skin_64x32.png"), "image/png");
    auto head = call("resolve_skin_head_data_url", {{"skinUrl", texture_url("/texture/head")}});
    ASSERT_TRUE(head.ok) << head.error();
    const std::string url = head.value();
    auto image = skerryclient_lib::png::decode_rgba(*skin::decode_padded_base64(url.substr(22)), 128, 128);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 128u);
    auto px = [&](std::uint32_t x) { const auto* p = image->pixel(x, 64); return std::vector<int>(p, p + 4); };
    EXPECT_EQ(px(0), (std::vector<int>{200, 0, 0, 255})) << "a transparent hat pixel leaves the face";
    EXPECT_EQ(px(40), (std::vector<int>{0, 0, 200, 255})) << "an opaque hat pixel covers it";
    const auto blended = px(100);
    EXPECT_NEAR(blended[0], 99, 1);
    EXPECT_NEAR(blended[2], 100, 1);
    EXPECT_EQ(blended[3], 255);

    EXPECT_TRUE(call("resolve_skin_head_data_url", {{"skinUrl", texture_url("/texture/wide")}}).ok);
    EXPECT_EQ(call("resolve_skin_head_data_url", {{"skinUrl", texture_url("/texture/small")}}).error(),
              "Minecraft skin has an unsupported size");
    EXPECT_EQ(call("resolve_skin_head_data_url", {{"skinUrl", "http://textures.minecraft.net/texture/x"}}).error(),
              "Avatar textures must come from the official Minecraft texture CDN");
}

TEST_F(SkinCommands, ASkinFileBecomesADataUrl) {
    auto url = call("read_skin_file_data_url", {{"filePath", png_file.string()}});
    ASSERT_TRUE(url.ok);
    EXPECT_EQ(url.value(), skin::png_data_url(fixture("skin_64x64.png")));
    EXPECT_EQ(call("read_skin_file_data_url", {{"filePath", ""}}).error(), "Choose a skin PNG file first");
    EXPECT_FALSE(call("read_skin_file_data_url", Json::object()).ok);
}

}  // namespace

namespace {

TEST_F(SkinCommands, TheFirstAccountOfAnIdDecidesAndTheDocumentIsRequired) {
    const Json twins{{"accounts",
                      {{{"id", "twin"}, {"type", "OFFLINE"}},
                       {{"id", "twin"}, {"type", "MICROSOFT"}, {"tokens", {{"accessToken", "t"}}}}}}};
    ASSERT_TRUE(call("save_accounts", {{"accountsData", twins}}).ok);
    EXPECT_EQ(call("upload_account_skin_data", {{"accountId", "twin"}, {"dataUrl", "x"}, {"variant", "slim"}}).error(),
              "Skin upload requires a premium Microsoft Minecraft account");
    EXPECT_EQ(call("set_account_cape", {{"accountId", "twin"}}).error(), "Cape selection requires a Microsoft Minecraft account");
    EXPECT_TRUE(fake.server.requests().empty());

    EXPECT_FALSE(call("save_accounts").ok) << "the document is a required argument";
    const Json lower{{"accounts", {{{"id", "lower"}, {"type", "offline"}}}}};
    ASSERT_TRUE(call("save_accounts", {{"accountsData", lower}}).ok);
    EXPECT_EQ(call("set_offline_account_skin", {{"accountId", "lower"}, {"dataUrl", "x"}, {"variant", "x"}}).error(),
              "Local SkerryClient skins are only stored for offline accounts");
}

}  // namespace

namespace {

TEST_F(SkinCommands, TextureDownloadsStopAtTheirCaps) {
    // A PNG signature and then far more than a skin may hold.
    std::string huge = "\x89PNG\r\n\x1a\n" + std::string(3 * 1024 * 1024, 'x');
    fake.server.serve_text("/texture/huge", huge, "image/png");
    EXPECT_EQ(call("upload_account_skin_url", {{"accountId", ms_id}, {"skinUrl", texture_url("/texture/huge")}, {"variant", "slim"}})
                  .error(),
              "Skin PNG is unexpectedly large (max 256 KB)");
    EXPECT_EQ(call("resolve_skin_head_data_url", {{"skinUrl", texture_url("/texture/huge")}}).error(),
              "Minecraft skin could not be decoded");
    fake.server.serve_text("/texture/bomb", fixture("huge_header.png"), "image/png");
    EXPECT_EQ(call("resolve_skin_head_data_url", {{"skinUrl", texture_url("/texture/bomb")}}).error(),
              "Minecraft skin could not be decoded");
    EXPECT_EQ(fake.server.count(kSkinsPath), 0u);
}

}  // namespace
