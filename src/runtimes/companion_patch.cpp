/*
 * Asks the client API which companion JAR it publishes for a target, compares its SHA-256 with the
 * installed file, and downloads and installs the JAR when they differ. Both entry points follow
 * one sequence: check the service URL, read the JSON, compare digests, download into memory,
 * verify digest and mod id, write a temporary file, move it over the JAR, write the marker. One
 * handles a single target, the other walks the manifest for a whole target list and emits
 * progress. Between calls the state lives on disk, in the JAR and its marker. The first failure
 * ends the call, and targets already installed in that run stay installed.
 */
#include "runtimes/companion_patch.hpp"

#include <algorithm>
#include <system_error>

#include "base/digest.hpp"
#include "base/http.hpp"
#include "base/text.hpp"
#include "base/url.hpp"
#include "config/endpoints.hpp"
#include "core/storage.hpp"
#include "runtimes/bootstrap_events.hpp"
#include "runtimes/file_ops.hpp"
#include "transfer/api_request.hpp"
#include "transfer/body_download.hpp"
#include "transfer/transfer_control.hpp"

namespace skerryclient_lib::companion {

namespace {

namespace tc = transfer_control;

// Percent-encodes and then writes a space as "+", the form used in query strings: "a b" becomes
// "a%20b" and then "a+b". A "%20" typed in the input is not mistaken for a space, because its
// percent sign has already become "%25".
std::string form_encode(std::string_view value) {
    std::string encoded = http::percent_encode(value);
    std::string out;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded.compare(i, 3, "%20") == 0) {
            out.push_back('+');
            // Together with the loop's own increment this skips the three characters of "%20".
            i += 2;
        } else {
            out.push_back(encoded[i]);
        }
    }
    return out;
}

// Used directly by get_json and handed to body_download as a callback, so both kinds of request
// word a bad status alike.
Error status_error(long status, const std::string& u) {
    return Error("HTTP status " + std::to_string(status) + " for " + u);
}

// The JAR runs inside the game, so the service and the file are reached over TLS only (plain HTTP
// only to this machine, where tests and local mirrors live).
// When the build names its control plane, the base the page hands in must be that service.
Result<std::string> service_url(const std::string& text_url, const std::string& invalid_message) {
    auto parsed = url::parse(text_url);
    if (!parsed || !url::is_https_or_loopback(*parsed)) return fail(invalid_message);
    // With no configured control plane, the scheme test above is the whole check. With one, the
    // origins must match, and a configured value that does not parse refuses the URL instead of
    // skipping the comparison.
    if (const std::string configured = endpoints::base("controlPlane"); !configured.empty()) {
        auto own = url::parse(configured);
        if (!own || !url::same_origin(*own, *parsed)) return fail(invalid_message);
    }
    return parsed->text;
}

// A status of 400 or more is an error. Below that the body must parse as JSON, but its shape is
// left to the caller, since the two replies are laid out differently.
Result<Json> get_json(http::Client& client, const std::string& u) {
    http::Request request;
    request.url = u;
    SKERRY_TRY(response, api_request::send(client, request));
    if (response.status >= 400) return fail(status_error(response.status, u));
    SKERRY_TRY(doc, parse_json(response.body));
    return doc;
}

// An absolute URL, or a path relative to "{base}/".
Result<std::string> download_url(const std::string& base, const std::string& reference) {
    std::string resolved;
    if (auto absolute = url::parse(reference)) {
        resolved = absolute->text;
    } else {
        // Leading slashes are dropped so that the reference resolves below the base path and not
        // at the root of the host. With a base whose path is "/app", the reference "/files/x.jar"
        // gives "/app/files/x.jar".
        std::string_view rel = reference;
        while (!rel.empty() && rel.front() == '/') rel.remove_prefix(1);
        SKERRY_TRY(joined, url::resolve(base + "/", rel));
        resolved = joined.text;
    }
    // Both branches meet here, so an absolute URL from the reply has to pass the same scheme rule
    // as a joined one. The origin is not compared with the base, so files may be hosted elsewhere.
    auto parsed = url::parse(resolved);
    if (!parsed || !url::is_https_or_loopback(*parsed))
        return fail("SkerryUI download URL is not allowed: " + resolved);
    return resolved;
}

