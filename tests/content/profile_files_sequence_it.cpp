// Every road that writes or deletes a profile's files (the browser's installs and removals, the
// managed-mods install and removal, packs imported, updated and removed, the preset's repair, its
// install, the Fabric update and the launch's provisioning with their Fabric reconcile, the Mods
// tab's local-file removals, "Clear partial downloads" and the player's own files, some at the
// names of mods' jars and in a world) tried in seeded random orders against a small model of what
// should be there, checked after every step, some steps with no record write possible; and
// removals that run while an install is held mid-download. A sequence's profile is on 1.21.1,
// where the preset pins nothing, or on 26.2, where its pins are older, newer or the same as the
// newest releases; after each run of the preset, each of its mods has one jar, the one its line
// names.
//
// SKERRY_SEQUENCE_SEEDS=<n> runs seeds 1..n instead of the fixed set; SKERRY_SEQUENCE_SEED=<n>
// replays one sequence.
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "core/profiles.hpp"
#include "core/settings.hpp"
#include "fakes/modrinth_fake.hpp"
#include "mods/preset_pins.hpp"
#include "pack_fixture.hpp"

namespace {

using skerryclient_lib::Json;
namespace stdfs = std::filesystem;

using Files = std::map<std::string, std::string>;  // a path in the game folder -> its bytes
using Problems = std::vector<std::string>;

constexpr const char* kCdnHost = "https://cdn.modrinth.com";

// ---- The catalogue: mods on the mod site and two packs that carry some of their jars.

struct Mod {
    std::string slug;
    std::string project;
    std::string jar;  // its path in the game folder
    std::string bytes;
    std::vector<std::string> deps{};  // required dependencies
};

std::string jar_of(const std::string& slug, const Json& breaks = nullptr) {
    return skerry_test::fabric_jar(slug, "1.0.0", nullptr, breaks);
}

// ImmediatelyFast breaks Sodium: the reconcile after the preset's repair takes the optional one.
const std::vector<Mod>& catalogue() {
    static const std::vector<Mod> mods{
        {"fabric-api", "P7dR8mSH", "mods/fabric-api-0.116.9+1.21.1.jar", jar_of("fabric-api")},
        {"sodium", "AANobbMI", "mods/sodium-fabric-0.6.0.jar", jar_of("sodium"), {"fabric-api"}},
        {"iris", "YL57xq9U", "mods/iris-1.8.0.jar", jar_of("iris")},
        {"modmenu", "P-modmenu", "mods/modmenu-11.0.3.jar", jar_of("modmenu"), {"fabric-api"}},
        {"lithium", "P-lithium", "mods/lithium-0.15.0.jar", jar_of("lithium")},
        {"simple-voice-chat", "P-voice", "mods/voicechat-2.5.26.jar", jar_of("voicechat"), {"fabric-api"}},
        {"ferrite-core", "P-ferrite", "mods/ferritecore-7.0.2.jar", jar_of("ferritecore")},
        {"immediatelyfast", "P-fast", "mods/ImmediatelyFast-1.3.4.jar",
         jar_of("immediatelyfast", Json{{"sodium", "*"}})},
        {"entityculling", "P-culling", "mods/entityculling-1.7.2.jar", jar_of("entityculling")},
    };
    return mods;
}

const Mod& mod(const std::string& slug) {
    for (const auto& m : catalogue())
        if (m.slug == slug) return m;
    throw std::logic_error("no mod " + slug);
}

// The "performance" preset's mods in its order, and those it cannot do without.
const std::set<std::string> kRequiredPresetMods{"fabric-api", "modmenu", "sodium", "lithium",
                                                "simple-voice-chat"};
// The "performance" preset's mods in its order.
const std::vector<std::string> kPresetMods{"fabric-api",      "modmenu",           "sodium",
                                           "lithium",         "simple-voice-chat", "ferrite-core",
                                           "immediatelyfast", "entityculling"};

// A sequence runs on one game version: on 1.21.1 the preset pins none of its mods, on 26.2 most.
const std::vector<std::string> kGames{"1.21.1", "26.2"};
const std::string kPinGame = "26.2";

// A mod's release as an install puts it in place: its jar and the jar's bytes.
struct Release {
    std::string slug;
    std::string jar;
    std::string bytes;
};

// What the release rule picks, on either game version.
Release newest(const std::string& slug) {
    return {slug, mod(slug).jar, mod(slug).bytes};
}

// The preset's pinned release of a mod on a game version. On 26.2 the Fabric API's pin is older
// than its newest release (which the unpinned mods require), Sodium's is a beta newer than its
// newest release, and the other pins are the newest releases.
std::optional<Release> pin_of(const std::string& game, const std::string& slug) {
    const auto number = skerryclient_lib::mods::pinned_preset_version("performance", game, "fabric", slug);
    if (!number) return std::nullopt;
    if (slug != "fabric-api" && slug != "sodium") return newest(slug);
    return Release{slug, "mods/" + slug + "-" + *number + ".jar", skerry_test::fabric_jar(slug, *number)};
}

// What one install puts in place, in its order: the newest release of each required dependency,
// then the mod's own; a pinned release comes without its dependencies.
std::vector<Release> install_of(const std::string& slug, const std::optional<Release>& pin = std::nullopt) {
    if (pin) return {*pin};
    std::vector<Release> out;
    for (const auto& dep : mod(slug).deps) out.push_back(newest(dep));
    out.push_back(newest(slug));
    return out;
}

struct PackRelease {
    std::string slug;
    std::string project;
    std::string id;
    Files index;      // files fetched from the CDN
    Files overrides;  // files inside the archive
};

const std::string kPlayerConfig = "config/cozy.json";  // the player's settings; cozy's next release ships one
const std::string kPlayerExtra = "mods/cozy-extra.jar";  // the player's jar; cozy's next release carries one
const std::string kPlayerJar = "mods/my-own.jar";        // a jar no item carries
const std::string kPlayerIris = "mods/iris-1.8.0.jar";   // the player's build of a mod the browser offers
const std::string kPlayerCulling = "mods/entityculling-1.7.2.jar";  // and of an optional mod of the preset
const std::string kPlayerWorld = "saves/Home/level.dat.tmp";        // a world's own partial name
const std::vector<std::string> kPlayerPaths{kPlayerConfig, kPlayerExtra,   kPlayerJar,
                                            kPlayerIris,   kPlayerCulling, kPlayerWorld};
// Half-done downloads and stray partial names, which "Clear partial downloads" takes.
const std::vector<std::string> kStrayPaths{"mods/half-done.jar.skerryclient.part", "config/notes.part"};

bool partial_name(const std::string& path) {
    return !path.starts_with("saves/") && (path.ends_with(".part") || path.ends_with(".tmp"));
}

// Cozy's first release carries Sodium with its Fabric API and ImmediatelyFast. The next one drops
// the Fabric API, changes its own config, and adds files at paths where a player keeps their own.
PackRelease cozy(const std::string& id) {
    PackRelease r{"cozy", "PaCk0001", id, {}, {}};
    r.index = {{mod("sodium").jar, mod("sodium").bytes},
               {mod("immediatelyfast").jar, mod("immediatelyfast").bytes},
               {"mods/cozy-core.jar", "cozy core"}};
    if (id == "M1") {
        r.index[mod("fabric-api").jar] = mod("fabric-api").bytes;
        r.overrides = {{"config/cozy-core.json", "{\"release\":1}"}};
    } else {
        r.index[kPlayerExtra] = "cozy's extra jar";
        r.overrides = {{"config/cozy-core.json", "{\"release\":2}"},
                       {kPlayerConfig, "{\"cozy\":\"defaults\"}"}};
    }
    return r;
}

// The second pack carries its own builds of Iris and Lithium at their jar names (in the way of the
// browser's install and of the preset's repair), and a cache with a partial name.
PackRelease second() {
    return {"second",
            "SeCond01",
            "S1",
            {{mod("fabric-api").jar, mod("fabric-api").bytes},
             {"mods/cozy-core.jar", "cozy core"},
             {"mods/second.jar", "second jar"},
             {mod("iris").jar, "second's own iris build"},
             {mod("lithium").jar, "second's own lithium build"}},
            {{"config/second.json", "{}"}, {"config/second-cache.tmp", "second's cache"}}};
}

// ---- The model: which item carries which file, and the player's files.

struct Model {
    // "pack:<slug>" and "mod:<slug>" (content entries), "line:<slug>" (managed-mods lines).
    std::map<std::string, Files> items;
    Files player;
    Files strays;  // partial files no item carries
    std::string cozy_release;

