// Where a Microsoft account's tokens are looked for: items written by older versions must still
// be found and deleted, so both names are fixed.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "accounts/keyring.hpp"

namespace {

using skerryclient_lib::accounts::keyring_entries;

std::vector<std::pair<std::string, std::string>> names(const std::string& id) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : keyring_entries(id)) out.emplace_back(e.service(), e.account());
    return out;
}

TEST(KeyringEntries, CurrentNamingFirstThenTheOlderOne) {
    using Names = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(names("microsoft-069a79f444e94726a5befca90e38aaf5"),
              (Names{{"SkerryClient", "Microsoft/microsoft-069a79f444e94726a5befca90e38aaf5"},
                     {"SkerryClient/Microsoft", "microsoft-069a79f444e94726a5befca90e38aaf5"}}));
    // The older naming cannot hold an empty account name; the current one still can.
    EXPECT_EQ(names(""), (Names{{"SkerryClient", "Microsoft/"}}));
}

}  // namespace
