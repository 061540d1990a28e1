// The account, sign-in and skin commands. Their arguments and answers carry tokens: nothing here
// logs them.
#include "accounts/accounts_file.hpp"
#include "accounts/offline_identity.hpp"
#include "commands/frame.hpp"
#include "core/app_state.hpp"

namespace skerryclient_lib::commands {

namespace {

void add_account_list_commands(CommandTable& table) {
    table.add({.name = "get_accounts",
               .mode = Mode::async,
               .takes = Takes::state,
               .body = [](Call& call) -> Reply { return accounts::load(call.state().paths); }});
    table.add({.name = "save_accounts",
               .mode = Mode::async,
               .takes = Takes::state,
               .params = {{"accountsData", Kind::json}},
               .body = [](Call& call) -> Reply {
                   SKERRY_CHECK(accounts::save(call.state().paths, call.args.json("accountsData")));
                   return nullptr;
               }});
    table.add({.name = "get_offline_uuid",
               .params = {{"username", Kind::text}},
               .body = [](Call& call) -> Reply {
                   SKERRY_TRY(id, accounts::get_offline_uuid_command(call.args.text("username")));
                   return OrderedJson(id);
               }});
}

}  // namespace

void add_account_commands(CommandTable& table) { add_account_list_commands(table); }

}  // namespace skerryclient_lib::commands
