/*
 * Decides whether a version text satisfies a predicate text. The predicate is taken apart from the
 * weakest binding to the strongest: alternatives at "||", then tokens at commas and white space
 * that must all hold, until matches_one judges a single token. That step reads an optional
 * operator and then either compares the parts before a wildcard as text or goes through
 * compare_versions, which works on the number lists of parse_version_components. Nothing is stored
 * between calls.
 */
#include "mods/version_predicates.hpp"

#include <string>

#include "base/text.hpp"

namespace skerryclient_lib::mods {

namespace {

bool is_wildcard(std::string_view part) {
    return part == "*" || part == "x" || part == "X";
}

// Keeps empty pieces, so the result has at least one element even for empty text; "1..2" gives
// "1", "" and "2".
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(sep, start);
        out.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return out;
        start = at + 1;
    }
}

std::vector<std::string_view> split_on(std::string_view text, std::string_view sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(sep, start);
        out.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return out;
        start = at + sep.size();
    }
}

// Splits at Unicode white space, dropping empty pieces.
std::vector<std::string> split_whitespace(std::string_view text) {
    std::vector<std::string> out;
    std::string current;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // The start is remembered so that a character of several bytes is copied whole.
        const std::size_t start = pos;
        auto cp = text::next_code_point(text, pos);
        if (cp && text::is_unicode_whitespace(*cp)) {
            if (!current.empty()) out.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before the next piece
            // is collected.
            current.clear();
        } else {
            current.append(text.substr(start, pos - start));
        }
        // Guarantees progress when the decoder did not advance; without it the loop would never
        // end.
        if (pos == start) ++pos;
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

// Cuts at the first "-" or "+", so "1.20-pre1" becomes "1.20" and compares equal to it.
std::string_view before_suffix(std::string_view text) {
    const auto cut = text.find_first_of("-+");
    return cut == std::string_view::npos ? text : text.substr(0, cut);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

enum class Op { ge, le, gt, lt, eq, caret, tilde };

// Declared ahead because version_predicate_matches uses it before its definition below.
bool matches_one(std::string_view version, std::string_view token);

}  // namespace

std::optional<std::vector<std::uint64_t>> parse_version_components(std::string_view text) {
    text = text::trim(text);
    while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
    text = before_suffix(text);
    std::vector<std::uint64_t> out;
    for (std::string_view part : split(text, '.')) {
        if (part.empty() || is_wildcard(part) || !is_digit(part.front())) break;
        std::uint64_t n = 0;
        for (char c : part) {
            // Only leading digits count, but the following parts are still read: "1.3rc1.2" gives
            // 1, 3, 2.
            if (!is_digit(c)) break;
            const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
            // Tests before multiplying, since unsigned arithmetic would wrap silently. With n at
            // 1844674407370955161 a further 5 just fits the 64-bit maximum, while a further 6 is
            // refused.
            if (n > (UINT64_MAX - d) / 10) return std::nullopt;
            n = n * 10 + d;
        }
        out.push_back(n);
    }
    if (out.empty()) return std::nullopt;
    return out;
}

VersionOrder compare_versions(std::string_view a, std::string_view b) {
    auto pa = parse_version_components(a);
    auto pb = parse_version_components(b);
    if (!pa || !pb) return VersionOrder::not_comparable;
    const std::size_t n = std::max(pa->size(), pb->size());
    // Both lists get the same length, so the loop needs no bounds checks: "1.20" against "1.20.1"
    // compares 1, 20, 0 with 1, 20, 1 and is less.
    pa->resize(n, 0);
    pb->resize(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if ((*pa)[i] < (*pb)[i]) return VersionOrder::less;
        if ((*pa)[i] > (*pb)[i]) return VersionOrder::greater;
    }
    return VersionOrder::equal;
}

bool version_predicate_matches(std::string_view version, std::string_view predicate) {
    predicate = text::trim(predicate);
    // An empty predicate sets no condition.
    if (predicate.empty() || predicate == "*") return true;
    // Alternatives are split first, so each one keeps its own list of conditions. For version 3.0,
    // ">=1.0 <2.0 || 3.0" fails on the left at "<2.0" and matches on the right.
    if (predicate.find("||") != std::string_view::npos) {
        for (std::string_view part : split_on(predicate, "||"))
            if (version_predicate_matches(version, part)) return true;
        return false;
    }
    // A comma means the same as a space, so ">=1.0,<2.0" becomes two conditions that must both
    // hold.
    std::string spaced(predicate);
    for (char& c : spaced)
        if (c == ',') c = ' ';
    const auto tokens = split_whitespace(spaced);
    if (tokens.size() >= 2) {
        for (const auto& token : tokens)
            if (!version_predicate_matches(version, token)) return false;
        return true;
    }
    // The token is used rather than the predicate because stray commas are gone from it: ">=1.0,"
    // is judged as ">=1.0".
    if (tokens.size() == 1) return matches_one(version, tokens.front());
    return matches_one(version, predicate);
}

namespace {

bool matches_one(std::string_view version, std::string_view token) {
    Op op = Op::eq;
    std::string_view pattern = token;
    // The two-character operators are tested first; otherwise ">=1.0" would be taken as ">" with
    // the pattern "=1.0".
    if (token.starts_with(">=")) {
        op = Op::ge;
        pattern.remove_prefix(2);
    } else if (token.starts_with("<=")) {
        op = Op::le;
        pattern.remove_prefix(2);
    } else if (!token.empty()) {
        switch (token.front()) {
            case '<':
                op = Op::lt;
                pattern.remove_prefix(1);
                break;
            case '>':
                op = Op::gt;
                pattern.remove_prefix(1);
                break;
            case '=':
                op = Op::eq;
                pattern.remove_prefix(1);
                break;
            case '^':
                op = Op::caret;
                pattern.remove_prefix(1);
                break;
            case '~':
                op = Op::tilde;
                pattern.remove_prefix(1);
                break;
            default:
                break;
        }
    }

    if (pattern.find_first_of("*xX") != std::string_view::npos) {
        std::vector<std::string_view> wanted;
        // Only the parts before the first wildcard are required. "1.20.x" asks for "1" and "20",
        // so 1.20.4 matches and 1.2 does not, its second part being "2".
        for (std::string_view part : split(pattern, '.')) {
            if (is_wildcard(part)) break;
            wanted.push_back(part);
        }
        const auto have = split(before_suffix(version), '.');
        // Keeps the index below within the version's parts.
        if (have.size() < wanted.size()) return false;
        for (std::size_t i = 0; i < wanted.size(); ++i)
            if (have[i] != wanted[i]) return false;
        return true;
    }

    const VersionOrder order = compare_versions(version, pattern);
    if (order == VersionOrder::not_comparable) {
        // Texts without usable numbers have no order, so only equality can hold, and it is judged
        // on the whole text without regard to ASCII case.
        if (op != Op::eq) return false;
        return version.size() == pattern.size() && text::ascii_equals_ignoring_case(version, pattern);
    }
    switch (op) {
        case Op::ge:
            return order != VersionOrder::less;
        case Op::le:
            return order != VersionOrder::greater;
        case Op::gt:
            return order == VersionOrder::greater;
        case Op::lt:
            return order == VersionOrder::less;
        case Op::eq:
            return order == VersionOrder::equal;
        case Op::caret:
        case Op::tilde:
            break;
    }
    // Caret and tilde both set a lower bound first; what follows limits how far above it a version
    // may go.
    if (order == VersionOrder::less) return false;
    // Dereferencing is allowed because compare_versions has already parsed both texts
    // successfully.
    const auto v = *parse_version_components(version);
    const auto p = *parse_version_components(pattern);
    auto at = [](const std::vector<std::uint64_t>& list, std::size_t i) -> std::uint64_t {
        return i < list.size() ? list[i] : 0;
    };
    if (op == Op::caret) {
        // The pivot is the first non-zero component, and everything up to it must agree. "^1.2"
        // fixes only the 1, so 1.9 matches; "^0.4" fixes 0 and 4, so 0.4.9 matches and 0.5.0 does
        // not. A pattern of zeros alone fixes just the first component.
        std::size_t pivot = 0;
        while (pivot < p.size() && p[pivot] == 0) ++pivot;
        if (pivot == p.size()) pivot = 0;
        for (std::size_t i = 0; i <= pivot; ++i)
            if (at(v, i) != at(p, i)) return false;
        return true;
    }
    if (at(v, 0) != at(p, 0)) return false;
    // The second component counts only when the pattern names one: "~1.2" takes 1.2.9 and refuses
    // 1.3.0, while "~1" takes 1.9.
    if (p.size() >= 2 && (v.size() < 2 || v[1] != p[1])) return false;
    return true;
}

}  // namespace

}  // namespace skerryclient_lib::mods
