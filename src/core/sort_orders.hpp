#pragma once
// The fixed orders of the lists the launcher returns. Each is one comparison rule used with a
// stable sort, so elements the rule finds equal keep the order in which they were collected.
#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/text.hpp"

namespace skerryclient_lib::sort_orders {

namespace stdfs = std::filesystem;

// Profiles: played before never played, later "lastPlayed" first, then the names lower-cased
// (full Unicode mapping) in byte order. `name` is the name as stored.
struct ProfileKey {
    std::optional<std::string> last_played;
    std::string name;
};
std::weak_ordering compare_profiles(const ProfileKey& a, const ProfileKey& b);
// The same rule over keys whose names are already lower-cased.
std::weak_ordering compare_lowered_profiles(const ProfileKey& a, const ProfileKey& b);
ProfileKey lowered(ProfileKey key);

// Installed game versions: with a "releaseTime" before without, later release first, then the
// greater version id first.
struct InstalledVersionKey {
    std::optional<std::string> release_time;
    std::string id;
};
std::weak_ordering compare_installed_versions(const InstalledVersionKey& a, const InstalledVersionKey& b);

// Content items: the member "name" with only A-Z lower-cased, ascending in byte order; a missing
// or non-text name, or an element that is not an object, counts as "".
std::weak_ordering compare_content_items(const Json& a, const Json& b);
void sort_content_items(std::vector<Json>& items);
void sort_texts(std::vector<std::string>& texts);

// File times: newer first; a known time before an unknown one.
std::weak_ordering compare_newer_first(const std::optional<stdfs::file_time_type>& a,
                                       const std::optional<stdfs::file_time_type>& b);

// Stable sort by a key computed once per element (keys such as lower-cased names are not free).
template <typename T, typename KeyOf, typename Compare>
void stable_sort_by_key(std::vector<T>& items, KeyOf key_of, Compare compare) {
    using Key = decltype(key_of(items.front()));
    std::vector<std::pair<Key, std::size_t>> keyed;
    keyed.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) keyed.emplace_back(key_of(items[i]), i);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&](const auto& a, const auto& b) { return compare(a.first, b.first) < 0; });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (auto& k : keyed) sorted.push_back(std::move(items[k.second]));
    items = std::move(sorted);
}

// `key_of(element)` gives a ProfileKey.
template <typename T, typename KeyOf>
void sort_profiles(std::vector<T>& profiles, KeyOf key_of) {
    stable_sort_by_key(profiles, [&](const T& p) { return lowered(key_of(p)); }, compare_lowered_profiles);
}

// `key_of(element)` gives an InstalledVersionKey.
template <typename T, typename KeyOf>
void sort_installed_versions(std::vector<T>& versions, KeyOf key_of) {
    stable_sort_by_key(versions, key_of, compare_installed_versions);
}

// Cached loader files and installed loader profiles: pairs of an optional file time and anything.
template <typename T>
void sort_newest_first(std::vector<std::pair<std::optional<stdfs::file_time_type>, T>>& items) {
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return compare_newer_first(a.first, b.first) < 0;
    });
}

// Resolved installed loader versions: pairs of a known file time and anything.
template <typename T>
void sort_newest_first(std::vector<std::pair<stdfs::file_time_type, T>>& items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
}

// Panorama faces: `index_of(element)` gives the face index, ascending.
template <typename T, typename IndexOf>
void sort_by_face_index(std::vector<T>& faces, IndexOf index_of) {
    std::stable_sort(faces.begin(), faces.end(), [&](const T& a, const T& b) {
        return static_cast<std::uint8_t>(index_of(a)) < static_cast<std::uint8_t>(index_of(b));
    });
}

}  // namespace skerryclient_lib::sort_orders