    Files disk() const {
        Files out = player;
        out.insert(strays.begin(), strays.end());
        for (const auto& [key, files] : items) out.insert(files.begin(), files.end());
        return out;
    }
    // The bytes an item other than `except` carries at the path.
    std::optional<std::string> carried(const std::string& path, const std::string& except = "") const {
        for (const auto& [key, files] : items)
            if (key != except)
                if (auto it = files.find(path); it != files.end()) return it->second;
        return std::nullopt;
    }
    bool on_disk(const std::string& path) const {
        return player.contains(path) || strays.contains(path) || carried(path);
    }
    bool has(const std::string& key) const { return items.contains(key); }

    // A jar the installer would place over a file with other bytes: the player's, or another
    // item's. The install is refused then, with nothing of it changed.
    std::optional<std::string> in_the_way(const std::vector<Release>& install) const {
        for (const auto& r : install) {
            if (auto it = player.find(r.jar); it != player.end() && it->second != r.bytes) return r.jar;
            for (const auto& [key, files] : items)
                if (key != "line:" + r.slug && key != "mod:" + r.slug)
                    if (auto it = files.find(r.jar); it != files.end() && it->second != r.bytes) return r.jar;
        }
        return std::nullopt;
    }
    std::optional<std::string> jar_in_the_way(const std::string& slug) const {
        return in_the_way(install_of(slug));
    }
    // The jar a mod's managed line names, if it has one.
    std::optional<std::string> line_jar(const std::string& slug) const {
        auto it = items.find("line:" + slug);
        if (it == items.end() || it->second.empty()) return std::nullopt;
        return it->second.begin()->first;
    }
    // One install that writes its lines: a project's earlier jar goes with its line (and with its
    // mod's entry; a pack listing it stops listing it), and the new line names the new jar.
    void apply(const std::vector<Release>& install) {
        for (const auto& r : install) {
            if (auto old = line_jar(r.slug); old && *old != r.jar) take_away(*old);
            items["line:" + r.slug] = {{r.jar, r.bytes}};
        }
    }
    // The managed-mods install: lines for the mod and its dependencies.
    void install_lines(const std::string& slug) { apply(install_of(slug)); }
    // A run of the preset ("install_mod_preset", "update_fabric_components", and
    // "provision_profile_dependencies" when it installs): Iris goes; each mod is installed in the
    // preset's order (its pin, else its newest release with its dependencies) unless a jar of it
    // meets another file, and then skipped; the lines are written once at the end, where the last
    // release of each project stays and every earlier jar of it goes, whether the run placed it or
    // found it in place; unless a required mod failed, the reconcile then takes ImmediatelyFast,
    // which breaks Sodium. Answers the optional mods skipped and the required ones that failed.
    std::pair<std::set<std::string>, std::set<std::string>> run_preset(const std::string& game) {
        remove_mod("iris");
        std::set<std::string> skipped, failed;
        std::map<std::string, Release> last;
        std::set<std::string> earlier;
        for (const auto& slug : kPresetMods) {
            const auto install = install_of(slug, pin_of(game, slug));
            if (in_the_way(install)) {
                (kRequiredPresetMods.contains(slug) ? failed : skipped).insert(slug);
                continue;
            }
            for (const auto& r : install) {
                if (auto old = line_jar(r.slug)) earlier.insert(*old);
                if (auto it = last.find(r.slug); it != last.end()) earlier.insert(it->second.jar);
                last.insert_or_assign(r.slug, r);
            }
        }
        std::set<std::string> named;
        for (const auto& [slug, r] : last) named.insert(r.jar);
        for (const auto& old : earlier)
            if (!named.contains(old)) take_away(old);
        for (const auto& [slug, r] : last) items["line:" + slug] = {{r.jar, r.bytes}};
        if (failed.empty()) take_away(mod("immediatelyfast").jar);
        return {skipped, failed};
    }
    // From the browser: the lines and the mod's own content entry.
    void install_mod(const std::string& slug) {
        install_lines(slug);
        items["mod:" + slug] = {{mod(slug).jar, mod(slug).bytes}};
    }
    // A mod leaves with its managed line and its content entry, whichever road removes it.
    void remove_mod(const std::string& slug) {
        items.erase("line:" + slug);
        items.erase("mod:" + slug);
    }
    // A pack's files: what is free is placed, another item's identical file is shared, the
    // player's file is skipped and not listed; with replacement the pack's own earlier files take
    // the new bytes and those the release no longer carries leave with it.
    void import(const PackRelease& release) {
        const std::string key = "pack:" + release.slug;
        Files files = release.index;
        files.insert(release.overrides.begin(), release.overrides.end());
        Files listed;
        for (const auto& [path, bytes] : files) {
            if (player.contains(path)) continue;
            if (auto other = carried(path, key); other && *other != bytes) continue;
            listed[path] = bytes;
        }
        items[key] = listed;
        if (release.slug == "cozy") cozy_release = release.id;
    }
    // The file goes whoever carries it: every item stops naming it, and a managed line whose jar
    // went leaves with its mod's content entry.
    void take_away(const std::string& path) {
        player.erase(path);
        strays.erase(path);
        std::vector<std::string> gone_lines;
        for (auto& [key, files] : items)
            if (files.erase(path) && key.starts_with("line:")) gone_lines.push_back(key.substr(5));
        for (const auto& slug : gone_lines) remove_mod(slug);
    }
    // Jars the Mods tab lists as "Local file in this profile": in mods/, on no mod's entry or line.
    std::vector<std::string> local_jars() const {
        std::vector<std::string> out;
        for (const auto& [path, bytes] : disk()) {
            if (!path.starts_with("mods/") || path.find('/', 5) != std::string::npos ||
                !path.ends_with(".jar"))
                continue;
            bool a_mods = false;
            for (const auto& [key, files] : items)
                a_mods = a_mods || (!key.starts_with("pack:") && files.contains(path));
            if (!a_mods) out.push_back(path);
        }
        return out;
    }
};

std::set<std::string> keys_of(const Files& files) {
    std::set<std::string> out;
    for (const auto& [k, v] : files) out.insert(k);
    return out;
}

std::set<std::string> strings_of(const Json& list) {
    std::set<std::string> out;
    if (list.is_array())
        for (const auto& e : list)
            if (e.is_string()) out.insert(e.get<std::string>());
    return out;
}

std::string shown(const std::set<std::string>& set) {
    std::string out = "{";
    for (const auto& s : set) out += (out.size() > 1 ? ", " : "") + s;
    return out + "}";
}

// The one spelling of a recorded location.
std::string location(std::string_view path) {
    std::string out;
    std::string segment;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            if (!segment.empty() && segment != ".") out += (out.empty() ? "" : "/") + segment;
            segment.clear();
        } else {
            segment += path[i];
        }
    }
    return out;
}

