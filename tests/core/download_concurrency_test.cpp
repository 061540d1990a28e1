/*
 * Checks the range rule of download_concurrency with a table of settings: whole numbers are pulled
 * into 1 to 64, while a missing, fractional or non-numeric value, or settings that are not an
 * object, gives 8.
 */
#include <gtest/gtest.h>

#include "core/settings.hpp"

namespace settings = skerryclient_lib::settings;
using skerryclient_lib::Json;

TEST(DownloadConcurrency, TheSettingIsClampedAndAnythingElseMeansEight) {
    struct Case {
        const char* name;
        Json settings;
        std::size_t want;
    };
    // A whole number out of range moves to the nearest bound, so -5 gives 1 and 1000 gives 64, but
    // 2.5 is not rounded to 2 and falls back to 8.
    const Case cases[] = {
        {"missing", Json::object(), 8},
        {"default", Json{{"downloadConcurrency", 8}}, 8},
        {"raised", Json{{"downloadConcurrency", 32}}, 32},
        {"lowered", Json{{"downloadConcurrency", 2}}, 2},
        {"zero", Json{{"downloadConcurrency", 0}}, 1},
        {"negative", Json{{"downloadConcurrency", -5}}, 1},
        {"too many", Json{{"downloadConcurrency", 1000}}, 64},
        {"fraction", Json{{"downloadConcurrency", 2.5}}, 8},
        {"text", Json{{"downloadConcurrency", "16"}}, 8},
        {"null", Json{{"downloadConcurrency", nullptr}}, 8},
        {"not an object", Json::array(), 8},
    };
    for (const auto& c : cases) EXPECT_EQ(settings::download_concurrency(c.settings), c.want) << c.name;
}
