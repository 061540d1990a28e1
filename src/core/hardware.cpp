/*
 * Fills the hardware record from system facts and from the text of report programs. Start-up
 * detection stops after from_system_info, which leaves "deferred" texts; full detection starts
 * from the same record and replaces each of those texts through detect_with. Reports arrive as
 * Program callables, so detect_with treats an in-process platform call and a child process alike.
 * An absent program or an empty adapter list ends in a fixed text, never in an error.
 */
#include "core/hardware.hpp"

#include "base/process.hpp"
#include "base/text.hpp"
#include "core/hardware_detect.hpp"
#include "platform/system_tools.hpp"

namespace skerryclient_lib::hardware {

namespace {

constexpr std::string_view kChipsetModel = "Chipset Model:";
constexpr double kBytesPerGiB = 1073741824.0;

// Splits at "\n" (pieces may still end in "\r").
template <typename F>
void for_each_piece(std::string_view text, F&& f) {
    // The rest after the last "\n" is passed on too, even when empty: "a\nb\n" gives "a", "b" and
    // "", and an empty text gives one empty piece.
    for (;;) {
        const auto nl = text.find('\n');
        f(text.substr(0, nl));
        if (nl == std::string_view::npos) return;
        text.remove_prefix(nl + 1);
    }
}

// An empty result marks the first name, so this relies on non-empty names, which
// parse_display_report ensures. "A" and "B" give "A / B", the separator GpuNameCursor splits at.
std::string join_names(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names) {
        if (!out.empty()) out += " / ";
        out += name;
    }
    return out;
}

// Wraps a plain function as a Program with an empty error text. The result is always present, so a
// failed report can show only as empty output.
Program in_process(std::string (*produce)()) {
    return [produce]() -> std::optional<ProgramOutput> { return ProgramOutput{produce(), {}}; };
}

}  // namespace

std::vector<std::string> parse_display_report(std::string_view report) {
    std::vector<std::string> names;
    // The pieces below are views into this string, so it must outlive the walk; the names are
    // copied out of it.
    const std::string decoded = text::from_utf8_lossy(report);
    for_each_piece(decoded, [&](std::string_view piece) {
        const std::string_view line = text::trim(piece);
        if (!line.starts_with(kChipsetModel)) return;
        std::string value(text::trim(line.substr(kChipsetModel.size())));
        if (value.empty()) return;
        // A linear search keeps the order of first appearance; two adapters of the same model
        // therefore appear once.
        for (const auto& seen : names)
            if (seen == value) return;
        names.push_back(std::move(value));
    });
    return names;
}

std::string java_banner_line(std::string_view banner) {
    std::string_view line = banner;
    if (const auto nl = line.find('\n'); nl != std::string_view::npos) {
        line = line.substr(0, nl);
        if (line.ends_with('\r')) line.remove_suffix(1);
    }
    return std::string(text::trim(line));
}

// The brand list holds one entry per logical processor: its size is the count and its first entry
// the name. An empty list and a blank first brand both end as "Unknown CPU". Memory is divided by
// 2^30, so 17179869184 bytes give 16.0.
HardwareInfo from_system_info(const platform::SystemInfo& info) {
    HardwareInfo hw;
    if (!info.cpu_brands.empty()) hw.cpu = std::string(text::trim(text::from_utf8_lossy(info.cpu_brands.front())));
    if (hw.cpu.empty()) hw.cpu = "Unknown CPU";
    hw.total_memory_gb = static_cast<double>(info.total_memory_bytes) / kBytesPerGiB;
    hw.logical_cpus = info.cpu_brands.size();
    hw.gpu = "GPU detection deferred";
    hw.gpu_driver = "GPU driver detection deferred";
    hw.java = "Java detection deferred";
    return hw;
}

HardwareInfo detect_with(const platform::SystemInfo& info, const DetectionPrograms& programs) {
    HardwareInfo hw = from_system_info(info);

    std::vector<std::string> names;
    // An absent report and one without a usable chipset line both leave the list empty and share
    // the branch below. The version report runs only when an adapter was found.
    if (auto report = programs.display_report()) names = parse_display_report(report->standard_output);
    if (names.empty()) {
        hw.gpu = "GPU detection unavailable";
        hw.gpu_driver = "Unknown GPU driver";
    } else {
        hw.gpu = join_names(names);
        if (auto version = programs.version_report())
            hw.gpu_driver = "macOS " + std::string(text::trim(text::from_utf8_lossy(version->standard_output)));
        else
            hw.gpu_driver = "macOS";
    }

    if (auto java = programs.java()) {
        // "java -version" prints its banner to standard error, so standard output is not
        // consulted. A program that ran but printed nothing there still counts as detected.
        const std::string banner = text::from_utf8_lossy(java->standard_error);
        hw.java = banner.empty() ? "Java detected" : java_banner_line(banner);
    } else {
        hw.java = "Java not found in PATH";
    }
    return hw;
}

Program child_program(std::string program, std::vector<std::string> args) {
    // The closure owns its name and arguments and passes them on without moving them, so one
    // Program can be run repeatedly.
    return [program = std::move(program), args = std::move(args)]() -> std::optional<ProgramOutput> {
        // A program that cannot be started, or hangs past the limit, counts as absent.
        auto run = process::run(program, args, {}, std::chrono::milliseconds(kProgramTimeLimit));
        if (!run) return std::nullopt;
        return ProgramOutput{std::move(run->stdout_text), std::move(run->stderr_text)};
    };
}

// Building the set runs nothing; each report starts when detect_with calls it. Only Java needs a
// child process.
DetectionPrograms system_programs() {
    return DetectionPrograms{
        .display_report = in_process([] { return platform::display_report(); }),
        .version_report = in_process([] { return platform::product_version(); }),
        .java = child_program("java", {"-version"}),
    };
}

HardwareInfo HardwareInfo::detect_startup() { return from_system_info(platform::read_system_info()); }

HardwareInfo HardwareInfo::detect() { return detect_with(platform::read_system_info(), system_programs()); }

}  // namespace skerryclient_lib::hardware