// Holds one CDN route until opened: the request is in (and logged), its answer waits.
class HeldRoute {
  public:
    HeldRoute(skerry_test::FakeServer& cdn, const std::string& url, std::string bytes)
        : state_(std::make_shared<State>()) {
        cdn.route("GET", url.substr(std::string(kCdnHost).size()),
                  [state = state_, bytes](const skerry_test::RecordedRequest&) {
                      std::unique_lock lock(state->mutex);
                      state->entered = true;
                      state->changed.notify_all();
                      state->changed.wait_for(lock, std::chrono::seconds(30), [&] { return state->open; });
                      return skerry_test::reply(200, bytes, "application/octet-stream");
                  });
    }
    ~HeldRoute() { open(); }
    HeldRoute(const HeldRoute&) = delete;
    HeldRoute& operator=(const HeldRoute&) = delete;

    bool wait_entered() {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, std::chrono::seconds(20), [&] { return state_->entered; });
    }
    void open() {
        std::lock_guard lock(state_->mutex);
        state_->open = true;
        state_->changed.notify_all();
    }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool open = false;
    };
    std::shared_ptr<State> state_;
};

class ProfileFilesSequence : public content_test::PackTest {
  protected:
    void SetUp() override {
        PackTest::SetUp();
        for (const auto& m : catalogue()) {
            modrinth.add_project(Json{{"id", m.project}, {"slug", m.slug}, {"title", m.slug}});
            Json deps = Json::array();
            for (const auto& dep : m.deps)
                deps.push_back(Json{{"dependency_type", "required"},
                                    {"project_id", mod(dep).project},
                                    {"version_id", nullptr}});
            releases_[m.slug] = modrinth.add_release(m.project,
                                                     Json{{"id", "V-" + m.slug},
                                                          {"project_id", m.project},
                                                          {"version_number", "1.0.0"},
                                                          {"game_versions", {"1.21.1"}},
                                                          {"loaders", {"fabric"}},
                                                          {"dependencies", deps}},
                                                     stdfs::path(m.jar).filename().string(), m.bytes);
            publish_on_26_2(m, deps);
        }
        for (const auto& r : {cozy("M1"), cozy("M2"), second()}) publish(r);
        // The Fabric loader is in place on both game versions, so that provisioning a profile
        // comes to its mods without a download.
        const stdfs::path versions =
            skerryclient_lib::settings::game_directory(state->paths, state->hardware) / "versions";
        for (const auto& game : kGames) {
            const std::string id = "fabric-loader-0.16.10-" + game;
            write(versions / id / (id + ".json"), Json{{"id", id}, {"inheritsFrom", game}}.dump());
        }
    }

    // A mod's releases for 26.2: its newest release (the same jar as on 1.21.1) and, where the
    // preset pins another one, that one, older or newer, listed newest first.
    void publish_on_26_2(const Mod& m, const Json& deps) {
        const auto release = [&](const std::string& id, const std::string& number, const std::string& type,
                                 const Release& r) {
            modrinth.add_release(m.project,
                                 Json{{"id", id},
                                      {"project_id", m.project},
                                      {"version_number", number},
                                      {"version_type", type},
                                      {"game_versions", {"26.2"}},
                                      {"loaders", {"fabric"}},
                                      {"dependencies", deps}},
                                 stdfs::path(r.jar).filename().string(), r.bytes);
        };
        const auto number =
            skerryclient_lib::mods::pinned_preset_version("performance", "26.2", "fabric", m.slug);
        const auto pin = pin_of("26.2", m.slug);
        if (!pin || pin->jar == m.jar) {
            release("V26-" + m.slug, number.value_or("1.0.0+26.2"), "release", newest(m.slug));
        } else if (m.slug == "fabric-api") {
            release("V26-pin-" + m.slug, *number, "release", *pin);
            release("V26-" + m.slug, "0.161.0+26.2", "release", newest(m.slug));
        } else {
            release("V26-" + m.slug, "mc26.2-0.9.0-fabric", "release", newest(m.slug));
            release("V26-pin-" + m.slug, *number, "beta", *pin);
        }
    }

    // Answers where each index file is served.
    std::map<std::string, std::string> publish(const PackRelease& r) {
        std::map<std::string, std::string> urls;
        Json index = Json::array();
        for (const auto& [path, bytes] : r.index) {
            index.push_back(index_file(path, bytes));
            urls[path] = index.back()["downloads"][0];
        }
        std::vector<skerry_test::ZipItem> overrides;
        for (const auto& [path, bytes] : r.overrides) overrides.push_back({"overrides/" + path, bytes});
        publish_pack(r.slug, r.project, r.id, pack(index_of(index), overrides), "", Json(kGames));
        return urls;
    }