// Gives nullopt for a member that is absent, negative, fractional or a string, so the caller
// treats the size as unknown. The inner branch accepts a non-negative number that happens to be
// stored as signed.
std::optional<std::uint64_t> unsigned_member(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_unsigned()) {
        if (it != object.end() && it->is_number_integer() && it->get<std::int64_t>() >= 0)
            return static_cast<std::uint64_t>(it->get<std::int64_t>());
        return std::nullopt;
    }
    return it->get<std::uint64_t>();
}

std::string string_member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Reads the whole file to hash it. A missing or unreadable JAR gives nullopt, which both callers
// treat as "not current" and answer with a download.
std::optional<std::string> installed_digest(const stdfs::path& jar) {
    auto bytes = fs::read_file_bytes(jar);
    if (!bytes) return std::nullopt;
    return digest::sha256_hex(*bytes);
}

// Accepts lower-case digits only, so the caller has to lower the text first, as the start-up
// update does.
bool is_hex64(std::string_view s) {
    return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

struct Download {
    std::string body;
    // The size from the service's reply if it gave one, otherwise the one learned from the
    // download; nullopt when neither is known.
    std::optional<std::uint64_t> announced;
};

// After each block: the bytes so far and the announced size.
using PieceHook = std::function<void(std::uint64_t received, std::optional<std::uint64_t> announced)>;

// Streams a body, refusing one announced or grown beyond the cap; `announced_by_reply` is the
// size the service's own reply gave.
Result<Download> download(http::Client& client, const std::string& u,
                          std::optional<std::uint64_t> announced_by_reply, const PieceHook& on_piece) {
    Download out;
    out.announced = announced_by_reply;
    // The sink enforces the cap on the bytes that arrive, which covers a body that announced no
    // size or a smaller one than it delivers.
    body_download::MemorySink sink(kPatchSizeCap, "SkerryUI update exceeded the maximum allowed size");
    // An expected size of 0 is passed when the reply gave none.
    body_download::Download request{.url = u,
                                    .expected_size = announced_by_reply.value_or(0),
                                    .count = true,
                                    .status_error = status_error};
    request.on_headers = [&](const http::Response& head) -> Result<void> {
        // Only a 200 reply's length is the size of the whole file. A 206 reply's length covers
        // just the part sent: for a 100-byte file continued at byte 60 it would be 40. A size from
        // the service's reply takes precedence over the header.
        if (!out.announced && head.status == 200) out.announced = head.content_length;
        if (out.announced && *out.announced > kPatchSizeCap)
            return fail("SkerryUI update is unexpectedly large");
        // Must come after the cap test, so that an oversized announcement is refused before memory
        // is reserved for it.
        sink.reserve(out.announced.value_or(0));
        return {};
    };
    request.on_progress = [&](std::uint64_t received, std::uint64_t) {
        // The hook may be empty, as in fetch_hosted_patch, and calling an empty std::function
        // would throw.
        if (on_piece) on_piece(received, out.announced);
    };
    SKERRY_TRY(fetched, body_download::fetch(client, request, sink));
    // Last source for the size, used when neither the reply nor the headers gave one; the cap
    // applies to it as well.
    if (!out.announced) {
        out.announced = fetched.announced;
        if (out.announced && *out.announced > kPatchSizeCap)
            return fail("SkerryUI update is unexpectedly large");
    }
    out.body = sink.take();
    return out;
}

// Puts verified bytes in place through "<name>.jar.tmp" and records their digest in the marker.
Result<void> install_verified(const paths::AppPaths& paths, const CompanionTarget& target,
                              std::string_view bytes, const std::string& digest_hex, bool at_startup) {
    const auto jar = installed_jar(paths, target);
    const auto temp = temporary_jar(jar);
    std::error_code ec;
    // The start-up update has already created the folder once for its whole loop, so here it only
    // clears a temporary file left by an earlier run. The single-target path creates the folder
    // itself.
    if (!at_startup) {
        stdfs::create_directories(jar.parent_path(), ec);
        if (ec) return fail(Error::os(ec).context("Could not create " + jar.parent_path().string()));
    } else {
        runtime_files::remove_quietly(temp);
    }
    SKERRY_CHECK(runtime_files::write_file(temp, bytes));
    // Checks the file as it was written, while the old JAR is still in place; a failure here
    // leaves that JAR untouched.
    if (at_startup) SKERRY_CHECK(validate_companion_jar(temp));
    SKERRY_CHECK(runtime_files::replace_with(temp, jar));
    // The marker comes last so that it names the new digest only once the new JAR is in place. If
    // this write fails, the next check finds a JAR with the wanted digest and writes the marker
    // then.
    return runtime_files::write_file(target_marker(paths, target), digest_hex);
}

std::string label_of(const std::string& version, const CompanionTarget& t) {
    return "SkerryUI " + version + " \u00b7 Minecraft " + t.minecraft_version + " " + t.loader;
}

}  // namespace

