/*
 * Turns the bytes of a metadata document, or a Json value already parsed, into typed records.
 * parse_document has strict_json build a node tree and passes the root to a reader. Each record
 * reader is a table of Field entries handed to read_record, which matches the members and calls
 * each field's closure to store the value in the record being filled. Lists and maps recurse
 * through read_list and read_map with a reader for their elements. The first error travels up
 * unchanged and ends the whole read.
 */
#include "minecraft/version_json.hpp"

#include <fmt/format.h>

#include <functional>

#include "minecraft/strict_json.hpp"

namespace skerryclient_lib::minecraft {

namespace {

using strict_json::Node;
using Kind = Node::Kind;

// Builds the wrong-kind error shared by the readers. With "u64" as the expectation the text ends
// in ", expected u64", after strict_json's own description of the node.
std::unexpected<Error> type_error(const Node& n, std::string_view expected) {
    return fail(fmt::format("invalid type: {}, expected {}", strict_json::describe(n), expected));
}

Result<void> read_string(const Node& n, std::string& out) {
    if (n.kind != Kind::String) return type_error(n, "a string");
    out = n.text;
    return {};
}

// Converts nothing: a node of another kind is refused, so the string "12" fails where the number
// 12 is read.
Result<void> read_u64(const Node& n, std::uint64_t& out) {
    if (n.kind != Kind::Unsigned) return type_error(n, "u64");
    out = n.unsigned_value;
    return {};
}

Result<void> read_bool(const Node& n, bool& out) {
    if (n.kind != Kind::Boolean) return type_error(n, "a boolean");
    out = n.boolean;
    return {};
}

// Replaces the contents of out with the items in document order. When an item fails, out keeps the
// items before it, so a caller must drop out on an error.
template <typename T, typename F>
Result<void> read_list(const Node& n, std::vector<T>& out, F read_item) {
    if (n.kind != Kind::Array) return type_error(n, "a sequence");
    out.clear();
    out.reserve(n.items.size());
    for (const Node& item : n.items) {
        // A fresh value for each item keeps fields that one item omits from inheriting what the
        // previous item set.
        T value{};
        SKERRY_CHECK(read_item(item, value));
        out.push_back(std::move(value));
    }
    return {};
}

// Maps keep the later value of a repeated key.
template <typename M, typename F>
Result<void> read_map(const Node& n, M& out, F read_value) {
    if (n.kind != Kind::Object) return type_error(n, "a map");
    out.clear();
    for (const auto& [key, value_node] : n.members) {
        // The new value replaces an earlier one as a whole and is not merged with it: {"a": true,
        // "a": false} ends as false. In read_record a repeated known key is an error instead.
        typename M::mapped_type value{};
        SKERRY_CHECK(read_value(value_node, value));
        out.insert_or_assign(key, std::move(value));
    }
    return {};
}

// One row of a record's table. The position of the row in the vector is also the position of its
// value in the array form, so reordering rows changes how arrays are read. The closures hold
// references into the record being filled, so a Field must not outlive the reader call that made
// it.
struct Field {
    std::string_view key;
    bool required;
    std::function<Result<void>(const Node&)> read;
    bool nullable = false;             // null reads as absent
    bool positional_required = false;  // has no default in the array form
};

// Reads one record from its object form or its positional array form.
Result<void> read_record(const Node& n, std::string_view name, const std::vector<Field>& fields) {
    if (n.kind == Kind::Object) {
        // Tracks presence by table index. A nullable field counts as seen even when its value is
        // null, so "os": null followed by a second "os" is still a duplicate.
        std::vector<bool> seen(fields.size(), false);
        for (const auto& [key, value] : n.members) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].key != key) continue;
                if (seen[i]) return fail(fmt::format("duplicate field `{}`", key));
                seen[i] = true;
                // Skipping the read leaves the record's default in place. Without nullable, null
                // goes to the reader like another value and usually fails there as a wrong type.
                if (!(fields[i].nullable && value.kind == Kind::Null)) SKERRY_CHECK(fields[i].read(value));
                break;
            }
        }
        // Checked after all members are read, because keys may come in any order. With several
        // fields missing, the error names the first one in table order.
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i].required && !seen[i]) return fail(fmt::format("missing field `{}`", fields[i].key));
        return {};
    }
    if (n.kind == Kind::Array) {
        auto length_error = [&] {
            return fail(fmt::format("invalid length {}, expected struct {} with {} element{}", n.items.size(), name,
                                    fields.size(), fields.size() == 1 ? "" : "s"));
        };
        // Extra elements are refused before anything is stored, unlike unknown keys in the object
        // form, which are passed over.
        if (n.items.size() > fields.size()) return length_error();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // A short array is accepted only when the fields past its end may all be absent. For
            // RuleOs, ["linux"] sets name and leaves arch empty. For LibraryDownloads, [] fails
            // with "invalid length 0, expected struct LibraryDownloads with 2 elements", since
            // artifact is positional_required.
            if (i >= n.items.size()) {
                if (fields[i].required || fields[i].positional_required) return length_error();
                continue;
            }
            const Node& value = n.items[i];
            if (!(fields[i].nullable && value.kind == Kind::Null)) SKERRY_CHECK(fields[i].read(value));
        }
        return {};
    }
    return type_error(n, fmt::format("struct {}", name));
}

