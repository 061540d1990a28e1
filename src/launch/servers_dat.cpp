/*
 * Merges configured servers into the game's NBT server list without losing the player's other
 * entries. The merge reads the existing file into a tag tree, turns each configured JSON element
 * into an entry, and compares addresses by their normalized form. The result goes to a temporary
 * file, the old file is copied to a backup, and a rename puts the new one in place. That order
 * matters: until the rename, an error return leaves servers.dat untouched.
 */
#include "launch/servers_dat.hpp"

#include <algorithm>
#include <cerrno>
#include <set>
#include <system_error>
#include <vector>

#include "base/file_read.hpp"
#include "base/text.hpp"
#include "launch/file_write.hpp"

namespace skerryclient_lib::servers {

namespace stdfs = std::filesystem;

// Serves comparison only; entries keep the spelling they came with. " Play.Example.org. " becomes
// "play.example.org".
std::string normalize_address(std::string_view address) {
    auto key = text::trim(address);
    while (!key.empty() && key.back() == '.') key.remove_suffix(1);
    return text::ascii_lower(key);
}

// No value means that the entry cannot be matched to a configured address, so the merge keeps it.
std::optional<std::string> nbt_server_ip(const nbt::Tag& entry) {
    const auto* compound = entry.compound();
    if (!compound || compound->entries.empty()) return std::nullopt;
    const auto* ip = compound->find("ip");
    if (!ip || !ip->string()) return std::nullopt;
    return *ip->string();
}

namespace {

// The order of the keys is their priority, and the first one present wins whatever type its value
// has. The pointer refers into the given object, which must outlive it.
const Json* first_present(const Json& object, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        auto it = object.find(key);
        if (it != object.end()) return &*it;
    }
    return nullptr;
}

struct Configured {
    std::string name;
    std::string ip;
};

Result<Configured> read_configured(const Json& element) {
    // Static so that the reference below stays valid. An element that is not an object is read as
    // an empty one and ends in the missing address error.
    static const Json empty = Json::object();
    const Json& object = element.is_object() ? element : empty;

    const Json* address_value = first_present(object, {"ip", "address", "serverIp"});
    std::string address;
    if (address_value && address_value->is_string())
        address = std::string(text::trim(address_value->get_ref<const std::string&>()));
    if (address.empty()) return fail("A configured multiplayer server is missing its address");

    // Stays empty when the port is absent or not a non-negative integer; the address is then used
    // as it stands.
    std::optional<std::uint64_t> port;
    if (const Json* p = first_present(object, {"port", "serverPort"})) {
        if (p->is_number_unsigned())
            port = p->get<std::uint64_t>();
        else if (p->is_number_integer() && p->get<std::int64_t>() >= 0)
            port = static_cast<std::uint64_t>(p->get<std::int64_t>());
    }

    std::string name;
    if (const Json* n = first_present(object, {"name", "title"}); n && n->is_string())
        name = std::string(text::trim(n->get_ref<const std::string&>()));
    if (name.empty()) name = "Minecraft Server";

    std::string ip = address;
    if (port) {
        if (*port == 0 || *port >= 65536) return fail("A configured multiplayer server has an invalid port");
        // 25565 is the game's default port and is left off. Otherwise, with port 25570, "host"
        // becomes "host:25570" and the IPv6 address "::1" becomes "[::1]:25570", as its own colons
        // would hide where the port begins.
        if (*port != 25565) {
            auto suffix = ":" + std::to_string(*port);
            if (address.find(':') != std::string::npos && !address.starts_with('['))
                ip = "[" + address + "]" + suffix;
            else
                ip = address + suffix;
        }
    }
    return Configured{std::move(name), std::move(ip)};
}

nbt::Tag server_entry(const Configured& c) {
    nbt::Compound entry;
    entry.entries.push_back({"name", nbt::Tag{c.name}});
    entry.entries.push_back({"ip", nbt::Tag{c.ip}});
    entry.entries.push_back({"acceptTextures", nbt::Tag{std::int8_t{1}}});
    return nbt::Tag{std::move(entry)};
}

}  // namespace

