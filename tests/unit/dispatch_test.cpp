/*
 * Sends menu identifiers through handle_menu_event to a fake application and checks where they
 * leave a trace: page scripts, page commands, address loads, zoom factors or opened URLs. The
 * fixture gives a test its own app, with a Zoom state and a window labelled "main". Tests first
 * set the fake's state or failure flags, then send identifiers, then compare what was recorded.
 * Records pile up across events, so loops that expect an exact list clear it before the next
 * event. The last test builds the menu itself and feeds its command identifiers back to the
 * dispatcher.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/service.h"
#include "fake_shell.h"
#include "menu/app_menu.h"
#include "menu/dispatch.h"
#include "menu/zoom.h"

namespace orvane {
namespace {

using testing::FakeApp;
using testing::FakeWindow;

std::string on_service(const std::string& path) {
  return "https://" + std::string(APP_HOST) + path;
}

std::string navigation_to(const std::string& path) {
  return "window.location.href = \"" + on_service(path) + "\"";
}

class DispatchTest : public ::testing::Test {
 protected:
  // Zoom must be managed before a test sends an event or calls zoom(), which dereferences the
  // state without a check.
  DispatchTest() { app.state_objects.manage<Zoom>(); }

  Zoom& zoom() { return *app.state<Zoom>(); }

  // Nothing visible happened: no script, no zoom applied, nothing opened, the factor as it was.
  void expect_nothing_happened() {
    // Nothing is cleared here, so this holds only while no earlier event of the same test has left
    // a trace, and while the factor still has its starting value of 1.0.
    EXPECT_TRUE(win.view.scripts.empty());
    EXPECT_TRUE(win.view.zooms.empty());
    EXPECT_TRUE(app.opened_urls.empty());
    EXPECT_EQ(zoom().factor, 1.0);
  }

  FakeApp app;
  // Has to stay below app: members are initialised in declaration order, and this initialiser
  // already calls app. The app owns the window; win is just a reference into it.
  FakeWindow& win = app.add_window("main");
};

struct InWindowCase {
  std::string id;
  std::string script;
};

TEST_F(DispatchTest, InWindowCommandsEvaluateExactlyOneScriptInTheMainWebView) {
  // Two identifiers may share a target: go_files and upload both lead to "/app/vault".
  const InWindowCase cases[] = {
      {"go_home", navigation_to("/app")},
      {"go_matters", navigation_to("/app/matters")},
      {"go_files", navigation_to("/app/vault")},
      {"go_calendar", navigation_to("/app/calendar")},
      {"go_billing", navigation_to("/app/billing")},
      {"go_assistant", navigation_to("/app/assistant")},
      {"go_tasks", navigation_to("/app/tasks")},
      {"go_compliance", navigation_to("/app/compliance")},
      {"new_matter", navigation_to("/app/matters/new")},
      {"new_invoice", navigation_to("/app/billing/new")},
      {"upload", navigation_to("/app/vault")},
      {"settings", navigation_to("/app/settings")},
      {"help_centre", navigation_to("/app/help")},
  };
  // A second window shows that commands go to the window labelled "main" and not to whichever was
  // added last.
  auto& other = app.add_window("other");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    win.view.scripts.clear();
    handle_menu_event(app, c.id);
    // Comparing with a one-element list checks the text and the count together; a script sent
    // twice would fail as well.
    EXPECT_EQ(win.view.scripts, std::vector<std::string>{c.script});
    EXPECT_TRUE(other.view.scripts.empty());
    EXPECT_TRUE(app.opened_urls.empty());
    EXPECT_TRUE(win.view.zooms.empty());
    EXPECT_EQ(zoom().factor, 1.0);
  }
}

TEST_F(DispatchTest, ReloadFindAndPrintActOnWhateverPageTheMainWindowShows) {
  auto& other = app.add_window("other");
  // The window shows a built-in page, not one of the service's, so the commands can't depend on
  // the service's address being loaded.
  win.view.url = "orvane://localhost/offline.html";
  // Reload goes through the web view, not a script: the page that stands in for an address the
  // window could not show must reload that address, not itself.
  for (const char* id : {"reload", "find", "print", "find"}) handle_menu_event(app, id);
  // "find" is sent twice and must appear twice: a repeated command isn't merged with the earlier
  // one, and the order is kept.
  EXPECT_EQ(win.view.page_commands, (std::vector<std::string>{"reload", "find", "print", "find"}));
  EXPECT_TRUE(other.view.page_commands.empty());
  EXPECT_TRUE(win.view.scripts.empty());
  EXPECT_TRUE(app.opened_urls.empty());
}

// A page stuck in a script would never run the program's: the window loads the address itself.
TEST_F(DispatchTest, InWindowCommandsLoadTheAddressWhenThePageDoesNotAnswer) {
  win.view.responsive = false;
  for (const char* id : {"go_matters", "settings", "go_home"}) handle_menu_event(app, id);
  EXPECT_TRUE(win.view.scripts.empty());
  // ASSERT, not EXPECT, because the loop below indexes three loads and would read past the end of
  // a shorter list.
  ASSERT_EQ(win.view.loads.size(), 3u);
  const std::string expected[] = {on_service("/app/matters"), on_service("/app/settings"),
                                  on_service("/app")};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(win.view.loads[i].kind, shell::StartAddress::Kind::external);
    EXPECT_EQ(win.view.loads[i].value, expected[i]);
  }
  EXPECT_TRUE(app.opened_urls.empty());
}

TEST_F(DispatchTest, NavigationScriptIsThePrefixAndTheQuotedUrlAndNothingElse) {
  handle_menu_event(app, "go_tasks");
  handle_menu_event(app, "go_tasks");
  // Spelled out instead of calling navigation_to, so a mistake in that helper can't hide the same
  // mistake in the dispatcher.
  const std::string script =
      std::string("window.location.href = \"https://") + std::string(APP_HOST) + "/app/tasks\"";
  EXPECT_EQ(win.view.scripts, (std::vector<std::string>{script, script}));
}

struct BrowserCase {
  std::string id;
  std::string url;
};

TEST_F(DispatchTest, BrowserCommandsOpenTheExactUrlAndLeaveTheWindowAlone) {
  // help_browser expects APP_URL exactly as configured, while the other two are built from the
  // host and a path.
  const BrowserCase cases[] = {
      {"updates", on_service("/download")},
      {"help_legal", on_service("/legal")},
      {"help_browser", std::string(APP_URL)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    app.opened_urls.clear();
    handle_menu_event(app, c.id);
    EXPECT_EQ(app.opened_urls, std::vector<std::string>{c.url});
    EXPECT_TRUE(win.view.scripts.empty());
    EXPECT_TRUE(win.view.zooms.empty());
  }
}

struct ZoomCase {
  std::string id;
  double from;
  double to;
};

TEST_F(DispatchTest, ZoomCommandsStoreAndApplyTheNewFactor) {
  // The last two rows start at the ends of the range: zoom_in at 2.0 stays at 2.0 and zoom_out at
  // 0.6 stays at 0.6. The unchanged factor must still be applied to the view once.
  const ZoomCase cases[] = {
      {"zoom_in", 1.0, 1.1}, {"zoom_out", 1.0, 0.9}, {"zoom_reset", 1.5, 1.0},
      {"zoom_in", 2.0, 2.0}, {"zoom_out", 0.6, 0.6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + " from " + std::to_string(c.from));
    // Set directly for each row, so the result of the row before has no influence.
    zoom().factor = c.from;
    win.view.zooms.clear();
    handle_menu_event(app, c.id);
    // Compared without tolerance: one step up from 1.0 must store the very double written as 1.1,
    // with no rounding residue.
    EXPECT_EQ(zoom().factor, c.to);
    EXPECT_EQ(win.view.zooms, std::vector<double>{c.to});
    EXPECT_TRUE(win.view.scripts.empty());
    EXPECT_TRUE(app.opened_urls.empty());
  }
}

TEST_F(DispatchTest, OnlyTheExactIdentifierActs) {
  // Near misses in case, spacing and punctuation, plus names without an action here. The explicit
  // length of 7 keeps the trailing NUL byte in the string; without it the conversion would stop
  // there and give plain "reload", a real identifier.
  const std::string ids[] = {
      "",
      "Reload",
      "RELOAD",
      "reload ",
      " reload",
      "Go_Tasks",
      "go_tasks ",
      "go_task",
      "zoom_In",
      "zoom_in ",
      "Help_Browser",
      "help_browser ",
      "updates\n",
      std::string("reload\0", 7),
      "go-home",
      "quit",
      "about",
  };
  for (const auto& id : ids) {
    SCOPED_TRACE("id: \"" + id + "\"");
    handle_menu_event(app, id);
    expect_nothing_happened();
  }
}

TEST_F(DispatchTest, WithoutMainWindowOnlyBrowserAndZoomCommandsAct) {
  // The app owned this window, so win must not be used in the rest of the test, and neither may
  // expect_nothing_happened(), which reads it.
  app.remove_window("main");
  auto& other = app.add_window("other");
  for (const char* id :
       {"reload", "go_home", "go_tasks", "new_invoice", "settings", "help_centre", "upload"}) {
    SCOPED_TRACE(id);
    handle_menu_event(app, id);
    EXPECT_TRUE(other.view.scripts.empty());
    EXPECT_TRUE(app.opened_urls.empty());
  }
  handle_menu_event(app, "find");
  handle_menu_event(app, "print");
  // This list is never cleared in the test, so it also covers the "reload" sent in the loop above.
  EXPECT_TRUE(other.view.page_commands.empty());

  handle_menu_event(app, "help_browser");
  EXPECT_EQ(app.opened_urls, std::vector<std::string>{std::string(APP_URL)});

  handle_menu_event(app, "zoom_in");
  // The factor moves from 1.0 to 1.1 even though there is no main view to apply it to, and the
  // other window isn't used in its place.
  EXPECT_EQ(zoom().factor, 1.1);
  EXPECT_TRUE(other.view.zooms.empty());
}

TEST_F(DispatchTest, FailuresAreDroppedAndLaterEventsStillAct) {
  app.opener_fails = true;
  handle_menu_event(app, "help_legal");
  // The address is listed although the opener failed, so this checks that the attempt was made,
  // not that it succeeded.
  EXPECT_EQ(app.opened_urls, std::vector<std::string>{on_service("/legal")});

  win.view.fail = true;
  handle_menu_event(app, "reload");
  handle_menu_event(app, "go_home");
  EXPECT_TRUE(win.view.scripts.empty());

  win.view.fail = false;
  handle_menu_event(app, "go_home");
  // One script, not two: the go_home that failed isn't kept and replayed once the view works
  // again.
  EXPECT_EQ(win.view.scripts, std::vector<std::string>{navigation_to("/app")});
}

// The menu and the dispatcher are two tables kept apart; an identifier that exists in only one
// of them is a dead menu item.
TEST_F(DispatchTest, EveryCommandOfTheMenuHasAnAction) {
  ASSERT_TRUE(build_app_menu(app).ok());
  std::vector<std::string> ids;
  // Looks one level below the top menus and keeps entries of kind command, the ones whose
  // identifiers are expected to act.
  for (const auto& top : app.menu_bar)
    for (const auto& e : top.entries)
      if (e.kind == shell::MenuEntry::Kind::command) ids.push_back(e.id);
  // The twenty of the product's menu, find, print and the reset of the permission answers.
  EXPECT_EQ(ids.size(), 23u);

  for (const auto& id : ids) {
    SCOPED_TRACE(id);
    // 1.5 lies inside the zoom range, so zooming in, out and resetting would all change it.
    zoom().factor = 1.5;
    win.view.scripts.clear();
    win.view.zooms.clear();
    app.opened_urls.clear();
    win.view.page_commands.clear();
    app.permission_resets = 0;
    handle_menu_event(app, id);
    // One trace of any sort is enough. What the action should be is left to the tests above; this
    // one finds identifiers the dispatcher doesn't know.
    const bool acted = !win.view.scripts.empty() || !win.view.zooms.empty() ||
                       !app.opened_urls.empty() || !win.view.page_commands.empty() ||
                       app.permission_resets != 0;
    EXPECT_TRUE(acted);
  }
}

}  // namespace
}  // namespace orvane
