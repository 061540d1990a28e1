/*
 * Builds the ordered list of OpenGL renderers to try, each with its environment and JVM arguments,
 * and keeps the remembered choice in a JSON file in the renderers folder. automatic_selection
 * settles the explicit modes itself and hands the rest to read_automatic_selection, which weighs
 * GPU class, game version, Mesa's presence and the stored choice. write_automatic_selection stores
 * the fields that the read compares, so the two must change together. No state is held in memory:
 * the Mesa folder is searched and the JSON read afresh on each call. Scanning a game log for
 * graphics failures and copying the shipped renderer files stand apart from the selection.
 */
#include "runtimes/renderer.hpp"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <system_error>

#include "base/json.hpp"
#include "base/text.hpp"
#include "core/gpu_class.hpp"
#include "core/storage.hpp"
#include "platform/host.hpp"

namespace skerryclient_lib::renderer {

namespace {

// Preference of each GPU class, indexed by the class, where the lowest value wins. Class 0 has 5
// and class 9 has 6, so class 0 beats only class 9.
constexpr int kRank[10] = {5, 3, 4, 2, 0, 0, 1, 0, 1, 6};
constexpr std::size_t kLogTail = 2097152;

// Inverse of json_name for names read from the stored choice; an unknown name gives nothing, so
// that choice is dropped.
std::optional<RendererId> from_json_name(std::string_view name) {
    for (auto id : {RendererId::NATIVE, RendererId::MESA_D3D12, RendererId::MESA_ZINK, RendererId::MESA_LLVM_PIPE})
        if (json_name(id) == name) return id;
    return std::nullopt;
}

stdfs::path mesa_folder(const stdfs::path& renderers_dir) { return renderers_dir / "mesa"; }
stdfs::path cache_file(const stdfs::path& renderers_dir) { return renderers_dir / "automatic-selection.json"; }

// Reduces a GPU string that may name several adapters to its best-ranked class. With classes 0 and
// 3 found, ranks 5 and 2 are compared and 3 is the answer.
std::uint8_t gpu_class(const std::string& gpu) {
    hardware::GpuNameCursor cursor(gpu);
    std::optional<std::uint8_t> best;
    for (;;) {
        const std::uint8_t c = hardware::classify_gpu_name(cursor);
        if (c == hardware::kGpuNamesEnd) break;
        // kRank has ten entries, so a larger class must be passed over before it is used as an
        // index.
        if (c > 9) continue;
        // The strict comparison keeps the first class found when two rank equally.
        if (!best || kRank[c] < kRank[*best]) best = c;
    }
    // An unrecognised GPU ends as class 9, not 0, so it does not put the Mesa software renderer
    // ahead of the native one.
    return best.value_or(9);
}

// True for 1.x versions with x below 17: "1.16.5" and "v1.8" are old, "1.17" is not. What does not
// parse, such as a name without a dot or "1.16-pre1", counts as not old.
bool is_old_version(std::string_view version) {
    std::string_view v = text::trim(version);
    while (!v.empty() && v.front() == 'v') v.remove_prefix(1);
    const auto dot = v.find('.');
    if (dot == std::string_view::npos) return false;
    if (v.substr(0, dot) != "1") return false;
    std::string_view second = v.substr(dot + 1);
    second = second.substr(0, second.find('.'));
    if (second.empty()) return false;
    std::uint64_t n = 0;
    for (char c : second) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
        // Tested after each digit, so n never exceeds 32 bits before the next multiplication and
        // the 64-bit product cannot overflow.
        if (n > 0xFFFFFFFFull) return false;
    }
    return n < 17;
}

std::vector<RendererCandidate> candidates_of(const stdfs::path& renderers_dir, const std::vector<RendererId>& ids) {
    std::vector<RendererCandidate> out;
    for (auto id : ids) out.push_back(mesa_environment(renderers_dir, id));
    return out;
}

// Depth-first search that tests a folder before its subfolders. A folder that cannot be examined
// or listed counts as holding nothing, and the search goes on with its siblings.
std::optional<stdfs::path> search_mesa(const stdfs::path& folder, std::set<std::pair<dev_t, ino_t>>& visited) {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
    // stat follows links, so a link and its target give the same key. The device is part of it
    // because inode numbers are unique only within one file system.
    if (!visited.insert({st.st_dev, st.st_ino}).second) return std::nullopt;
    if (is_x64_pe(folder / "opengl32.dll")) return folder;
    std::error_code ec;
    stdfs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    std::vector<stdfs::path> dirs;
    for (; it != stdfs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code sec;
        if (stdfs::is_directory(it->path(), sec)) dirs.push_back(it->path());
    }
    // Directory iteration has no defined order; sorting makes the same build win each time when
    // several are present.
    std::sort(dirs.begin(), dirs.end());
    for (const auto& d : dirs)
        if (auto found = search_mesa(d, visited)) return found;
    return std::nullopt;
}

}  // namespace