    std::string new_profile(const std::string& name) {
        skerryclient_lib::profiles::NewProfile p;
        p.name = name;
        p.version = game_;
        p.java_path = "java";
        p.memory = 2048;
        p.mod_loader = "fabric";
        p.mod_preset = "performance";
        auto made = skerryclient_lib::profiles::create(state->paths, p);
        EXPECT_TRUE(made) << (made ? "" : made.error().chain());
        return made ? made->id : std::string();
    }

    // What a new profile holds (the game's options) is the player's from the start.
    Model fresh(const std::string& profile) {
        Model model;
        for (const auto& [path, bytes] : skerry_test::snapshot(game_dir(profile)))
            if (!path.ends_with("/")) model.player[path] = bytes;
        return model;
    }

    // ---- The roads, each through its real command; a failed command is a problem of the step.

    // While no record can be written, a failure is what the step expects; it is noted instead.
    std::optional<Json> run(Problems& problems, const std::string& command, const Json& args) {
        const auto answer = call(command, args);
        if (!answer.ok) {
            if (records_blocked_)
                failed_while_blocked_ = true;
            else
                problems.push_back(command + " failed: " + answer.error());
            return std::nullopt;
        }
        return answer.value();
    }
    // An install the model expects refused: it fails naming the file in the way.
    void expect_refused(Problems& problems, const std::string& command, const Json& args,
                        const std::string& in_the_way) {
        const auto answer = call(command, args);
        if (answer.ok)
            problems.push_back(command + " succeeded though " + in_the_way + " holds other bytes");
        else if (answer.error().find(stdfs::path(in_the_way).filename().string()) == std::string::npos &&
                 !records_blocked_)
            problems.push_back(command + " was refused without naming " + in_the_way + ": " + answer.error());
    }

    // No record of the profile can be written while blocked: a folder stands at each record's
    // temporary file, as a full disk would stop the write.
    void block_records(const std::string& profile, bool blocked) {
        for (const char* name : {".skerryclient-content.json.tmp", ".skerryclient-managed-mods.json.tmp"}) {
            std::error_code ec;
            if (blocked)
                stdfs::create_directories(game_dir(profile) / name / "full", ec);
            else
                stdfs::remove_all(game_dir(profile) / name, ec);
        }
        records_blocked_ = blocked;
        failed_while_blocked_ = false;
    }
    // What a failed step left that nothing names (a file placed before the record write failed)
    // is a leftover, no loss; it is cleared so that the next steps start from the model.
    std::vector<std::string> clear_leftovers(const std::string& profile, const Model& model) {
        std::vector<std::string> cleared;
        const stdfs::path game = game_dir(profile);
        const Files expected = model.disk();
        for (const auto& [path, bytes] : skerry_test::snapshot(game))
            if (!path.ends_with("/") && !path.starts_with(".skerryclient") && !expected.contains(path)) {
                stdfs::remove(game / path);
                cleared.push_back(path);
            }
        return cleared;
    }
    Json remove_args(const std::string& profile, const std::string& slug, const std::string& kind,
                     const std::string& provider = "modrinth") {
        return {{"profileId", profile}, {"slug", slug}, {"contentType", kind}, {"provider", provider}};
    }
    // A removal's reply lists exactly the files it deleted.
    static void expect_removed(Problems& problems, const Json& reply, const Files& before,
                               const Model& after) {
        std::set<std::string> gone;
        const Files now = after.disk();
        for (const auto& [path, bytes] : before)
            if (!now.contains(path)) gone.insert(path);
        const auto listed = strings_of(reply.value("removed_files", Json()));
        if (listed != gone)
            problems.push_back("the reply lists removed " + shown(listed) + ", but " + shown(gone) + " went");
    }

    // ---- The check: the game folder, both records and the installed lists against the model.

    Problems check(const std::string& profile, const Model& model) {
        Problems problems;
        const stdfs::path game = game_dir(profile);
        const Files expected = model.disk();
        for (const auto& [key, files] : model.items)
            for (const auto& [path, bytes] : files)
                if (model.carried(path, key).value_or(bytes) != bytes)
                    problems.push_back("model: " + path + " has two owners with other bytes");

        Files found;
        std::error_code ec;
        for (auto it = stdfs::recursive_directory_iterator(game, ec);
             !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
            const std::string rel = it->path().lexically_relative(game).generic_string();
            if (it.depth() == 0 && rel.starts_with(".skerryclient")) {
                it.disable_recursion_pending();  // the launcher's own records and staging
                continue;
            }
            if (it->is_regular_file() || it->is_symlink()) found[rel] = skerry_test::read_file(it->path());
        }
        for (const auto& [path, bytes] : model.player) {
            auto it = found.find(path);
            if (it == found.end())
                problems.push_back("the player's " + path + " is gone");
            else if (it->second != bytes)
                problems.push_back("the player's " + path + " was overwritten");
        }
        for (const auto& [path, bytes] : expected) {
            if (model.player.contains(path)) continue;
            auto it = found.find(path);
            if (it == found.end())
                problems.push_back(path + " is missing though an item carries it");
            else if (it->second != bytes)
                problems.push_back(path + " holds other bytes than its item's");
        }
        for (const auto& [path, bytes] : found)
            if (!expected.contains(path))
                problems.push_back(path + " is still there though nothing carries it");

        // The content record: one entry per installed mod and pack, naming exactly its files.
        std::map<std::string, std::set<std::string>> entries;
        for (const Json& e : record(profile)) {
            const std::string kind = e.value("content_type", "");
            const std::string key = (kind == "modpack" ? "pack:" : kind + ":") + e.value("slug", "");
            std::set<std::string> files;
            for (const auto& f : strings_of(e.value("installed_files", Json()))) files.insert(location(f));
            if (!entries.emplace(key, files).second)
                problems.push_back("the content record lists " + key + " twice");
        }
        std::map<std::string, std::set<std::string>> lines;
        for (const Json& line : managed(profile)) {
            const std::string slug = line.value("slug", "");
            if (!lines.emplace(slug, std::set<std::string>{"mods/" + line.value("filename", "")}).second)
                problems.push_back("the managed-mods record lists " + slug + " twice");
        }
        for (const auto& [key, files] : model.items) {
            const bool line = key.starts_with("line:");
            auto& recorded = line ? lines : entries;
            const std::string name = line ? key.substr(5) : key;
            auto it = recorded.find(name);
            if (it == recorded.end()) {
                problems.push_back(std::string(line ? "no managed-mods line for " : "no content entry for ") +
                                   name);
                continue;
            }
            if (it->second != keys_of(files))
                problems.push_back((line ? "the line of " : "the entry of ") + name + " names " +
                                   shown(it->second) + ", expected " + shown(keys_of(files)));
            recorded.erase(it);
        }
        for (const auto& [key, files] : entries)
            problems.push_back("the content record still lists " + key + " naming " + shown(files));
        for (const auto& [slug, files] : lines)
            problems.push_back("the managed-mods record still lists " + slug + " naming " + shown(files));

        // The lists the page shows.
        std::set<std::string> want_mods, want_local, want_packs;
        for (const auto& [key, files] : model.items)
            if (key.starts_with("pack:"))
                want_packs.insert(key.substr(5));
            else
                want_mods.insert(key.substr(key.find(':') + 1));
        for (const auto& path : model.local_jars()) want_local.insert(path.substr(5));
        std::set<std::string> shown_mods, shown_local, shown_packs;
        if (auto mods = call("get_installed_content", {{"profileId", profile}, {"contentType", "mod"}});
            mods.ok) {
            const Json listed = mods.value();
            for (const auto& item : listed["items"])
                (item.value("provider", "") == "local" ? shown_local : shown_mods)
                    .insert(item.value(item.value("provider", "") == "local" ? "filename" : "slug", ""));
        } else {
            problems.push_back("get_installed_content (mod) failed: " + mods.error());
        }
        if (auto packs = call("get_installed_content", {{"profileId", profile}, {"contentType", "modpack"}});
            packs.ok) {
            const Json listed = packs.value();
            for (const auto& item : listed["items"]) shown_packs.insert(item.value("slug", ""));
        } else {
            problems.push_back("get_installed_content (modpack) failed: " + packs.error());
        }
        if (shown_mods != want_mods)
            problems.push_back("the Mods tab lists " + shown(shown_mods) + ", expected " + shown(want_mods));
        if (shown_local != want_local)
            problems.push_back("the Mods tab's local files are " + shown(shown_local) + ", expected " +
                               shown(want_local));
        if (shown_packs != want_packs)
            problems.push_back("the modpacks listed are " + shown(shown_packs) + ", expected " +
                               shown(want_packs));
        return problems;
    }

