/*
 * Tests who may call which command, which web addresses the opener scope lets out, and how a
 * page's address is sorted into local or remote. The program's own tables are first compared with
 * a hand-written list, and then queried through check() with one thing changed at a time. Rules
 * that the real table has no entry for, such as web view labels, address patterns and denials, run
 * on small tables built inside the tests. The two pattern matchers and the scope check are also
 * called directly, because they read wildcards and malformed entries differently.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/pages.h"
#include "config/permissions.h"

namespace orvane {
namespace {

using shell::CallOrigin;
using shell::CommandGrant;
using shell::GrantTable;
using shell::OriginKind;

// The commands that the program's own pages may call, as the product defines them, facility by
// facility. The program's table must hold exactly these: a misspelt name would refuse a call the
// pages rely on, an extra one would hand pages a power nobody meant to give.
const std::map<std::string, std::vector<std::string>>& expected_commands() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for callers that loop over it.
  static const std::map<std::string, std::vector<std::string>> commands = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
        "supports_multiple_windows", "version", "shell_version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
        "set_title", "set_tooltip", "set_visible"}},
      {"webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
        "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
        "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
        "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
        "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
        "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
        "scale_factor",       "scene_identifier",   "theme",           "title"}},
      {"dialog", {"message", "open", "save"}},
      {"opener", {"open_url", "reveal_item_in_dir"}},
      {"window-state", {"filename", "restore_state", "save_window_state"}},
  };
  return commands;
}

// Flattens the map into full command names, for example "plugin:app|version" from facility "app"
// and command "version". Facilities come in the map's sorted order and commands in the order
// listed, so a comparison with the table must go through a set.
std::vector<std::string> expected_names() {
  std::vector<std::string> names;
  for (const auto& [facility, commands] : expected_commands())
    for (const std::string& command : commands)
      names.push_back("plugin:" + facility + "|" + command);
  return names;
}

const CallOrigin kLocal{OriginKind::local, "orvane://localhost/offline.html"};
const CallOrigin kHosted{OriginKind::remote, "https://orvane.example/app"};

// Asks the program's real tables. Window and web view default to "main", the one place where the
// grants hold, so a test names only what it wants to be wrong. Both labels are plain strings and
// come before the origin in check_command, so swapping them would still compile.
shell::Result<std::vector<CommandGrant>> check(const std::string& name, const CallOrigin& origin,
                                               const std::string& window = "main",
                                               const std::string& webview = "main") {
  return shell::check_command(name, window, webview, origin, grant_table(), denial_table());
}

TEST(GrantTable, HoldsExactlyTheHundredCommandsWithTheirCountPerFacility) {
  // The counts add up to 100, the figure checked again below. A new command therefore has to be
  // entered in the list above, in its facility's count here and in that total.
  const std::map<std::string, std::size_t> expected_counts = {
      {"app", 8},     {"event", 4},     {"image", 5},  {"menu", 22},
      {"path", 8},    {"resources", 1}, {"tray", 12},  {"webview", 4},
      {"window", 28}, {"dialog", 3},    {"opener", 2}, {"window-state", 3}};

  std::map<std::string, std::size_t> counts;
  std::set<std::string> names;
  for (const auto& [name, grants] : grant_table()) {
    // The cut below relies on this prefix being seven characters long, and substr would throw on a
    // name shorter than that.
    ASSERT_TRUE(name.starts_with("plugin:")) << name;
    const auto bar = name.find('|');
    ASSERT_NE(bar, std::string::npos) << name;
    // For "plugin:menu|popup" the bar is at 11, so four characters from position 7 give "menu".
    // Without a bar the length would wrap to a huge number and the rest of the name would be
    // counted as a facility, hence the assertion before it.
    ++counts[name.substr(7, bar - 7)];
    names.insert(name);
  }
  EXPECT_EQ(counts, expected_counts);
  EXPECT_EQ(grant_table().size(), 100u);

  const std::vector<std::string> expected = expected_names();
  // Comparing whole sets makes a failure print both sides, so a misspelt name shows up even when
  // the counts still agree.
  EXPECT_EQ(names, std::set<std::string>(expected.begin(), expected.end()));
  // With no denials in the program's table, a refusal from check() can only mean that no grant
  // matched.
  EXPECT_TRUE(denial_table().empty());
}

// Fixes the shape of each grant, not just its name. A second grant, a wider window list or a web
// view pattern would open a command further without changing the counts above.
TEST(GrantTable, EveryNameHasOneGrantForLocalPagesInMainOnly) {
  for (const auto& [name, grants] : grant_table()) {
    // Must stop the test on failure, since front() on an empty list is undefined.
    ASSERT_EQ(grants.size(), 1u) << name;
    const CommandGrant& grant = grants.front();
    EXPECT_EQ(grant.origin, OriginKind::local) << name;
    EXPECT_EQ(grant.windows, std::vector<std::string>{"main"}) << name;
    // An empty web view list matches no web view; the grant then works through its window label
    // alone.
    EXPECT_TRUE(grant.webviews.empty()) << name;
    EXPECT_FALSE(grant.scope) << name;
  }
}

// Runs every listed name through one call that must succeed and several that differ from it in a
// single respect, so each refusal can be put down to that difference.
TEST(CheckCommand, GrantsEachListedNameOnlyToLocalPagesInMain) {
  for (const std::string& name : expected_names()) {
    SCOPED_TRACE(name);
    // A wrong window and a remote origin give the same text, so the message does not tell the
    // caller which condition failed.
    const std::string refusal = "Command " + name + " not allowed by ACL";

    auto granted = check(name, kLocal);
    ASSERT_TRUE(granted);
    EXPECT_EQ(granted->size(), 1u);

    // Near misses of "main": another case, a trailing space, an empty label and a longer one.
    // Labels are compared whole and exactly as written, without trimming.
    for (const char* window : {"other", "Main", "main ", "", "main2"}) {
      auto other_window = check(name, kLocal, window);
      ASSERT_FALSE(other_window) << window;
      EXPECT_EQ(other_window.error().message, refusal);
    }
    // A web view that happens to be called "main" opens nothing in another window: the grants
    // name windows only.
    auto by_webview_label = check(name, kLocal, "other", "main");
    ASSERT_FALSE(by_webview_label);

    // Window and web view are still "main" here, so the origin alone causes the refusal.
    auto hosted = check(name, kHosted);
    ASSERT_FALSE(hosted);
    EXPECT_EQ(hosted.error().message, refusal);
  }
}

// Two different answers are expected. A name that starts with "plugin:" but has no entry is "not
// allowed by ACL", while a name without that prefix is "not found". The prefix is case-sensitive
// and has to stand at the very start, so a leading space already loses it.
TEST(CheckCommand, RefusesNamesOutsideTheTableOrWithoutThePrefix) {
  struct Case {
    std::string name;
    std::string refusal;
  };
  // The name is repeated in the message untouched, which is why some expected texts hold two
  // spaces in a row. "set_title" is listed for the tray but not for the window, so a command's
  // name counts only together with its facility.
  const Case cases[] = {
      {"plugin:window|set_title", "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:window|close", "Command plugin:window|close not allowed by ACL"},
      {"plugin:app|hide", "Command plugin:app|hide not allowed by ACL"},
      {"plugin:window|title ", "Command plugin:window|title  not allowed by ACL"},
      {"plugin:Window|title", "Command plugin:Window|title not allowed by ACL"},
      {"plugin:opener|open_path", "Command plugin:opener|open_path not allowed by ACL"},
      {"plugin:", "Command plugin: not allowed by ACL"},
      {"window|title", "Command window|title not found"},
      {"Plugin:window|title", "Command Plugin:window|title not found"},
      {" plugin:window|title", "Command  plugin:window|title not found"},
      {"", "Command  not found"},
  };
  for (const Case& c : cases) {
    // The origin must make no difference to these answers, not even to the wording.
    for (const CallOrigin& origin : {kLocal, kHosted}) {
      auto result = check(c.name, origin);
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error().message, c.refusal);
    }
  }
}

// Uses a table with four grants for one command to show how they combine: the call is allowed if
// at least one grant matches, and the result carries the grants that did.
TEST(CheckCommand, AnswersTheStepsOfTheCheckOnTablesOfOtherShapes) {
  const std::string name = "plugin:demo|run";
  // The fields are given by position: origin, windows, web views, scope and address pattern. The
  // last two are easily confused, as both are mostly empty here.
  const CommandGrant in_main{OriginKind::local, {"main"}, {}, std::nullopt, std::nullopt};
  const CommandGrant panel_webviews{OriginKind::local, {}, {"panel-*"}, "demo", std::nullopt};
  const CommandGrant from_service{
      OriginKind::remote, {"main"}, {}, std::nullopt, "https://orvane.example/*"};
  // Stars for window and web view do not help a remote grant that names no address pattern. It
  // must match nothing, which the count of one for the hosted call below confirms.
  const CommandGrant remote_without_pattern{
      OriginKind::remote, {"*"}, {"*"}, std::nullopt, std::nullopt};
  const GrantTable grants = {
      {name, {in_main, panel_webviews, from_service, remote_without_pattern}}};

  auto run = [&](const CallOrigin& origin, const std::string& window, const std::string& webview,
                 const GrantTable& denials) {
    return shell::check_command(name, window, webview, origin, grants, denials);
  };
  const GrantTable no_denials;

  // The first grant matches by window "main" and the second by web view "panel-1", so one matching
  // label is enough. Results keep the table's order, which puts the scope "demo" at index 1.
  auto both = run(kLocal, "main", "panel-1", no_denials);
  ASSERT_TRUE(both);
  ASSERT_EQ(both->size(), 2u);
  EXPECT_EQ((*both)[1].scope, std::optional<std::string>("demo"));

  // Window "tools" is in no local grant, so the web view label decides: "panel-7" fits "panel-*",
  // while "panel" lacks the hyphen and is refused.
  EXPECT_TRUE(run(kLocal, "tools", "panel-7", no_denials));
  EXPECT_FALSE(run(kLocal, "tools", "panel", no_denials));

  auto hosted = run(kHosted, "main", "main", no_denials);
  ASSERT_TRUE(hosted);
  EXPECT_EQ(hosted->size(), 1u);
  // The pattern has to match from the start of the address, so the service's name inside another
  // site's path is not enough. In the next check the slash after the host in the pattern keeps out
  // a longer host name.
  EXPECT_FALSE(run({OriginKind::remote, "https://evil.example/orvane.example/"}, "main", "main",
                   no_denials));
  EXPECT_FALSE(
      run({OriginKind::remote, "https://orvane.example.evil/"}, "main", "main", no_denials));

  // A denial that matches the call wins over any grant; one for another window does not.
  const GrantTable deny_everywhere = {
      {name, {CommandGrant{OriginKind::local, {"*"}, {}, std::nullopt, std::nullopt}}}};
  // The same call was granted twice above, so the denial alone turns it into a refusal, with the
  // usual message.
  auto denied = run(kLocal, "main", "panel-1", deny_everywhere);
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error().message, "Command plugin:demo|run not allowed by ACL");
  const GrantTable deny_elsewhere = {
      {name, {CommandGrant{OriginKind::local, {"other"}, {}, std::nullopt, std::nullopt}}}};
  EXPECT_TRUE(run(kLocal, "main", "main", deny_elsewhere));
}

// A star stands for any run of characters, even an empty one, and a question mark for exactly one.
// Brackets are ordinary characters, and the pattern must cover the whole label.
TEST(LabelPattern, MatchesTheWholeLabelWithStarAndQuestionMark) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  };
  // "a*c" on "abcbc" needs a second try: if the star stops at the first c, "bc" is left over, so
  // it has to stretch to "bcb". The long run of a's has no b to end on, which makes a matcher that
  // tries every split do a great deal of needless work before it says no.
  const Case cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "mainx", false},
      {"main", "xmain", false},
      {"main", "", false},
      {"", "", true},
      {"", "main", false},
      {"*", "", true},
      {"*", "any label at all", true},
      {"win-*", "win-", true},
      {"win-*", "win-12", true},
      {"win-?", "win-1", true},
      {"win-?", "win-12", false},
      {"win-?", "win-", false},
      {"?", "", false},
      {"*-panel", "left-panel", true},
      {"*-panel", "left-panelx", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "abc", true},
      {"a*b*c", "aXbY", false},
      {"a*c", "abcbc", true},
      {"**", "x", true},
      {"[ab]", "a", false},
      {"[ab]", "[ab]", true},
      {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shell::match_label_pattern(c.pattern, c.label), c.matches)
        << '"' << c.pattern << "\" on \"" << c.label << '"';
}

TEST(OpenerScope, AllowsExactlyTheFourSchemesAsWritten) {
  // Refers into the table that facility_scopes() returns, so that table has to outlive this
  // statement. A missing entry makes at() throw and fails the test.
  const shell::ScopeEntry& scope = facility_scopes().at("opener");
  EXPECT_EQ(facility_scopes().size(), 1u);

  for (const char* url :
       {"mailto:x", "tel:+1", "http://a/b", "https://a/b/c", "https://", "https://a/?q=1#top"})
    EXPECT_TRUE(shell::check_open_url(url, scope)) << url;

  // The patterns are case-sensitive as written: the link rule hands over what the page's URL
  // parser produced, which lower-cases the scheme, so only a hand-made call is refused here.
  for (const char* url :
       {"ftp://a", "file:///etc/passwd", "javascript:alert(1)", "data:text/html,x", "MAILTO:x",
        "Https://a", " https://a", "http:/a", "https:a", "", "xhttps://a", "mailto", "tel"}) {
    auto refused = shell::check_open_url(url, scope);
    ASSERT_FALSE(refused) << url;
    // The message repeats the address exactly as it was passed in, including a leading space.
    EXPECT_EQ(refused.error().message, std::string("Not allowed to open url ") + url);
  }
}

// Differs from the label patterns: a question mark starts a query in an address, so it matches
// only itself. In the first case the first star takes "a/b" and the second "c/d".
TEST(UrlPattern, StarCrossesSlashesAndQuestionMarkIsLiteral) {
  EXPECT_TRUE(shell::match_url_pattern("https://*/docs/*", "https://a/b/docs/c/d"));
  EXPECT_FALSE(shell::match_url_pattern("https://*/docs/*", "https://a/b/doc/c"));
  EXPECT_TRUE(shell::match_url_pattern("https://a/?x", "https://a/?x"));
  EXPECT_FALSE(shell::match_url_pattern("https://a/?x", "https://a/bx"));
}

// Unreadable entries are handled in opposite ways, both towards refusing: in the allow list they
// are passed over, in the deny list they close the scope to everything.
TEST(CheckOpenUrl, DenyListWinsAndAnUnreadableEntryOpensNothing) {
  // Only the first allow entry has the expected form, an object whose "url" is a string. The bare
  // string and the number beside it must neither grant anything nor spoil the good entry.
  const shell::ScopeEntry scope{.allow = {nlohmann::json{{"url", "https://*"}},
                                          nlohmann::json("https://*"), nlohmann::json{{"url", 42}}},
                                .deny = {nlohmann::json{{"url", "https://intranet/*"}}}};
  EXPECT_TRUE(shell::check_open_url("https://a/", scope));
  EXPECT_FALSE(shell::check_open_url("https://intranet/x", scope));
  // Allow entries of the wrong shape grant nothing on their own.
  const shell::ScopeEntry malformed_allow{
      .allow = {nlohmann::json("https://*"), nlohmann::json{{"path", "*"}}}, .deny = {}};
  EXPECT_FALSE(shell::check_open_url("https://a/", malformed_allow));

  // The allow list lets everything through, and the first bad entry would not match this address
  // even if it were read as a pattern. The refusal therefore comes from the entry's shape.
  for (const nlohmann::json& bad_deny :
       {nlohmann::json("ftp://*"), nlohmann::json{{"url", nullptr}}, nlohmann::json::object(),
        nlohmann::json::array()}) {
    const shell::ScopeEntry guarded{.allow = {nlohmann::json{{"url", "*"}}}, .deny = {bad_deny}};
    EXPECT_FALSE(shell::check_open_url("https://a/", guarded)) << bad_deny.dump();
  }
  // A scope with no entries opens nothing; an address has to be allowed explicitly.
  EXPECT_FALSE(shell::check_open_url("https://a/", shell::ScopeEntry{}));
}

// An address is local when the local origin is followed by nothing, a slash, a question mark or a
// hash. Any other next character, such as a dot, colon, at sign or backslash, makes it remote, and
// so does a difference in case.
TEST(OriginOf, LocalOnlyOnTheExactLocalOrigin) {
  struct Case {
    const char* url;
    OriginKind kind;
  };
  const Case cases[] = {
      {"orvane://localhost", OriginKind::local},
      {"orvane://localhost/", OriginKind::local},
      {"orvane://localhost/x", OriginKind::local},
      {"orvane://localhost/offline.html", OriginKind::local},
      {"orvane://localhost?x=1", OriginKind::local},
      {"orvane://localhost#top", OriginKind::local},
      {"orvane://localhost.evil/", OriginKind::remote},
      {"orvane://localhostx", OriginKind::remote},
      {"orvane://localhost:8080/", OriginKind::remote},
      {"orvane://localhost@evil/", OriginKind::remote},
      {"orvane://user@localhost/", OriginKind::remote},
      {"orvane://localhost\\evil", OriginKind::remote},
      // The web view keeps a custom scheme's host as written, so this is a separate origin.
      {"orvane://LOCALHOST/", OriginKind::remote},
      {"ORVANE://localhost/", OriginKind::remote},
      {"orvane:/localhost/", OriginKind::remote},
      {"orvane://", OriginKind::remote},
      {"https://orvane.example/app", OriginKind::remote},
      {"https://localhost/", OriginKind::remote},
      {"about:blank", OriginKind::remote},
      {"", OriginKind::remote},
  };
  for (const Case& c : cases) {
    const CallOrigin origin = shell::origin_of(c.url, LOCAL_ORIGIN);
    EXPECT_EQ(origin.kind, c.kind) << c.url;
    // The address is handed on unchanged whatever the kind, since grants for remote pages are
    // matched against it.
    EXPECT_EQ(origin.url, c.url);
  }
  // An empty local origin is a prefix of every address, so it must not count as a match.
  EXPECT_EQ(shell::origin_of("orvane://localhost/", "").kind, OriginKind::remote);
}

}  // namespace
}  // namespace orvane