// These strings are stored in the selection file, so renaming one makes the choices already saved
// under it unreadable.
std::string_view json_name(RendererId id) {
    switch (id) {
        case RendererId::NATIVE: return "NATIVE";
        case RendererId::MESA_D3D12: return "MESA_D3D12";
        case RendererId::MESA_ZINK: return "MESA_ZINK";
        case RendererId::MESA_LLVM_PIPE: return "MESA_LLVM_PIPE";
    }
    return "NATIVE";
}

std::string_view display_name(RendererId id) {
    switch (id) {
        case RendererId::NATIVE: return "Native OpenGL";
        case RendererId::MESA_D3D12: return "Mesa D3D12";
        case RendererId::MESA_ZINK: return "Mesa Zink";
        case RendererId::MESA_LLVM_PIPE: return "Mesa software fallback";
    }
    return "Native OpenGL";
}

// Identifies the machine for the stored choice. Case and outer blanks do not matter, but a changed
// driver string does, so a driver update drops the remembered renderer.
std::string hardware_fingerprint(const hardware::HardwareInfo& hardware) {
    return text::ascii_lower(text::trim(hardware.gpu)) + "|" + text::ascii_lower(text::trim(hardware.gpu_driver)) + "|" +
           std::string(host::kPlatformName) + "|" + std::string(host::kPlatformArch);
}

std::uint64_t unix_now_secs() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    // A clock set before 1970 gives a negative count, which the cast would turn into a huge time.
    return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

// Accepts a file only by its content: at least 64 KiB, the MZ mark, and a PE header whose machine
// field is x86-64. An unreadable file is refused like a wrong one.
bool is_x64_pe(const stdfs::path& file) {
    auto bytes = fs::read_file_bytes(file);
    if (!bytes) return false;
    const std::string& b = *bytes;
    if (b.size() < 65536 || b[0] != 'M' || b[1] != 'Z') return false;
    auto u8 = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[i])); };
    // The little-endian offset of the PE header, read from byte 60. It is held in 64 bits so that
    // e + 6 below cannot wrap for an offset near 4 GiB.
    const std::uint64_t e = u8(60) | (u8(61) << 8) | (u8(62) << 16) | (u8(63) << 24);
    if (b.size() < e + 6) return false;
    // The length is given explicitly because a plain C string would end at the first zero byte and
    // lose half the signature.
    if (b.compare(e, 4, std::string("PE\0\0", 4)) != 0) return false;
    return (u8(e + 4) | (u8(e + 5) << 8)) == 0x8664;
}

std::optional<stdfs::path> find_mesa_dir(const stdfs::path& folder) {
    std::set<std::pair<dev_t, ino_t>> visited;
    return search_mesa(folder, visited);
}

// Without a usable Mesa folder the answer still carries the requested id but no settings, so
// callers test for Mesa before they list a Mesa renderer.
RendererCandidate mesa_environment(const stdfs::path& renderers_dir, RendererId renderer) {
    RendererCandidate c;
    c.renderer = renderer;
    if (renderer == RendererId::NATIVE) return c;
    const auto dir = find_mesa_dir(mesa_folder(renderers_dir));
    if (!dir) return c;
    const char* path = std::getenv("PATH");
    std::string old_path = path && text::is_valid_utf8(path) ? path : "";
    // Mesa's folder goes in front so that it is searched before the inherited entries. A PATH that
    // is unset or not valid UTF-8 is treated as empty.
    c.environment["PATH"] = dir->string() + ";" + old_path;
    c.jvm_args.push_back("-Dorg.lwjgl.opengl.libname=" + (*dir / "opengl32.dll").string());
    switch (renderer) {
        case RendererId::MESA_D3D12: c.environment["GALLIUM_DRIVER"] = "d3d12"; break;
        case RendererId::MESA_ZINK:
            c.environment["GALLIUM_DRIVER"] = "zink";
            c.environment["MESA_LOADER_DRIVER_OVERRIDE"] = "zink";
            break;
        case RendererId::MESA_LLVM_PIPE:
            c.environment["GALLIUM_DRIVER"] = "llvmpipe";
            c.environment["LIBGL_ALWAYS_SOFTWARE"] = "true";
            break;
        case RendererId::NATIVE: break;
    }
    return c;
}