// The closure keeps a reference to out, which must live until read_record returns. An absent
// optional string leaves out as it was, empty in a new record, while an explicit null is a type
// error because these fields are not nullable.
Field string_field(std::string_view key, bool required, std::string& out) {
    return {key, required, [&out](const Node& v) { return read_string(v, out); }};
}
// These fields are optional wherever they appear, and absence leaves the default 0, so a reader of
// the record cannot tell a missing size from a size of 0.
Field u64_field(std::string_view key, std::uint64_t& out) {
    return {key, false, [&out](const Node& v) { return read_u64(v, out); }};
}

// Only url is required. In array form ["u", "s", 5] gives url "u", sha1 "s" and size 5, and path
// stays empty.
Result<void> read_download_file(const Node& n, DownloadFile& out) {
    return read_record(n, "DownloadFile", {string_field("url", true, out.url), string_field("sha1", false, out.sha1),
                                           u64_field("size", out.size), string_field("path", false, out.path)});
}

Result<void> read_manifest_version(const Node& n, ManifestVersion& out) {
    return read_record(n, "ManifestVersion", {string_field("id", true, out.id), string_field("url", true, out.url),
                                              string_field("sha1", false, out.sha1), u64_field("size", out.size)});
}

Result<void> read_rule_os(const Node& n, RuleOs& out) {
    return read_record(n, "RuleOs", {string_field("name", false, out.name), string_field("arch", false, out.arch)});
}

Result<void> read_rule(const Node& n, Rule& out) {
    // The value is read into a local first, so out.os is set only after a complete read. Null or
    // an absent key leaves it empty, while {} sets it to a RuleOs with two empty strings; the two
    // cases stay distinguishable.
    Field os{"os", false,
             [&out](const Node& v) -> Result<void> {
                 RuleOs os;
                 SKERRY_CHECK(read_rule_os(v, os));
                 out.os = std::move(os);
                 return Result<void>{};
             },
             true};
    // Not nullable, so "features": null fails although "os": null is accepted. Each value must be
    // a boolean.
    Field features{"features", false,
                   [&out](const Node& v) { return read_map(v, out.features, read_bool); }};
    return read_record(n, "Rule", {string_field("action", true, out.action), std::move(os), std::move(features)});
}

Result<void> read_extract(const Node& n, ExtractRules& out) {
    return read_record(n, "ExtractRules",
                       {{"exclude", false, [&out](const Node& v) { return read_list(v, out.exclude, read_string); }}});
}

Result<void> read_library_downloads(const Node& n, LibraryDownloads& out) {
    // The object form {} and an explicit null both mean no artifact. In the array form the element
    // must be there, though it may be null: [null] reads as no artifact, [] is a length error.
    Field artifact{"artifact", false,
                   [&out](const Node& v) -> Result<void> {
                       DownloadFile file;
                       SKERRY_CHECK(read_download_file(v, file));
                       out.artifact = std::move(file);
                       return Result<void>{};
                   },
                   true, true};
    Field classifiers{"classifiers", false,
                      [&out](const Node& v) { return read_map(v, out.classifiers, read_download_file); }};
    return read_record(n, "LibraryDownloads", {std::move(artifact), std::move(classifiers)});
}

// Optional parts that are absent keep their empty defaults, but when present they must have the
// right kind: "rules": null fails the library, and with it the list and document around it.
Result<void> read_library(const Node& n, Library& out) {
    return read_record(
        n, "Library",
        {string_field("name", true, out.name), string_field("url", false, out.url),
         {"downloads", false, [&out](const Node& v) { return read_library_downloads(v, out.downloads); }},
         {"rules", false, [&out](const Node& v) { return read_list(v, out.rules, read_rule); }},
         {"natives", false, [&out](const Node& v) { return read_map(v, out.natives, read_string); }},
         {"extract", false, [&out](const Node& v) { return read_extract(v, out.extract); }}});
}

// Accepts a node of any kind and cannot report an error. Argument lists use it so that plain
// strings and objects can stand side by side; what an entry means is left to the user of the
// record.
Result<void> read_any(const Node& n, Json& out) {
    out = strict_json::to_json(n);
    return {};
}

Result<void> read_arguments(const Node& n, VersionArguments& out) {
    return read_record(n, "VersionArguments",
                       {{"game", false, [&out](const Node& v) { return read_list(v, out.game, read_any); }},
                        {"jvm", false, [&out](const Node& v) { return read_list(v, out.jvm, read_any); }}});
}

Result<void> read_asset_index_ref(const Node& n, AssetIndexRef& out) {
    return read_record(n, "AssetIndexRef", {string_field("id", true, out.id), string_field("url", true, out.url),
                                            string_field("sha1", false, out.sha1)});
}