std::string normalize_base(std::string_view base) {
    // Callers append paths that begin with "/", so a trailing slash left here would be doubled.
    std::string out(text::trim(base));
    while (!out.empty() && out.back() == '/') out.pop_back();
    return out;
}

// Installs at most one JAR and answers with a JSON object. "updated" is true only after a
// completed installation; network, metadata and verification problems come back as errors.
Result<Json> fetch_hosted_patch(const paths::AppPaths& paths, const CompanionTarget& target,
                                std::string_view base_in) {
    const std::string base = normalize_base(base_in);
    http::ClientOptions options;
    options.user_agent = "SkerryClient/1.3.14 patch-check";
    options.total_timeout = std::chrono::seconds(20);
    http::Client client(options);
    // The base is checked before any request is sent. The query is appended afterwards, with its
    // values encoded, so it does not alter the origin that was checked.
    SKERRY_TRY(check_url, service_url(base + "/api/v1/hud", "SkerryClient patch API URL is invalid"));
    check_url += "?minecraftVersion=" + form_encode(target.minecraft_version) +
                 "&loader=" + form_encode(target.loader);
    SKERRY_TRY(reply, get_json(client, check_url));
    // The answer for a reply that is not an object, or whose "available" is absent, not a boolean
    // or false. A failed request has already returned as an error by now and is not reported as
    // "no patch".
    const Json no_patch{{"checked", true}, {"updated", false}, {"available", false}};
    if (!reply.is_object()) return no_patch;
    auto available = reply.find("available");
    if (available == reply.end() || !available->is_boolean() || !available->get<bool>()) return no_patch;

    const std::string wanted = string_member(reply, "sha256");
    // Passed on in whatever JSON type the service used, or null when absent; the start-up update
    // puts "latest" there instead.
    const Json version = reply.contains("version") ? reply.at("version") : Json(nullptr);
    const auto jar = installed_jar(paths, target);
    // The digest alone is not enough: the installed JAR must also carry the companion's mod id. An
    // empty wanted digest skips this shortcut, so a missing hash does not count as a match.
    if (auto have = installed_digest(jar); have && !wanted.empty() &&
                                           text::ascii_equals_ignoring_case(wanted, *have) &&
                                           validate_companion_jar(jar)) {
        // Rewritten even though the JAR is current, which restores a marker that was lost or names
        // another digest.
        SKERRY_CHECK(runtime_files::write_file(target_marker(paths, target), *have));
        return Json{{"checked", true},
                    {"updated", false},
                    {"available", true},
                    {"version", version},
                    {"sha256", *have}};
    }
    // Looked up only now, so a JAR that is already current does not need a downloadUrl in the
    // reply.
    auto link = reply.find("downloadUrl");
    if (link == reply.end() || !link->is_string())
        return fail("SkerryClient patch metadata is missing downloadUrl");
    SKERRY_TRY(file_url, download_url(base, link->get<std::string>()));
    // A failure from either checkpoint ends the call: here before the download starts, and below
    // before the bytes are verified and written.
    SKERRY_CHECK(tc::checkpoint());
    SKERRY_TRY(got, download(client, file_url, unsigned_member(reply, "size"), {}));
    SKERRY_CHECK(tc::checkpoint());
    const std::string digest_hex = digest::sha256_hex(got.body);
    // The digest is taken over the complete body and compared without regard to case. An offer
    // without a hash fails here, so nothing is installed on the strength of its size or mod id
    // alone.
    if (wanted.empty() || !text::ascii_equals_ignoring_case(wanted, digest_hex))
        return fail("SkerryClient patch SHA-256 verification failed");
    SKERRY_CHECK(validate_companion_bytes(got.body));
    SKERRY_CHECK(install_verified(paths, target, got.body, digest_hex, false));
    return Json{{"checked", true},       {"updated", true},    {"available", true},
                {"targetId", target.id}, {"version", version}, {"size", got.body.size()},
                {"sha256", digest_hex}};
}

