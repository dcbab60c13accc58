#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config/permissions.h"
#include "fake_shell.h"
#include "shell/bridge.h"
#include "shell/core_facilities.h"
#include "shell/facilities.h"
#include "window/window_state.h"
#include "window_state_test_support.h"

namespace orvane::testing {

inline const std::string PAGE_CALL_KEY =
    "3f9a0c1b2d4e5f60718293a4b5c6d7e8f9011223344556677889aabbccddeeff";
inline constexpr const char* OWN_PAGE = "orvane://localhost/offline.html";

// The reply as the page sees it: the JSON result, or "error: " and the rejection text.
inline std::string shown(const shell::Result<shell::Json>& reply) {
  return reply ? reply->dump() : "error: " + reply.error().message;
}

inline std::string acl_refusal(std::string_view cmd) {
  return "error: Command " + std::string(cmd) + " not allowed by ACL";
}

// The application as the program assembles it: the real permission tables, the shell's core
// facilities and the program's three, one window "main" showing the offline page. The
// window-state file goes to a temporary roaming folder.
class PageCall : public ::testing::Test {
 protected:
  PageCall() {
    app.permissions_ = {grant_table(), denial_table(), facility_scopes()};
    for (auto& core : shell::make_core_plugins()) app.plugins.push_back(std::move(core));
    app.plugins.push_back(shell::make_opener_plugin());
    app.plugins.push_back(shell::make_dialog_plugin());
    app.plugins.push_back(make_window_state_plugin());
    app.folders[shell::UserFolder::roaming_data] = roaming.path();
    main.view.url = OWN_PAGE;
    main.spec.title = "ORVANE";
  }

  // Posts the text as the relay does and answers the one reply; a second reply or none at all
  // fails the test.
  shell::Result<shell::Json> send(const std::string& message, FakeWindow& from) {
    std::vector<shell::Result<shell::Json>> replies;
    shell::handle_page_call(app, from, message, PAGE_CALL_KEY,
                            [&](shell::Result<shell::Json> r) { replies.push_back(std::move(r)); });
    EXPECT_EQ(replies.size(), 1u) << message;
    if (replies.size() != 1) return shell::make_error("not exactly one reply");
    return replies.front();
  }

  shell::Result<shell::Json> call_from(FakeWindow& from, std::string_view cmd,
                                       const std::string& args_json = "{}") {
    return send(R"({"cmd": )" + shell::Json(std::string(cmd)).dump() + R"(, "args": )" + args_json +
                    R"(, "key": ")" + PAGE_CALL_KEY + R"("})",
                from);
  }

  shell::Result<shell::Json> call(std::string_view cmd, const std::string& args_json = "{}") {
    return call_from(main, cmd, args_json);
  }

  std::filesystem::path state_file() const {
    return roaming.path() / app.config().identifier / ".window-state.json";
  }

  TempFolder roaming;
  FakeApp app;
  FakeWindow& main = app.add_window("main");
};

}  // namespace orvane::testing