    // ---- The preset's runs.

    // Runs a road of the preset and checks its answer; `installs`: the road runs the preset now.
    void preset_run(Model& m, Problems& p, const std::string& command, const Json& args, bool installs) {
        Model expected = m;
        std::set<std::string> skipped, failed;
        if (installs) std::tie(skipped, failed) = expected.run_preset(game_);
        const auto answer = call(command, args);
        if (records_blocked_) {
            if (!answer.ok) {
                failed_while_blocked_ = true;
                return;
            }
        } else if (!failed.empty()) {
            // The mods it could install are recorded; then it fails naming the required ones.
            if (answer.ok)
                p.push_back(command + " succeeded though " + shown(failed) + " could not be installed");
            else if (!answer.error().starts_with("Optimization Pack could not be completed: "))
                p.push_back(command + " failed otherwise than for " + shown(failed) + ": " + answer.error());
        } else if (!answer.ok) {
            p.push_back(command + " failed: " + answer.error());
            return;
        } else if (command == "install_mod_preset") {
            std::set<std::string> listed;
            const Json reply = answer.value();
            for (const auto& row : reply["skipped"])
                if (row.contains("error")) listed.insert(row.value("slug", ""));
            if (listed != skipped)
                p.push_back(command + " skips " + shown(listed) + ", expected " + shown(skipped) + ": " +
                            answer.text);
        }
        m = expected;
        if (installs && game_ == kPinGame && repaired_) ++pinned_runs_after_repair_;
        expect_one_jar_per_preset_mod(args["profileId"].get<std::string>(), m, p);
    }

    // After a run of the preset, each of its mods has at most one jar of its releases in mods/,
    // and the managed-mods list names exactly that jar; beside it stand only the player's own
    // files and a pack's own build that no line names.
    void expect_one_jar_per_preset_mod(const std::string& profile, const Model& model, Problems& p) {
        std::map<std::string, std::string> listed;
        for (const Json& line : managed(profile))
            listed[line.value("slug", "")] = "mods/" + line.value("filename", "");
        const auto packs_only = [&](const std::string& jar) {
            bool pack = false, line = false;
            for (const auto& [key, files] : model.items)
                if (files.contains(jar)) (key.starts_with("pack:") ? pack : line) = true;
            return pack && !line;
        };
        for (const auto& slug : kPresetMods) {
            std::set<std::string> jars{newest(slug).jar};
            if (auto pin = pin_of(game_, slug)) jars.insert(pin->jar);
            std::set<std::string> found;
            for (const auto& jar : jars)
                if (!model.player.contains(jar) && !packs_only(jar) && stdfs::exists(game_dir(profile) / jar))
                    found.insert(jar);
            if (found.size() > 1) p.push_back("mods/ holds " + shown(found) + ", two jars of " + slug);
            const auto it = listed.find(slug);
            const std::set<std::string> named =
                it == listed.end() ? std::set<std::string>{} : std::set<std::string>{it->second};
            if (named != found)
                p.push_back("the managed-mods list names " + shown(named) + " for " + slug +
                            " while mods/ holds " + shown(found));
        }
    }

    // ---- One sequence.

    struct Action {
        std::string label;
        std::function<void(Model&, Problems&)> run;
    };

