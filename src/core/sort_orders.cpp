#include "core/sort_orders.hpp"

#include "base/text.hpp"

namespace skerryclient_lib::sort_orders {

namespace {

// Present before absent; between two present values the greater one first.
std::weak_ordering greater_present_first(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a && b) return text::compare_bytes(*b, *a);
    if (a) return std::weak_ordering::less;
    if (b) return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

std::string content_sort_name(const Json& item) {
    if (!item.is_object()) return {};
    auto it = item.find("name");
    if (it == item.end() || !it->is_string()) return {};
    return text::ascii_lower(it->get_ref<const std::string&>());
}

}  // namespace

ProfileKey lowered(ProfileKey key) {
    key.name = text::to_unicode_lower(key.name);
    return key;
}

std::weak_ordering compare_lowered_profiles(const ProfileKey& a, const ProfileKey& b) {
    if (auto by_time = greater_present_first(a.last_played, b.last_played); by_time != 0) return by_time;
    return text::compare_bytes(a.name, b.name);
}

std::weak_ordering compare_profiles(const ProfileKey& a, const ProfileKey& b) {
    return compare_lowered_profiles(lowered(a), lowered(b));
}

std::weak_ordering compare_installed_versions(const InstalledVersionKey& a, const InstalledVersionKey& b) {
    if (auto by_time = greater_present_first(a.release_time, b.release_time); by_time != 0) return by_time;
    return text::compare_bytes(b.id, a.id);
}

std::weak_ordering compare_content_items(const Json& a, const Json& b) {
    return text::compare_bytes(content_sort_name(a), content_sort_name(b));
}

void sort_content_items(std::vector<Json>& items) {
    stable_sort_by_key(items, content_sort_name, [](const std::string& a, const std::string& b) {
        return text::compare_bytes(a, b);
    });
}

void sort_texts(std::vector<std::string>& texts) {
    std::sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) { return text::bytes_less(a, b); });
}

std::weak_ordering compare_newer_first(const std::optional<stdfs::file_time_type>& a,
                                       const std::optional<stdfs::file_time_type>& b) {
    if (a && b) return *b <=> *a;
    if (a) return std::weak_ordering::less;
    if (b) return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

}  // namespace skerryclient_lib::sort_orders