std::vector<RendererCandidate> read_automatic_selection(const stdfs::path& renderers_dir,
                                                        const hardware::HardwareInfo& hardware,
                                                        std::string_view minecraft_version) {
    const std::uint8_t klass = gpu_class(hardware.gpu);
    const bool mesa_ready = find_mesa_dir(mesa_folder(renderers_dir)).has_value();
    const bool old = is_old_version(minecraft_version);

    std::optional<RendererId> cached;
    const Json doc = fs::read_json(cache_file(renderers_dir), Json(nullptr));
    if (doc.is_object()) {
        // The pointers lead into doc and hold only while it lives; a missing key gives null, which
        // each use below tests first.
        auto member = [&](const char* key) -> const Json* {
            auto it = doc.find(key);
            return it == doc.end() ? nullptr : &*it;
        };
        const Json* policy = member("policyVersion");
        const Json* version = member("minecraftVersion");
        const Json* ready = member("mesaReady");
        const Json* print = member("hardwareFingerprint");
        const Json* name = member("renderer");
        // The stored choice counts only if policy, game version, Mesa's presence and machine all
        // match. Each type is tested before its value is read, so a damaged file is ignored
        // instead of throwing.
        if (policy && policy->is_number_unsigned() && policy->get<std::uint64_t>() == 4 && version &&
            version->is_string() && version->get_ref<const std::string&>() == minecraft_version && ready &&
            ready->is_boolean() && ready->get<bool>() == mesa_ready && print && print->is_string() &&
            print->get_ref<const std::string&>() == hardware_fingerprint(hardware) && name && name->is_string()) {
            auto id = from_json_name(name->get_ref<const std::string&>());
            // A stored D3D12 or Zink choice is not honoured, in line with automatic_selection,
            // which answers those modes with native only.
            if (id && *id != RendererId::MESA_D3D12 && *id != RendererId::MESA_ZINK) {
                if (*id == RendererId::MESA_LLVM_PIPE) {
                    const Json* at = member("validatedAt");
                    // A missing or malformed time becomes 0, which makes the choice look decades
                    // old and so expired.
                    const std::uint64_t validated = at && at->is_number_unsigned() ? at->get<std::uint64_t>() : 0;
                    const std::uint64_t now = unix_now_secs();
                    // A time in the future gives age 0 instead of wrapping around. The software
                    // renderer is remembered for one day (86400 seconds), after which native can
                    // come first again; a stored native choice does not expire.
                    const std::uint64_t age = now > validated ? now - validated : 0;
                    if (mesa_ready && age <= 86400) cached = id;
                } else {
                    cached = id;
                }
            }
        }
    }
    std::vector<RendererId> ids;
    // The first mention of a renderer fixes its place, so the adds below run in order of
    // preference.
    auto add = [&](RendererId id) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    };
    if (cached) add(*cached);
    // Class 0 with Mesa ready, game 1.21 and nothing stored gives software, then native. For
    // 1.16.5 this line is skipped and native comes first, with software as the fallback.
    if (!old && klass == 0 && mesa_ready) add(RendererId::MESA_LLVM_PIPE);
    add(RendererId::NATIVE);
    if (mesa_ready) add(RendererId::MESA_LLVM_PIPE);
    return candidates_of(renderers_dir, ids);
}

std::vector<RendererCandidate> automatic_selection(const stdfs::path& renderers_dir, std::string_view mode_in,
                                                   const hardware::HardwareInfo& hardware,
                                                   std::string_view minecraft_version) {
    const auto trimmed = text::trim(mode_in);
    if (trimmed.empty()) return read_automatic_selection(renderers_dir, hardware, minecraft_version);
    std::string mode = text::ascii_lower(trimmed);
    // Lets "MESA_D3D12" and "mesa-d3d12" name the same mode.
    std::replace(mode.begin(), mode.end(), '_', '-');
    if (mode == "native" || mode == "mesa-d3d12" || mode == "mesa-zink") return candidates_of(renderers_dir, {RendererId::NATIVE});
    if (mode == "mesa-llvmpipe" || mode == "mesa-software") {
        // Native follows as the fallback; without Mesa it is the only candidate.
        if (find_mesa_dir(mesa_folder(renderers_dir)))
            return candidates_of(renderers_dir, {RendererId::MESA_LLVM_PIPE, RendererId::NATIVE});
        return candidates_of(renderers_dir, {RendererId::NATIVE});
    }
    return read_automatic_selection(renderers_dir, hardware, minecraft_version);
}