    // What may come next, by kind; a kind is drawn first, then one of its actions, so that a
    // kind with many arguments is not drawn more often.
    std::deque<std::vector<Action>> next_actions(const std::string& profile, const Model& model) {
        std::deque<std::vector<Action>> kinds;  // a new kind leaves the others where they are
        auto kind = [&]() -> std::vector<Action>& { return kinds.emplace_back(); };

        auto& browser_install = kind();
        for (const std::string slug : {"sodium", "iris"})
            if (!model.has("mod:" + slug))
                browser_install.push_back(
                    {"install " + slug + " from the browser", [this, profile, slug](Model& m, Problems& p) {
                         const Json args =
                             install_args(slug, "mod", {{"profileId", profile}, {"minecraftVersion", game_}});
                         if (auto in_the_way = m.jar_in_the_way(slug))
                             expect_refused(p, "install_modrinth_content", args, *in_the_way);
                         else if (run(p, "install_modrinth_content", args))
                             m.install_mod(slug);
                     }});
        auto& managed_install = kind();
        for (const std::string slug : {"sodium", "iris"})
            if (!model.has("line:" + slug))
                managed_install.push_back(
                    {"install_custom_mod " + slug, [this, profile, slug](Model& m, Problems& p) {
                         const Json args{{"profileId", profile}, {"slug", slug}, {"minecraftVersion", game_}};
                         if (auto in_the_way = m.jar_in_the_way(slug))
                             expect_refused(p, "install_custom_mod", args, *in_the_way);
                         else if (run(p, "install_custom_mod", args))
                             m.install_lines(slug);
                     }});

        // The browser lists every mod of either record; the managed-mods removal takes any line.
        std::set<std::string> listed;
        for (const auto& [key, files] : model.items)
            if (!key.starts_with("pack:")) listed.insert(key.substr(key.find(':') + 1));
        auto& browser_remove = kind();
        auto& managed_remove = kind();
        for (const auto& slug : listed) {
            browser_remove.push_back(
                {"remove " + slug + " from the browser", [this, profile, slug](Model& m, Problems& p) {
                     const Files before = m.disk();
                     if (auto reply = run(p, "remove_installed_content", remove_args(profile, slug, "mod"))) {
                         m.remove_mod(slug);
                         expect_removed(p, *reply, before, m);
                     }
                 }});
            if (model.has("line:" + slug))
                managed_remove.push_back(
                    {"remove_custom_mod " + slug, [this, profile, slug](Model& m, Problems& p) {
                         if (run(p, "remove_custom_mod", {{"profileId", profile}, {"slug", slug}}))
                             m.remove_mod(slug);
                     }});
        }

        auto& packs = kind();  // cozy's
        if (!model.has("pack:cozy")) {
            for (const std::string id : {"M1", "M2"})
                packs.push_back({"import cozy " + id, [this, profile, id](Model& m, Problems& p) {
                                     if (run(p, "install_modrinth_content",
                                             pack_args("cozy", profile,
                                                       {{"versionId", id}, {"minecraftVersion", game_}})))
                                         m.import(cozy(id));
                                 }});
        } else {
            packs.push_back(
                {"update cozy from " + model.cozy_release + " to M2", [this, profile](Model& m, Problems& p) {
                     if (run(p, "install_modrinth_content",
                             pack_args("cozy", profile,
                                       {{"versionId", "M2"},
                                        {"replaceExistingContent", true},
                                        {"minecraftVersion", game_}})))
                         m.import(cozy("M2"));
                 }});
        }
        auto& second_pack = kind();
        if (!model.has("pack:second"))
            second_pack.push_back({"import second", [this, profile](Model& m, Problems& p) {
                                       if (run(p, "install_modrinth_content",
                                               pack_args("second", profile, {{"minecraftVersion", game_}})))
                                           m.import(second());
                                   }});
        for (const std::string slug : {"cozy", "second"})
            if (model.has("pack:" + slug))
                (slug == "cozy" ? packs : second_pack)
                    .push_back({"remove " + slug, [this, profile, slug](Model& m, Problems& p) {
                                    const Files before = m.disk();
                                    if (auto reply = run(p, "remove_installed_content",
                                                         remove_args(profile, slug, "modpack"))) {
                                        m.items.erase("pack:" + slug);
                                        expect_removed(p, *reply, before, m);
                                    }
                                }});

        auto& player = kind();
        for (const auto& path : kPlayerPaths)
            if (!model.on_disk(path))
                player.push_back({"the player writes " + path, [this, profile, path](Model& m, Problems&) {
                                      const std::string bytes = "the player's own " + path;
                                      write(game_dir(profile) / path, bytes);
                                      m.player[path] = bytes;
                                  }});

        auto& partial = kind();
        for (const auto& path : kStrayPaths)
            if (!model.on_disk(path))
                partial.push_back({"a download leaves " + path, [this, profile, path](Model& m, Problems&) {
                                       write(game_dir(profile) / path, "half of " + path);
                                       m.strays[path] = "half of " + path;
                                   }});
        partial.push_back({"clear partial downloads", [this, profile](Model& m, Problems& p) {
                               std::size_t taken = m.strays.size();
                               auto reply = run(p, "clear_partial_downloads", Json::object());
                               if (!reply) return;
                               m.strays.clear();
                               // A file an item carries, or one in a world, stays whatever its name.
                               for (const auto& [path, bytes] : m.player)
                                   if (partial_name(path)) ++taken;
                               std::erase_if(m.player, [](const auto& f) { return partial_name(f.first); });
                               if (*reply != Json(taken))
                                   p.push_back("clear_partial_downloads counts " + reply->dump() +
                                               ", expected " + std::to_string(taken));
                           }});

        // The repair takes Iris for the performance presets, installs the preset's mods that are
        // missing or off their pins, and its Fabric reconcile removes ImmediatelyFast, which breaks
        // Sodium.
        auto& repair = kind();
        repair.push_back(
            {"repair the performance preset", [this, profile](Model& m, Problems& p) {
                 // What the repair should do, in its order: Iris goes, each mod without a line, or
                 // whose line is not at its pin, is put in place again with its own record write
                 // unless a jar of it meets another file (an optional mod is then skipped with a
                 // note, a required one ends the repair with what was done so far), and the
                 // reconcile takes ImmediatelyFast.
                 Model expected = m;
                 expected.remove_mod("iris");
                 std::set<std::string> skipped;
                 bool ended = false;
                 for (const auto& slug : kPresetMods) {
                     const auto pin = pin_of(game_, slug);
                     const auto jar = expected.line_jar(slug);
                     if (jar && (!pin || *jar == pin->jar)) continue;
                     const auto install = install_of(slug, pin);
                     if (expected.in_the_way(install)) {
                         if (kRequiredPresetMods.contains(slug)) {
                             ended = true;
                             break;
                         }
                         skipped.insert(slug);
                     } else {
                         expected.apply(install);
                     }
                 }
                 if (!ended) expected.take_away(mod("immediatelyfast").jar);

                 const auto answer = call("repair_mod_preset_compatibility", {{"profileId", profile},
                                                                              {"presetId", "performance"},
                                                                              {"minecraftVersion", game_},
                                                                              {"modLoader", "fabric"}});
                 // The repair answers a mod it could not put back as a note; with no record
                 // written, that is its failure.
                 bool noted_error = false;
                 std::set<std::string> failed;
                 bool noted = false;
                 const Json reply = answer.ok ? answer.value() : Json::object();
                 if (reply.contains("skipped"))
                     for (const auto& note : reply["skipped"]) {
                         noted = noted || (note.value("action", "") == "removed-incompatible-optional-mod" &&
                                           note.value("slug", "") == "immediatelyfast");
                         if (note.contains("error")) failed.insert(note.value("slug", ""));
                         noted_error = noted_error || note.contains("error");
                     }
                 if (records_blocked_) {
                     if (!answer.ok || noted_error) {
                         failed_while_blocked_ = true;
                         return;
                     }
                 } else if (ended) {
                     if (answer.ok)
                         p.push_back(
                             "the repair succeeded though a required mod's jar name holds another file");
                 } else if (!answer.ok) {
                     p.push_back("repair_mod_preset_compatibility failed: " + answer.error());
                     return;
                 } else {
                     if (!noted)
                         p.push_back("the repair does not note ImmediatelyFast's removal: " + answer.text);
                     if (failed != skipped)
                         p.push_back("the repair skips " + shown(failed) + " with an error, expected " +
                                     shown(skipped) + ": " + answer.text);
                 }
                 m = expected;
                 repaired_ = true;
                 expect_one_jar_per_preset_mod(profile, m, p);
             }});

        // The roads that run the whole preset: the page's install, the Fabric update (the
        // profile's preset on its game version) and the launch's provisioning, which installs
        // the preset only while the profile has no managed mods ready.
        auto& preset_runs = kind();
        preset_runs.push_back({"install_mod_preset performance", [this, profile](Model& m, Problems& p) {
                                   preset_run(m, p, "install_mod_preset",
                                              {{"profileId", profile},
                                               {"presetId", "performance"},
                                               {"minecraftVersion", game_},
                                               {"modLoader", "fabric"}},
                                              true);
                               }});
        preset_runs.push_back(
            {"update_fabric_components", [this, profile](Model& m, Problems& p) {
                 preset_run(m, p, "update_fabric_components", {{"profileId", profile}}, true);
             }});
        preset_runs.push_back({"provision_profile_dependencies", [this, profile](Model& m, Problems& p) {
                                   bool lines = false;
                                   for (const auto& [key, files] : m.items)
                                       lines = lines || key.starts_with("line:");
                                   preset_run(m, p, "provision_profile_dependencies",
                                              {{"profileId", profile}, {"apiBaseUrl", nullptr}}, !lines);
                               }});

        auto& local = kind();
        for (const auto& path : model.local_jars()) {
            const std::string name = path.substr(5);
            local.push_back({"remove the local file " + name + " (Mods tab)",
                             [this, profile, path, name](Model& m, Problems& p) {
                                 const Files before = m.disk();
                                 if (auto reply =
                                         run(p, "remove_installed_content",
                                             remove_args(profile, "local:" + name, "mod", "local"))) {
                                     m.take_away(path);
                                     expect_removed(p, *reply, before, m);
                                 }
                             }});
            local.push_back(
                {"remove_profile_mod_file " + name, [this, profile, path, name](Model& m, Problems& p) {
                     if (run(p, "remove_profile_mod_file", {{"profileId", profile}, {"filename", name}}))
                         m.take_away(path);
                 }});
        }

        // The preset's roads are drawn twice as often: what one of them leaves, the next one meets.
        kinds.push_back(repair);
        kinds.push_back(preset_runs);
        std::erase_if(kinds, [](const auto& k) { return k.empty(); });
        return kinds;
    }

