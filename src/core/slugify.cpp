#include "core/slugify.hpp"

#include "base/text.hpp"

namespace skerryclient_lib {

namespace {

bool is_kept(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

bool is_trimmed(char c) { return c == '-' || c == '.' || c == '_'; }

}  // namespace

std::string slugify(std::string_view input) {
    std::string out;
    std::size_t pos = 0;
    while (auto c = text::next_code_point(input, pos)) {
        if (is_kept(*c)) {
            out.push_back(static_cast<char>(*c));
        } else if (text::is_unicode_whitespace(*c) && (out.empty() || out.back() != '-')) {
            out.push_back('-');
        }
    }
    std::size_t first = 0, last = out.size();
    while (first < last && is_trimmed(out[first])) ++first;
    while (last > first && is_trimmed(out[last - 1])) --last;
    if (first == last) return "item";
    return out.substr(first, last - first);
}

}  // namespace skerryclient_lib