void write_automatic_selection(const stdfs::path& renderers_dir, std::string_view minecraft_version,
                               const hardware::HardwareInfo& hardware, RendererId renderer) {
    std::error_code ec;
    stdfs::create_directories(renderers_dir, ec);
    // Mesa's presence is searched for again here, and a later read ignores the entry if its own
    // search differs. The gpu and gpuDriver entries are not compared on reading; the fingerprint
    // already covers them.
    const Json doc{{"policyVersion", 4},
                   {"minecraftVersion", std::string(minecraft_version)},
                   {"renderer", std::string(json_name(renderer))},
                   {"mesaReady", find_mesa_dir(mesa_folder(renderers_dir)).has_value()},
                   {"hardwareFingerprint", hardware_fingerprint(hardware)},
                   {"gpu", hardware.gpu},
                   {"gpuDriver", hardware.gpu_driver},
                   {"validatedAt", unix_now_secs()}};
    (void)fs::write_json_atomic(cache_file(renderers_dir), doc);
}

// An unreadable log gives nothing, just like a log without a known failure.
std::optional<std::string> graphics_failure_in_log(RendererId renderer, const stdfs::path& log_file) {
    auto bytes = fs::read_file_bytes(log_file);
    if (!bytes) return std::nullopt;
    std::string_view tail = *bytes;
    if (tail.size() > kLogTail) tail.remove_prefix(tail.size() - kLogTail);
    // The cut above may fall inside a UTF-8 character, which the lossy conversion tolerates. The
    // text is lowered, so the patterns below must be written in lower case.
    const std::string text = text::ascii_lower(text::from_utf8_lossy(tail));
    static constexpr std::string_view generic[] = {"glfw error 65542",
                                                   "the driver does not appear to support opengl",
                                                   "failed to create opengl context",
                                                   "could not create opengl context",
                                                   "pixel format not accelerated",
                                                   "failed to set pixel format",
                                                   "no opengl context found"};
    // The order of the list decides, not the order in the log, and these general messages win over
    // the renderer's own.
    for (auto p : generic)
        if (text.find(p) != std::string::npos) return "graphics initialization reported `" + std::string(p) + "`";
    // Stays empty for the native and software renderers, which have only the general patterns.
    std::vector<std::string_view> own;
    if (renderer == RendererId::MESA_D3D12) own = {"d3d12: failed", "failed to create d3d12 device", "failed to initialize d3d12"};
    if (renderer == RendererId::MESA_ZINK)
        own = {"zink: failed", "failed to choose pdev", "failed to create dri screen", "mesa-loader: failed to open zink"};
    for (auto p : own)
        if (text.find(p) != std::string::npos)
            return std::string(display_name(renderer)) + " initialization reported `" + std::string(p) + "`";
    return std::nullopt;
}

Result<std::uint64_t> provision_bundled(const stdfs::path& source, const stdfs::path& destination) {
    std::error_code ec;
    // A build that ships no renderer files is not an error: nothing is copied and the count is 0.
    if (!stdfs::is_directory(source, ec)) return std::uint64_t{0};
    stdfs::create_directories(destination, ec);
    if (ec) return fail(Error::os(ec).context("Could not create " + destination.string()));
    std::uint64_t copied = 0;
    stdfs::recursive_directory_iterator it(source, stdfs::directory_options::none, ec);
    if (ec) return fail(Error::os(ec).context("Could not read " + source.string()));
    for (; it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) return fail(Error::os(ec).context("Could not read " + source.string()));
        const auto rel = it->path().lexically_relative(source);
        const auto target = destination / rel;
        // The entry itself is examined, not what it links to, so symbolic links match neither
        // branch and are not copied.
        const auto status = it->symlink_status(ec);
        if (ec) return fail(Error::os(ec).context("Could not read " + it->path().string()));
        if (stdfs::is_directory(status)) {
            stdfs::create_directories(target, ec);
            if (ec) return fail(Error::os(ec).context("Could not create " + target.string()));
        } else if (stdfs::is_regular_file(status)) {
            // Anything already at the target, even a dangling link, is kept and not counted, so a
            // repeated run over a complete copy returns 0.
            if (stdfs::exists(stdfs::symlink_status(target, ec))) continue;
            stdfs::create_directories(target.parent_path(), ec);
            if (ec) return fail(Error::os(ec).context("Could not create " + target.parent_path().string()));
            stdfs::copy_file(it->path(), target, stdfs::copy_options::none, ec);
            if (ec) return fail(Error::os(ec).context("Could not copy " + it->path().string()));
            ++copied;
        }
    }
    return copied;
}

}  // namespace skerryclient_lib::renderer