    // Runs one seeded sequence in a fresh profile; answers whether every step held.
    bool run_sequence(unsigned seed) {
        std::mt19937 rng(seed);
        game_ = kGames[seed % kGames.size()];
        repaired_ = false;
        const std::string profile = new_profile("Sequence " + std::to_string(seed));
        if (profile.empty()) return false;
        Model model = fresh(profile);
        std::vector<std::string> steps;
        // Some players keep files of their own from the start.
        std::string start = "a fresh profile on " + game_;
        for (const auto& path : kPlayerPaths)
            if (rng() % 2) {
                start += ", the player's " + path;
                write(game_dir(profile) / path, "the player's own " + path);
                model.player[path] = "the player's own " + path;
            }
        const unsigned count = 6 + rng() % 5;
        for (unsigned k = 0; k < count; ++k) {
            auto kinds = next_actions(profile, model);
            auto& kind = kinds[rng() % kinds.size()];
            Action& action = kind[rng() % kind.size()];
            // Now and then no record can be written during a step: what it answers as failed
            // must leave the files and records as they were.
            const bool blocked = rng() % 6 == 0;
            steps.push_back(action.label + (blocked ? " (no record can be written)" : ""));
            Problems problems;
            const Model before = model;
            block_records(profile, blocked);
            action.run(model, problems);
            const bool failed = failed_while_blocked_;
            block_records(profile, false);
            if (failed) {
                model = before;
                for (const auto& path : clear_leftovers(profile, model))
                    steps.back() += "; left " + path + " on no record";
            }
            if (problems.empty()) problems = check(profile, model);
            if (problems.empty()) continue;
            std::ostringstream out;
            out << "seed " << seed << " fails at step " << k + 1 << " of " << count << "; from " << start
                << ", the steps so far:\n";
            for (std::size_t s = 0; s < steps.size(); ++s) out << "  " << s + 1 << ". " << steps[s] << "\n";
            out << "what is wrong:\n";
            for (const auto& problem : problems) out << "  - " << problem << "\n";
            ADD_FAILURE() << out.str();
            return false;
        }
        return true;
    }

