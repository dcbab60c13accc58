/*
 * Drives the bridge from a page's message to the facility behind it, using a fake application in
 * place of real windows and dialogs. The PageCall fixture sends a command or a raw message from a
 * window, and the tests compare the reply with the expected value or error text. Whether a call is
 * admitted depends on the calling window's label and its current address, so several tests change
 * view.url before calling. Refused calls are also checked for side effects. The last two tests
 * inspect the text of the injected scripts without running them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "page_call_fixture.h"

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;

// Arguments that would make every granted command act: open a URL, show a box, reveal a file,
// restore a window, write the state file.
const std::string ACTIVE_ARGS =
    R"({"url": "https://orvane.example/app", "message": "hi", "buttons": "OkCancel",
        "path": "/home/u/a.pdf", "label": "main", "directory": "download", "paths": ["a"]})";

class Bridge : public PageCall {
 protected:
  // Looks at what the fake application recorded, at the calls made on each of its windows and at
  // the state file on disk. A refusal that still reached a facility would show up here even though
  // its reply looks right.
  void expect_nothing_happened() {
    EXPECT_TRUE(app.opened_urls.empty());
    EXPECT_TRUE(app.messages.empty());
    EXPECT_TRUE(app.file_dialogs.empty());
    EXPECT_TRUE(app.revealed.empty());
    EXPECT_TRUE(app.window_lookups.empty());
    for (const auto& [label, window] : app.windows) EXPECT_TRUE(window->calls.empty()) << label;
    EXPECT_FALSE(fs::exists(state_file()));
  }
};

TEST_F(Bridge, EveryGrantedCommandReachesItsFacilityFromTheOwnPageInMain) {
  for (const auto& [cmd, grants] : grant_table()) {
    // Empty arguments take the paths where a value is missing, the full set those where a command
    // can act. A command may still fail on its arguments; only the two errors below would mean
    // that it never reached its facility.
    for (const std::string& args : {std::string("{}"), ACTIVE_ARGS}) {
      auto reply = call(cmd, args);
      if (reply) continue;
      const std::string& error = reply.error().message;
      // A name that the grant table and the facility spell differently ends up here.
      EXPECT_NE(error, "Command " + cmd + " not found") << args;
      EXPECT_EQ(error.find("not allowed by ACL"), std::string::npos) << cmd << ": " << error;
    }
  }
}

TEST_F(Bridge, FacilitiesWithoutPageObjectsNameTheCommandTheyRefuse) {
  for (const auto& [cmd, grants] : grant_table()) {
    for (const char* facility : {"event", "image", "menu", "resources", "tray"}) {
      // The bar is part of the prefix, so a facility whose name merely begins with one of these
      // words is not matched.
      if (!cmd.starts_with(std::string("plugin:") + facility + "|")) continue;
      EXPECT_EQ(shown(call(cmd)), "error: Command " + cmd + " is not available on this platform");
    }
  }
}

TEST_F(Bridge, EveryCommandIsRefusedOutsideTheOwnPagesOfMain) {
  struct Caller {
    std::string label;
    std::string url;
  };
  // The first six load something other than the program's own page in the right window: a web
  // address, a host with an extra suffix, the host used as a user name before the @, other letter
  // case, no address, and a blank page. The last two have the right page in the wrong window;
  // "Main" shows that labels are compared with case.
  const Caller callers[] = {
      {"main", "https://orvane.example/app"},
      {"main", "orvane://localhost.evil/offline.html"},
      {"main", "orvane://localhost@evil.example/"},
      {"main", "ORVANE://LOCALHOST/offline.html"},
      {"main", ""},
      {"main", "about:blank"},
      {"other", OWN_PAGE},
      {"Main", OWN_PAGE},
  };
  // The fixture already has "main"; the other two labels must exist before at() looks them up,
  // since it throws for an unknown key.
  app.add_window("other");
  app.add_window("Main");
  for (const Caller& caller : callers) {
    FakeWindow& window = *app.windows.at(caller.label);
    window.view.url = caller.url;
    for (const auto& [cmd, grants] : grant_table())
      EXPECT_EQ(shown(call_from(window, cmd, ACTIVE_ARGS)), acl_refusal(cmd))
          << caller.label << " " << caller.url;
    window.view.url = OWN_PAGE;
  }
  // Checked once after all callers, so an effect from any command in the loops above would fail
  // here.
  expect_nothing_happened();
}

TEST_F(Bridge, CommandsOutsideTheGrantTableAreRefusedOrNotFound) {
  // Names that start with "plugin:" get the access refusal even if the facility or command does
  // not exist or the bar is missing. Names without that prefix are reported as not found.
  EXPECT_EQ(shown(call("plugin:window|set_title", R"({"value": "x"})")),
            acl_refusal("plugin:window|set_title"));
  EXPECT_EQ(shown(call("plugin:window|close")), acl_refusal("plugin:window|close"));
  EXPECT_EQ(shown(call("plugin:nope|title")), acl_refusal("plugin:nope|title"));
  EXPECT_EQ(shown(call("plugin:window")), acl_refusal("plugin:window"));
  EXPECT_EQ(shown(call("plugin:|title")), acl_refusal("plugin:|title"));
  EXPECT_EQ(shown(call("window|title")), "error: Command window|title not found");
  EXPECT_EQ(shown(call("title")), "error: Command title not found");
  // set_title was refused above, so the window keeps its original title.
  EXPECT_EQ(main.spec.title, "ORVANE");
  expect_nothing_happened();
}

TEST_F(Bridge, MalformedMessagesAreRejectedWithOneReplyAndNoEffect) {
  // These fragments keep each message below close to a valid call that would show a box, so that
  // each differs from it in little more than the fault under test.
  const std::string key = R"("key": ")" + PAGE_CALL_KEY + R"(")";
  const std::string message = R"("cmd": "plugin:dialog|message", )";
  // After the two texts that are no JSON come a wrong key, no key, and the right key with one
  // character added. Then follow a missing closing brace, arguments of the wrong type, a command
  // that is a number or absent, and messages that are no object at all.
  const std::string messages[] = {
      "",
      "not json",
      "{" + message + R"("args": {"message": "hi"}, "key": "0000"})",
      "{" + message + R"("args": {"message": "hi"}})",
      "{" + message + R"("args": {"message": "hi"}, "key": ")" + PAGE_CALL_KEY + "x\"}",
      "{" + message + R"("args": {"message": "hi"}, )" + key,
      "{" + message + R"("args": ["hi"], )" + key + "}",
      "{" + message + R"("args": "hi", )" + key + "}",
      "{" + message + R"("args": 7, )" + key + "}",
      R"({"cmd": 7, "args": {}, )" + key + "}",
      R"({"args": {"message": "hi"}, )" + key + "}",
      std::string("[") + R"("plugin:dialog|message", {"message": "hi"}, ")" + PAGE_CALL_KEY + "\"]",
      "null",
  };
  for (const std::string& text : messages) EXPECT_FALSE(send(text, main)) << text;
  expect_nothing_happened();
}

TEST_F(Bridge, TheMessageCannotClaimAnOriginOrWindow) {
  main.view.url = "https://orvane.example/app";
  // The key is right and the extra members all claim the program's own page. The refusal shows
  // that the address is taken from the window and not from the message.
  auto reply = send(R"({"cmd": "plugin:window|title", "args": {}, "key": ")" + PAGE_CALL_KEY +
                        R"(", "origin": "orvane://localhost", "url": "orvane://localhost/",
                        "window": "main", "webview": "main"})",
                    main);
  EXPECT_EQ(shown(reply), acl_refusal("plugin:window|title"));
}

TEST_F(Bridge, TheCallersOwnAddressDecidesEachCall) {
  EXPECT_EQ(shown(call("plugin:window|title")), R"("ORVANE")");
  main.view.url = "https://orvane.example/app/matters";
  EXPECT_EQ(shown(call("plugin:window|title")), acl_refusal("plugin:window|title"));
  // A query and a fragment do not change whose page it is, so access returns as soon as the
  // address does.
  main.view.url = "orvane://localhost/index.html?retry=1#top";
  EXPECT_EQ(shown(call("plugin:window|title")), R"("ORVANE")");
}

// Stands in for any facility fault: the bridge's caller is a C callback that no exception may
// cross, and the page still needs its one answer.
class ThrowingApp : public shell::Plugin {
 public:
  std::string_view name() const override { return "app"; }
  // "version" answers and then throws, while other commands throw without having answered. These
  // are the two states in which an exception can reach the bridge.
  bool invoke(shell::App&, shell::Window&, std::string_view command, const shell::Json&,
              shell::CommandReply& reply) override {
    if (command == "version") reply(shell::Json("1.0.0"));
    throw std::runtime_error("broken");
  }
};

TEST_F(Bridge, AFacilityThatThrowsStillAnswersExactlyOnce) {
  // Placed ahead of the plugins already in the list, so that this one answers for "app".
  app.plugins.insert(app.plugins.begin(), std::make_unique<ThrowingApp>());
  // With no answer given yet, the exception's text becomes the error reply. For "version" the
  // reply already sent stands, and the later exception does not replace it.
  EXPECT_EQ(shown(call("plugin:app|name")), "error: Command plugin:app|name failed: broken");
  EXPECT_EQ(shown(call("plugin:app|version")), R"("1.0.0")");
}

// The page scripts are text that the web view runs; these checks hold them to what the native
// side relies on.
TEST(BridgeScripts, PageScriptRunsTheFacilitiesOnlyOnTheProgramsOwnPages) {
  const std::string link_rule = shell::make_opener_plugin()->page_script();
  const std::string dialogs = shell::make_dialog_plugin()->page_script();
  ASSERT_FALSE(link_rule.empty());
  ASSERT_FALSE(dialogs.empty());
  // The facility scripts go in as one block of text, each in braces of its own so that their let
  // and const names cannot clash.
  const std::string script =
      shell::bridge_page_script("c0ffee42", "{\n" + link_rule + "\n}\n{\n" + dialogs + "\n}\n");

  EXPECT_NE(script.find("'orvane-call-c0ffee42'"), std::string::npos);
  EXPECT_NE(script.find("'orvane-reply-c0ffee42'"), std::string::npos);
  EXPECT_EQ(script.find('@'), std::string::npos) << "a marker was left in";

  const std::size_t internals = script.find("defineProperty(window, 'orvaneBridge'");
  const std::size_t own_pages_only =
      script.find("if (location.protocol !== '" + std::string(shell::LOCAL_SCHEME) + ":') return;");
  ASSERT_NE(internals, std::string::npos);
  ASSERT_NE(own_pages_only, std::string::npos);
  // The scripts run from top to bottom. The bridge object is defined first, then the early return
  // leaves pages of another scheme, and the facility scripts must come after that return to be
  // skipped there.
  EXPECT_LT(internals, own_pages_only);
  EXPECT_GT(script.find(link_rule), own_pages_only);
  EXPECT_GT(script.find(dialogs), own_pages_only);
  // The page script may not mention the native handler; posting to it is left to the relay.
  EXPECT_EQ(script.find("messageHandlers"), std::string::npos);
}

TEST(BridgeScripts, RelayCarriesTheKeyAndPostsOnlyToTheBridgeHandler) {
  const std::string key = PAGE_CALL_KEY;
  const std::string script = shell::bridge_relay_script(key, "c0ffee42");

  EXPECT_NE(script.find("const KEY = '" + key + "';"), std::string::npos);
  EXPECT_NE(script.find("'orvane-call-c0ffee42'"), std::string::npos);
  EXPECT_NE(script.find("'orvane-reply-c0ffee42'"), std::string::npos);
  EXPECT_EQ(script.find('@'), std::string::npos) << "a marker was left in";

  EXPECT_EQ(std::string(shell::BRIDGE_HANDLER), "orvane");
  // The closing semicolon makes the match cover the whole handler name and not just the start of a
  // longer one. The checks below then require this to be the only mention of messageHandlers.
  const std::string handler = "messageHandlers." + std::string(shell::BRIDGE_HANDLER) + ";";
  const std::size_t first = script.find("messageHandlers");
  EXPECT_EQ(first, script.find(handler));
  EXPECT_EQ(script.find("messageHandlers", first + 1), std::string::npos);
  // The key leaves the relay's world only inside the message to the handler.
  EXPECT_NE(script.find("key: KEY"), std::string::npos);
  std::size_t uses = 0;
  // The search is case-sensitive, so "key:" does not count. The two hits are the declaration and
  // the value in "key: KEY"; a third would mean that the key is used somewhere else.
  for (std::size_t at = script.find("KEY"); at != std::string::npos;
       at = script.find("KEY", at + 1))
    ++uses;
  EXPECT_EQ(uses, 2u) << "declared once, sent once";
}

}  // namespace
}  // namespace orvane::testing