// Loads, merges, encodes, writes, backs up and then renames. Configured data that is not an array
// adds nothing, but the file is still rewritten.
Result<void> merge_servers_dat(const stdfs::path& game_dir, const Json& configured) {
    std::error_code ec;
    stdfs::create_directories(game_dir, ec);
    if (ec) return fail(Error::os(ec));

    const stdfs::path path = game_dir / "servers.dat";
    const std::string shown = path.string();

    nbt::Compound root;
    bool exists = false;
    {
        auto st = stdfs::status(path, ec);
        exists = !ec && st.type() != stdfs::file_type::not_found;
    }
    if (exists) {
        auto bytes = read_whole_file(path);
        if (!bytes) return fail("Could not read " + shown, std::move(bytes.error()));
        // 1F 8B is how gzip data starts. Testing for it before parsing gives the error a clear
        // cause.
        if (bytes->size() >= 2 && static_cast<unsigned char>((*bytes)[0]) == 0x1F &&
            static_cast<unsigned char>((*bytes)[1]) == 0x8B)
            return fail("Could not parse " + shown + "; it was left unchanged",
                        Error("the file is gzip-compressed"));
        auto parsed = nbt::read(*bytes);
        if (!parsed)
            return fail("Could not parse " + shown + "; it was left unchanged", std::move(parsed.error()));
        root = std::move(*parsed);
    }

    std::vector<nbt::Tag> existing;
    // This iterator is used again when the merged list is stored, so root.entries must not grow or
    // shrink in between.
    auto servers_at = std::find_if(root.entries.begin(), root.entries.end(),
                                   [](const nbt::NamedTag& e) { return e.name == "servers"; });
    if (servers_at != root.entries.end()) {
        auto* list = std::get_if<nbt::List>(&servers_at->tag.value);
        // A "servers" tag of another type stops the merge, since replacing it would discard data
        // that is not understood here.
        if (!list) return fail(shown + " has an invalid servers list; it was left unchanged");
        // Moves the items out, leaving the list in root unusable until the merged one replaces it.
        existing = std::move(list->items);
    }

    std::vector<nbt::Tag> added;
    std::set<std::string> keys;
    if (configured.is_array()) {
        for (const auto& element : configured) {
            // One bad configured element ends the whole merge, before anything has been written.
            SKERRY_TRY(server, read_configured(element));
            auto key = normalize_address(server.ip);
            // The first of several configured servers with the same key wins: after
            // "Play.example.org", a later "play.example.org." is skipped.
            if (!keys.insert(key).second) continue;
            added.push_back(server_entry(server));
        }
    }

    nbt::List merged{nbt::TagType::compound, {}};
    for (auto& entry : existing) {
        auto ip = nbt_server_ip(entry);
        // A configured server replaces the player's entry at the same address; it then appears at
        // the end of the list, not in the old place.
        if (ip && keys.contains(normalize_address(*ip))) continue;
        merged.items.push_back(std::move(entry));
    }
    for (auto& entry : added) merged.items.push_back(std::move(entry));
    if (!merged.items.empty()) merged.element_type = merged.items.front().type();

    // Swapping the tag in place keeps its position and the other root tags.
    if (servers_at != root.entries.end())
        servers_at->tag = nbt::Tag{std::move(merged)};
    else
        root.entries.push_back({"servers", nbt::Tag{std::move(merged)}});

    auto encoded = nbt::write(root);
    if (!encoded) return fail("Could not encode multiplayer servers", std::move(encoded.error()));

    // The temporary file sits beside the target because a rename is atomic only within one file
    // system.
    stdfs::path temp = path;
    temp += ".skerryclient.part";
    if (auto w = launch::write_synced(temp, *encoded); !w) {
        stdfs::remove(temp, ec);
        return fail("Could not write " + temp.string(), std::move(w.error()));
    }

    // A copy rather than a move, so servers.dat stays in place meanwhile. An earlier backup is
    // overwritten.
    if (exists) {
        stdfs::path backup = path;
        backup += ".bak";
        stdfs::copy_file(path, backup, stdfs::copy_options::overwrite_existing, ec);
        if (ec) {
            // The cause is saved first because the removal below reuses ec.
            auto cause = Error::os(ec);
            stdfs::remove(temp, ec);
            return fail("Could not back up " + shown, std::move(cause));
        }
    }
    // Renaming over the old file replaces it in one step: there is never a moment without servers.dat.
    stdfs::rename(temp, path, ec);
    if (ec) {
        auto cause = Error::os(ec);
        std::error_code ignored;
        stdfs::remove(temp, ignored);
        return fail("Could not activate " + shown, std::move(cause));
    }
    return {};
}

}  // namespace skerryclient_lib::servers