    // Starts `install`, waits until `held` has its request, runs `removal`, lets the download
    // finish, and checks the model `after(install succeeded)`.
    void remove_during_held_download(const std::string& profile, HeldRoute& held, const std::string& install,
                                     const Json& install_request, const Json& removal_args,
                                     const std::function<Model(bool)>& after) {
        auto installing = host->invoke(install, install_request);
        ASSERT_TRUE(held.wait_entered()) << "the held download never started";
        const auto removed = call("remove_installed_content", removal_args);
        EXPECT_TRUE(removed.ok) << removed.error();
        held.open();
        ASSERT_EQ(installing.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        const auto answer = installing.get();
        const Problems problems = check(profile, after(answer.ok));
        std::string text;
        for (const auto& problem : problems) text += "\n  - " + problem;
        EXPECT_TRUE(problems.empty())
            << "the install " << (answer.ok ? "succeeded" : "failed: " + answer.error())
            << "; what is wrong:" << text;
    }

    std::map<std::string, Json> releases_;
    bool records_blocked_ = false;
    bool failed_while_blocked_ = false;
    std::string game_ = "1.21.1";  // the game version of the sequence's profile
    bool repaired_ = false;        // the sequence has repaired the preset
    int pinned_runs_after_repair_ = 0;
};

std::vector<unsigned> seeds() {
    if (const char* one = std::getenv("SKERRY_SEQUENCE_SEED"))
        return {static_cast<unsigned>(std::stoul(one))};
    unsigned count = 40;
    if (const char* many = std::getenv("SKERRY_SEQUENCE_SEEDS"))
        count = static_cast<unsigned>(std::stoul(many));
    std::vector<unsigned> out;
    for (unsigned s = 1; s <= count; ++s) out.push_back(s);
    return out;
}

TEST_F(ProfileFilesSequence, EveryRoadInSeededOrdersKeepsTheFilesTheRecordsAndThePlayersFilesTogether) {
    std::vector<unsigned> failed;
    for (const unsigned seed : seeds()) {
        if (!run_sequence(seed)) failed.push_back(seed);
        // "Clear partial downloads" sweeps every profile: each sequence's ends with it.
        for (const auto& [path, bytes] : skerry_test::snapshot(state->paths.profiles_dir))
            if (!path.ends_with("/") && (path.ends_with(".part") || path.ends_with(".tmp")))
                stdfs::remove(state->paths.profiles_dir / path);
    }
    if (!failed.empty()) {
        std::string list;
        for (const auto s : failed) list += " " + std::to_string(s);
        ADD_FAILURE() << failed.size() << " of " << seeds().size() << " sequences failed; seeds:" << list;
    }
    // The fixed seeds run the preset on its pins after a repair.
    if (!std::getenv("SKERRY_SEQUENCE_SEED")) {
        EXPECT_GT(pinned_runs_after_repair_, 0);
    }
}

// A mod removed while a pack that carries its jar is importing: the pack found the jar in place
// with its bytes and keeps it, so the removal cannot take it from under the import.
TEST_F(ProfileFilesSequence, AModRemovedWhileAPackImportIsHeldLeavesTheJarThePackKeeps) {
    const std::string profile = new_profile("Held import");
    Model model = fresh(profile);
    ASSERT_TRUE(call("install_modrinth_content", install_args("sodium", "mod", {{"profileId", profile}})).ok);
    model.install_mod("sodium");
    ASSERT_EQ(check(profile, model), Problems{});

    const PackRelease held{"held",
                           "HeLd0001",
                           "H1",
                           {{mod("sodium").jar, mod("sodium").bytes}, {"mods/held-core.jar", "held core"}},
                           {}};
    const auto urls = publish(held);
    HeldRoute slow(modrinth.cdn(), urls.at("mods/held-core.jar"), "held core");
    remove_during_held_download(profile, slow, "install_modrinth_content", pack_args("held", profile),
                                remove_args(profile, "sodium", "mod"), [&](bool imported) {
                                    Model after = model;
                                    after.remove_mod("sodium");
                                    if (imported) after.import(held);
                                    return after;
                                });
}

// A pack removed while a mod install holds the Fabric API jar the pack carried: the install found
// its dependency in place and records it, so the jar stays for it.
TEST_F(ProfileFilesSequence, APackRemovedWhileAModInstallIsHeldLeavesTheDependencyTheInstallKeeps) {
    const std::string profile = new_profile("Held mod");
    Model model = fresh(profile);
    const PackRelease api{
        "api-pack",
        "ApIpack1",
        "A1",
        {{mod("fabric-api").jar, mod("fabric-api").bytes}, {"mods/api-core.jar", "api core"}},
        {}};
    publish(api);
    ASSERT_TRUE(call("install_modrinth_content", pack_args("api-pack", profile)).ok);
    model.import(api);
    ASSERT_EQ(check(profile, model), Problems{});

    // Sodium's own jar comes after its dependency was found in place.
    HeldRoute slow(modrinth.cdn(), releases_.at("sodium")["files"][0]["url"], mod("sodium").bytes);
    remove_during_held_download(profile, slow, "install_modrinth_content",
                                install_args("sodium", "mod", {{"profileId", profile}}),
                                remove_args(profile, "api-pack", "modpack"), [&](bool installed) {
                                    Model after = model;
                                    after.items.erase("pack:api-pack");
                                    if (installed) after.install_mod("sodium");
                                    return after;
                                });
}

// The player's jar holds the Fabric API's bytes at its name, so a Sodium install finds its
// dependency in place; while Sodium's own jar is held in its download, the player removes that
// local file (from the Mods tab, or as a profile's mod file). The removal leaves it to the install,
// or the install, finding it gone, records nothing: its answer, the records and the disk agree.
TEST_F(ProfileFilesSequence,
       ALocalFileRemovedWhileAModInstallIsHeldLeavesTheAnswerTheRecordsAndTheDiskAgreeing) {
    const Mod& api = mod("fabric-api");
    const std::string name = api.jar.substr(5);
    for (const bool mods_tab : {true, false}) {
        SCOPED_TRACE(mods_tab ? "removed from the Mods tab" : "removed with remove_profile_mod_file");
        const std::string profile = new_profile(mods_tab ? "Held local tab" : "Held local file");
        Model model = fresh(profile);
        write(game_dir(profile) / api.jar, api.bytes);
        model.player[api.jar] = api.bytes;
        ASSERT_EQ(check(profile, model), Problems{});

        HeldRoute slow(modrinth.cdn(), releases_.at("sodium")["files"][0]["url"], mod("sodium").bytes);
        auto installing =
            host->invoke("install_modrinth_content", install_args("sodium", "mod", {{"profileId", profile}}));
        ASSERT_TRUE(slow.wait_entered()) << "the held download never started";
        const auto removed =
            mods_tab ? call("remove_installed_content", remove_args(profile, "local:" + name, "mod", "local"))
                     : call("remove_profile_mod_file", {{"profileId", profile}, {"filename", name}});
        EXPECT_TRUE(removed.ok) << removed.error();
        slow.open();
        ASSERT_EQ(installing.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        const auto answer = installing.get();

        // What the removal says it took is gone; what the install answers it installed is there.
        Model after = model;
        const bool taken = !stdfs::exists(game_dir(profile) / api.jar);
        if (mods_tab && removed.ok &&
            strings_of(removed.value().value("removed_files", Json())).contains(api.jar) != taken)
            ADD_FAILURE() << "the removal's reply " << removed.value().dump() << " does not say what it did";
        if (taken) after.take_away(api.jar);
        if (answer.ok) after.install_mod("sodium");
        after.player.erase(api.jar);  // the file is no longer the player's alone either way
        if (!taken && !answer.ok) after.player[api.jar] = api.bytes;
        const Problems problems = check(profile, after);
        std::string text;
        for (const auto& problem : problems) text += "\n  - " + problem;
        EXPECT_TRUE(problems.empty())
            << "the removal " << (taken ? "took" : "left") << " the jar and the install "
            << (answer.ok ? "succeeded" : "failed: " + answer.error()) << "; what is wrong:" << text;
    }
}

}  // namespace
