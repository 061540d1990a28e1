#include "core/gpu_class.hpp"

#include <array>

#include "base/text.hpp"

namespace skerryclient_lib::hardware {

namespace {

constexpr std::string_view kSeparator = " / ";

template <std::size_t N>
bool contains_any(std::string_view n, const std::array<std::string_view, N>& needles) {
    for (std::string_view s : needles)
        if (n.find(s) != std::string_view::npos) return true;
    return false;
}

void erase_all(std::string& s, std::string_view what) {
    for (auto pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos)) s.erase(pos, what.size());
}

constexpr std::array<std::string_view, 5> kVendorWords = {"intel", "nvidia", "geforce", "amd", "radeon"};
constexpr std::array<std::string_view, 3> kBasicAdapter = {"microsoft basic", "basic display adapter",
                                                           "basic render driver"};

constexpr std::array<std::string_view, 26> kLegacyIntel = {
    "intel gma",
    "gma 950",
    "gma x3100",
    "intel 945",
    "intel g41",
    "intel g43",
    "intel g45",
    "intel q43",
    "intel q45",
    "intel hd graphics family",
    "intel hd graphics 2000",
    "intel hd graphics 2500",
    "intel hd graphics 3000",
    "intel hd graphics 4000",
    "intel hd graphics 4200",
    "intel hd graphics 4400",
    "intel hd graphics 4600",
    "intel hd graphics 5000",
    "intel iris 5100",
    "intel iris 5200",
    "intel hd graphics 5300",
    "intel hd graphics 5500",
    "intel hd graphics 5600",
    "intel hd graphics 6000",
    "intel iris 6100",
    "intel iris pro 6200",
};

constexpr std::array<std::string_view, 24> kLegacyAmd = {
    "radeon x",     "radeon hd 2",  "radeon hd 3", "radeon hd 4", "radeon hd 5", "radeon hd 6",
    "radeon hd 7",  "radeon hd 8",  "radeon 3000", "radeon 3100", "radeon 3200", "radeon 4200",
    "radeon 4250",  "radeon 4290",  "radeon 6310", "radeon 6320", "radeon 7340", "radeon r2",
    "radeon r3",    "radeon r4",    "radeon r5 2", "radeon r5 3", "radeon r7 2", "radeon r7 3",
};

constexpr std::array<std::string_view, 25> kLegacyNvidia = {
    "nvidia ion",     "geforce 6",      "geforce 7",      "geforce 8",      "geforce 9",
    "geforce 210",    "geforce 220",    "geforce 240",    "geforce 310",    "geforce 315",
    "geforce 405",    "geforce 410",    "geforce 420",    "geforce 430",    "geforce 440",
    "geforce 520",    "geforce 530",    "geforce gt 610", "geforce gt 620", "geforce gt 630",
    "geforce gt 640", "geforce gt 710", "geforce gt 720", "geforce gt 730", "quadro nvs",
};

constexpr std::array<std::string_view, 23> kEntryLevel = {
    "intel hd graphics 500",  "intel hd graphics 505",  "intel hd graphics 510",  "intel hd graphics 515",
    "intel hd graphics 520",  "intel hd graphics 530",  "intel hd graphics 610",  "intel hd graphics 615",
    "intel hd graphics 620",  "intel hd graphics 630",  "intel uhd graphics 600", "intel uhd graphics 605",
    "intel uhd graphics 610", "intel uhd graphics 617", "intel uhd graphics 620", "intel uhd graphics 630",
    "radeon vega 3",          "radeon vega 6",          "radeon vega 8",          "radeon vega 10",
    "radeon vega 11",         "radeon 610m",            "radeon 620",
};

constexpr std::array<std::string_view, 4> kNvidia = {"nvidia", "geforce", "rtx", "gtx"};
constexpr std::array<std::string_view, 3> kIntelArc = {"intel arc", "arc a", "arc b"};
constexpr std::array<std::string_view, 4> kIntelIntegrated = {"intel hd", "intel uhd", "iris xe", "intel iris"};
constexpr std::array<std::string_view, 7> kRadeonRx = {"radeon rx", "rx 4", "rx 5", "rx 6", "rx 7", "rx 8", "rx 9"};
constexpr std::array<std::string_view, 3> kAmd = {"amd", "radeon", "vega"};

// Runs of Unicode white space become one blank; none is left at either end.
std::string collapse_whitespace(std::string_view s) {
    std::string out;
    bool pending_blank = false;
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t start = pos;
        const auto c = text::next_code_point(s, pos);
        if (!c) break;
        if (text::is_unicode_whitespace(*c)) {
            pending_blank = !out.empty();
            continue;
        }
        if (pending_blank) out.push_back(' ');
        pending_blank = false;
        out.append(s.substr(start, pos - start));
    }
    return out;
}

}  // namespace

bool GpuNameCursor::next(std::string_view& piece) {
    if (done_) return false;
    const auto sep = rest_.find(kSeparator);
    if (sep == std::string_view::npos) {
        piece = rest_;
        done_ = true;
        return true;
    }
    piece = rest_.substr(0, sep);
    rest_.remove_prefix(sep + kSeparator.size());
    return true;
}

std::string normalize_gpu_name(std::string_view name) {
    std::string s(name);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    erase_all(s, "(r)");
    erase_all(s, "(tm)");
    erase_all(s, "\xE2\x84\xA2");  // U+2122
    return collapse_whitespace(s);
}

GpuClass classify_normalized_gpu_name(std::string_view n) {
    if (!contains_any(n, kVendorWords) && contains_any(n, kBasicAdapter)) return GpuClass::BasicAdapter;
    // The legacy lists go first: "intel hd graphics 5000" also holds the current "... 500".
    if (contains_any(n, kLegacyIntel)) return GpuClass::LegacyIntel;
    if (contains_any(n, kLegacyAmd) || contains_any(n, kLegacyNvidia)) return GpuClass::LegacyAmdNvidia;
    if (contains_any(n, kEntryLevel)) return GpuClass::EntryLevel;
    if (contains_any(n, kNvidia)) return GpuClass::Nvidia;
    if (contains_any(n, kIntelArc)) return GpuClass::IntelArc;
    if (contains_any(n, kIntelIntegrated)) return GpuClass::IntelIntegrated;
    if (contains_any(n, kRadeonRx)) return GpuClass::RadeonRx;
    if (contains_any(n, kAmd)) return GpuClass::Amd;
    return GpuClass::Unrecognized;
}

std::uint8_t classify_gpu_name(GpuNameCursor& cursor) {
    std::string_view piece;
    if (!cursor.next(piece)) return kGpuNamesEnd;
    return static_cast<std::uint8_t>(classify_normalized_gpu_name(normalize_gpu_name(piece)));
}

}  // namespace skerryclient_lib::hardware