// Targets are handled one after the other in list order. Each gets one report, whether it was
// installed, current or absent from the manifest, but an error returns at once and the reports
// gathered so far are dropped.
Result<Json> update_game_ui_startup(const paths::AppPaths& paths, const std::filesystem::path& resource_root,
                                    const std::optional<std::string>& base_in, EventSink& events) {
    const std::string base = normalize_base(base_in.value_or(""));
    const auto targets = runtime_targets(resource_root);
    if (base.empty())
        return Json{{"checked", false},
                    {"updated", 0},
                    {"targets", Json::array()},
                    {"reason", "SkerryClient API is not configured"}};
    commands::emit_bootstrap_download_progress(events, "skerryui-check", "Checking for SkerryUI updates", 8,
                                               0, 0);

    http::ClientOptions options;
    options.user_agent = "SkerryClient/1.3.14 startup-updater";
    options.total_timeout = std::chrono::seconds(25);
    http::Client client(options);
    SKERRY_TRY(manifest_url, service_url(base + "/api/v1/hud/manifest", "SkerryUI manifest URL is invalid"));
    SKERRY_TRY(manifest, get_json(client, manifest_url));
    // A manifest of another shape counts as an empty list, so each target is reported as
    // unavailable instead of the call failing. The entry pointers taken in the loop point into
    // this copy, which has to outlive them.
    const Json entries =
        manifest.is_object() && manifest.contains("targets") && manifest.at("targets").is_array()
            ? manifest.at("targets")
            : Json::array();
    std::error_code ec;
    // Done once before the loop, because install_verified does not create the folder when called
    // with at_startup set.
    stdfs::create_directories(paths.components_dir / "companion", ec);
    if (ec)
        return fail(
            Error::os(ec).context("Could not create " + (paths.components_dir / "companion").string()));

    // Divisor of the progress formulas, which spread the targets over 10 to 38 percent. With 7
    // targets, the third (i = 2) half downloaded gives 10 + 28 * 2.5 / 7 = 20.
    const double n = targets.empty() ? 1.0 : static_cast<double>(targets.size());
    std::uint64_t installed = 0;
    Json reports = Json::array();
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const auto& t = targets[i];
        const Json* entry = nullptr;
        // The first entry with the same version and loader wins. Entries lacking either as a
        // string are passed over, so one malformed entry does not spoil the others.
        for (const auto& e : entries) {
            if (!e.is_object()) continue;
            auto v = e.find("minecraftVersion");
            auto l = e.find("loader");
            if (v == e.end() || !v->is_string() || l == e.end() || !l->is_string()) continue;
            if (v->get_ref<const std::string&>() == t.minecraft_version &&
                text::ascii_equals_ignoring_case(l->get_ref<const std::string&>(), t.loader)) {
                entry = &e;
                break;
            }
        }
        Json report{{"targetId", t.id}, {"minecraftVersion", t.minecraft_version}, {"loader", t.loader}};
        if (!entry) {
            report["available"] = false;
            report["updated"] = false;
            reports.push_back(std::move(report));
            continue;
        }
        // Trimmed and lowered here because is_hex64 and the plain comparisons below accept lower
        // case only. An entry with a malformed digest ends the whole run, not just its own target.
        const std::string wanted = text::ascii_lower(text::trim(string_member(*entry, "sha256")));
        if (!is_hex64(wanted))
            return fail("SkerryUI metadata for Minecraft " + t.minecraft_version + " (" + t.loader +
                        ") has an invalid SHA-256");
        const auto vit = entry->find("version");
        const std::string version =
            vit != entry->end() && vit->is_string() ? vit->get<std::string>() : "latest";
        const std::string label = label_of(version, t);
        report["version"] = version;
        report["available"] = true;

        const auto jar = installed_jar(paths, t);
        // The comparison is case-sensitive, so it relies on sha256_hex writing lower-case digits.
        if (auto have = installed_digest(jar); have && *have == wanted && validate_companion_jar(jar)) {
            SKERRY_CHECK(runtime_files::write_file(target_marker(paths, t), wanted));
            commands::emit_bootstrap_download_progress(events, "skerryui-check", label + " is current",
                                                       10 + 28 * (static_cast<double>(i) + 1) / n, 0, 0);
            report["updated"] = false;
            report["sha256"] = wanted;
            reports.push_back(std::move(report));
            continue;
        }
        auto link = entry->find("downloadUrl");
        if (link == entry->end() || !link->is_string())
            return fail("SkerryUI metadata is missing downloadUrl");
        SKERRY_TRY(file_url, download_url(base, link->get<std::string>()));
        SKERRY_CHECK(tc::checkpoint());
        // Captures by reference, which is valid because the download finishes within this
        // iteration, while label, i and n still exist.
        auto on_piece = [&](std::uint64_t received, std::optional<std::uint64_t> announced) {
            const std::uint64_t total = announced.value_or(0);
            // Without a known total the bar rests at a quarter of this target's share. The upper
            // limit of 1.0 keeps it from running into the next target's share when more arrives
            // than was announced.
            const double f =
                total > 0 ? std::min(1.0, static_cast<double>(received) / static_cast<double>(total)) : 0.25;
            commands::emit_bootstrap_download_progress(events, "skerryui-download", "Downloading " + label,
                                                       10 + 28 * (static_cast<double>(i) + f) / n, received,
                                                       total);
        };
        SKERRY_TRY(got, download(client, file_url, unsigned_member(*entry, "size"), on_piece));
        // An unknown size counts as 0 and skips the completeness test; the digest below still
        // catches a truncated body. With a known size the test gives a clearer message than a
        // digest mismatch would.
        const std::uint64_t announced = got.announced.value_or(0);
        if (announced > 0 && got.body.size() != announced)
            return fail("SkerryUI download was incomplete (" + std::to_string(got.body.size()) + " of " +
                        std::to_string(announced) + " bytes)");
        const std::string digest_hex = digest::sha256_hex(got.body);
        if (digest_hex != wanted) return fail("SkerryUI SHA-256 verification failed");
        SKERRY_CHECK(validate_companion_bytes(got.body));
        // 38 is the top of the download range; the closing event after the loop reports 40.
        commands::emit_bootstrap_download_progress(events, "skerryui-verify", "Verifying " + label, 38,
                                                   got.body.size(), announced);
        SKERRY_CHECK(install_verified(paths, t, got.body, digest_hex, true));
        ++installed;
        report["updated"] = true;
        report["size"] = got.body.size();
        report["sha256"] = digest_hex;
        reports.push_back(std::move(report));
    }
    commands::emit_bootstrap_download_progress(
        events, "skerryui-complete", installed > 0 ? "SkerryUI updates installed" : "SkerryUI is up to date",
        40, 0, 0);
    // "updated" is the number of JARs installed here, while in each target's report it is a
    // boolean.
    return Json{{"checked", true}, {"updated", installed}, {"targets", std::move(reports)}};
}

}  // namespace skerryclient_lib::companion
