// The account, sign-in and skin commands. Their arguments and answers carry tokens: nothing here
// logs them.
#include <chrono>

#include "accounts/accounts_file.hpp"
#include "accounts/oauth.hpp"
#include "accounts/oauth_redirect.hpp"
#include "accounts/offline_identity.hpp"
#include "commands/account_commands.hpp"
#include "core/app_state.hpp"
#include "shell/external_window.hpp"

namespace skerryclient_lib::commands {

namespace {

Reply json_reply(Result<Json> result) {
    if (!result) return fail(result.error().message());
    return OrderedJson(std::move(*result));
}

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

void add_sign_in_step_commands(CommandTable& table) {
    table.add({.name = "exchange_code_for_tokens",
               .mode = Mode::async,
               .params = {{"authCode", Kind::text}, {"codeVerifier", Kind::text}},
               .body = [](Call& call) -> Reply {
                   return json_reply(oauth::exchange_code(call.args.text("authCode"), call.args.text("codeVerifier")));
               }});
    table.add({.name = "refresh_microsoft_tokens",
               .mode = Mode::async,
               .params = {{"refreshToken", Kind::text}},
               .body = [](Call& call) -> Reply { return json_reply(oauth::refresh(call.args.text("refreshToken"))); }});
    table.add({.name = "authenticate_xbox_live",
               .mode = Mode::async,
               .params = {{"accessToken", Kind::text}},
               .body = [](Call& call) -> Reply { return json_reply(oauth::xbox_live(call.args.text("accessToken"))); }});
    table.add({.name = "authenticate_xsts",
               .mode = Mode::async,
               .params = {{"xblToken", Kind::text}},
               .body = [](Call& call) -> Reply { return json_reply(oauth::xsts(call.args.text("xblToken"))); }});
    table.add({.name = "authenticate_minecraft",
               .mode = Mode::async,
               .params = {{"xstsToken", Kind::text}, {"userHash", Kind::text}},
               .body = [](Call& call) -> Reply {
                   return json_reply(oauth::minecraft(call.args.text("xstsToken"), call.args.text("userHash")));
               }});
    table.add({.name = "fetch_minecraft_profile",
               .mode = Mode::async,
               .params = {{"accessToken", Kind::text}},
               .body = [](Call& call) -> Reply {
                   return json_reply(oauth::minecraft_profile(call.args.text("accessToken")));
               }});
}

// Opens the sign-in window and waits for its one message: the code, null when the user closed
// the window, or the redirect's error.
Reply open_oauth_webview(Call& call) {
    SKERRY_TRY(url, oauth::checked_sign_in_url(call.args.text("oauthUrl")));
    auto windows = call.app() ? call.app()->state().get<shell::ExternalWindows>() : nullptr;
    if (!windows) return fail("This SkerryClient host cannot open a sign-in window");

    oauth::RedirectChannel channel;
    {
        const auto sender = channel.sender();
        const std::string expected_state = call.args.text("expectedState");
        shell::ExternalPageWindow window{
            .label = oauth::kSignInWindowLabel,
            .title = oauth::kSignInWindowTitle,
            .width = 560,
            .height = 760,
            .url = url,
            .on_navigation = [sender, expected_state](const std::string& target) {
                return oauth::redirect_navigation_handler(target, expected_state, sender);
            },
            .on_user_close = [sender] { sender.send({oauth::RedirectMessage::Kind::closed, {}}); },
        };
        SKERRY_CHECK(windows->open(std::move(window)));
    }
    const auto message = channel.wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(300));
    windows->close(oauth::kSignInWindowLabel);
    if (!message) return fail(oauth::kSignInTimedOut);
    switch (message->kind) {
        case oauth::RedirectMessage::Kind::code: return OrderedJson(message->text);
        case oauth::RedirectMessage::Kind::closed: return nullptr;
        case oauth::RedirectMessage::Kind::error: break;
    }
    return fail(message->text);
}

void add_sign_in_window_commands(CommandTable& table) {
    table.add({.name = "generate_oauth_url",
               .body = [](Call&) -> Reply { return json_reply(oauth::build_authorize_url_command()); }});
    table.add({.name = "open_oauth_webview",
               .mode = Mode::async,
               .takes = Takes::app,
               .params = {{"oauthUrl", Kind::text}, {"expectedState", Kind::text}},
               .body = open_oauth_webview});
}

}  // namespace

void add_account_commands(CommandTable& table) {
    add_account_list_commands(table);
    add_sign_in_step_commands(table);
    add_sign_in_window_commands(table);
    add_account_skin_commands(table);
}

}  // namespace skerryclient_lib::commands