// A downloads object without client fails, so a VersionJson that was read successfully has a
// client entry with its url key present.
Result<void> read_version_downloads(const Node& n, VersionDownloads& out) {
    return read_record(n, "VersionDownloads",
                       {{"client", true, [&out](const Node& v) { return read_download_file(v, out.client); }}});
}

// arguments and minecraftArguments are independent and both optional. A document may hold either,
// both or neither, and the absent one is left empty.
Result<void> read_version_json(const Node& n, VersionJson& out) {
    return read_record(
        n, "VersionJson",
        {string_field("mainClass", true, out.main_class),
         {"assetIndex", true, [&out](const Node& v) { return read_asset_index_ref(v, out.asset_index); }},
         {"downloads", true, [&out](const Node& v) { return read_version_downloads(v, out.downloads); }},
         {"libraries", false, [&out](const Node& v) { return read_list(v, out.libraries, read_library); }},
         {"arguments", false, [&out](const Node& v) { return read_arguments(v, out.arguments); }},
         string_field("minecraftArguments", false, out.minecraft_arguments)});
}

Result<void> read_asset_object(const Node& n, AssetObject& out) {
    return read_record(n, "AssetObject", {string_field("hash", true, out.hash), u64_field("size", out.size)});
}

Result<void> read_fabric_loader(const Node& n, FabricLoader& out) {
    return read_record(n, "FabricLoader",
                       {string_field("version", true, out.version),
                        {"stable", false, [&out](const Node& v) { return read_bool(v, out.stable); }}});
}

Result<void> read_fabric_loader_entry(const Node& n, FabricLoaderEntry& out) {
    return read_record(n, "FabricLoaderEntry",
                       {{"loader", true, [&out](const Node& v) { return read_fabric_loader(v, out.loader); }}});
}

// Reads into a local that is returned only after the whole document succeeded, so a caller never
// receives a partly filled record.
template <typename T, typename F>
Result<T> parse_document(std::string_view bytes, F read) {
    SKERRY_TRY(root, strict_json::parse(bytes));
    T out{};
    SKERRY_CHECK(read(root, out));
    return out;
}

}  // namespace

// An empty "versions" list is a valid manifest with no versions, but a missing key is an error.
Result<VersionManifest> parse_version_manifest(std::string_view bytes) {
    return parse_document<VersionManifest>(bytes, [](const Node& n, VersionManifest& out) {
        return read_record(n, "VersionManifest",
                           {{"versions", true,
                             [&out](const Node& v) { return read_list(v, out.versions, read_manifest_version); }}});
    });
}

Result<VersionJson> parse_version_json(std::string_view bytes) {
    return parse_document<VersionJson>(bytes, read_version_json);
}

// Objects are collected through read_map, so an asset name that appears twice keeps its last entry
// and does not fail the index.
Result<AssetIndex> parse_asset_index(std::string_view bytes) {
    return parse_document<AssetIndex>(bytes, [](const Node& n, AssetIndex& out) {
        return read_record(
            n, "AssetIndex",
            {{"objects", true, [&out](const Node& v) { return read_map(v, out.objects, read_asset_object); }}});
    });
}

// The root itself is the list here, not an object around it, and [] gives an empty vector.
Result<std::vector<FabricLoaderEntry>> parse_fabric_loader_list(std::string_view bytes) {
    return parse_document<std::vector<FabricLoaderEntry>>(
        bytes, [](const Node& n, std::vector<FabricLoaderEntry>& out) {
            return read_list(n, out, read_fabric_loader_entry);
        });
}

// Shares the library and argument readers with the version JSON, but does not ask for assetIndex
// or downloads.
Result<FabricProfile> parse_fabric_profile(std::string_view bytes) {
    return parse_document<FabricProfile>(bytes, [](const Node& n, FabricProfile& out) {
        return read_record(
            n, "FabricProfile",
            {string_field("mainClass", true, out.main_class),
             {"libraries", false, [&out](const Node& v) { return read_list(v, out.libraries, read_library); }},
             {"arguments", false, [&out](const Node& v) { return read_arguments(v, out.arguments); }}});
    });
}

// Goes through a temporary node tree so that the same checks apply as for raw bytes. A Json object
// holds each key once, so a repeated field can no longer be detected on this route.
Result<Rule> rule_from_json(const Json& value) {
    Rule out;
    SKERRY_CHECK(read_rule(strict_json::from_json(value), out));
    return out;
}

// Takes the bare array of libraries, not an object that contains it; one bad library fails the
// whole call.
Result<std::vector<Library>> libraries_from_json(const Json& value) {
    std::vector<Library> out;
    SKERRY_CHECK(read_list(strict_json::from_json(value), out, read_library));
    return out;
}

Result<VersionArguments> arguments_from_json(const Json& value) {
    VersionArguments out;
    SKERRY_CHECK(read_arguments(strict_json::from_json(value), out));
    return out;
}

}  // namespace skerryclient_lib::minecraft
