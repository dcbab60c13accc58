#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/setup.h"
#include "config/service.h"
#include "fake_shell.h"
#include "menu/zoom.h"
#include "shell/web_content.h"
#include "window/main_window.h"

namespace orvane {
namespace {

TEST(Assembly, RegistersTheFacilitiesInOrderAndZoomAtOne) {
  shell::AppDescription description = describe_app();
  std::vector<std::string> names;
  for (auto& plugin : description.plugins) names.emplace_back(plugin->name());
  // Compared as a whole list, so a plugin added, dropped or moved fails here.
  EXPECT_EQ(names,
            (std::vector<std::string>{"opener", "dialog", "window-state", "place", "sign-in"}));
  // Stops the test on null, as the next line dereferences the same pointer.
  ASSERT_NE(description.state.get<Zoom>(), nullptr);
  EXPECT_EQ(description.state.get<Zoom>()->factor, 1.0);
  EXPECT_TRUE(description.setup);
  EXPECT_TRUE(description.menu_listener);
}

TEST(Assembly, ContextCarriesIdentityPermissionsAndTheLocalPages) {
  shell::AppContext context = make_app_context();
  EXPECT_EQ(context.config.package.name, "ORVANE");
  EXPECT_EQ(context.config.package.version, "1.0.0");
  EXPECT_EQ(context.config.package.authors, "Viride Zoruz Udararov, Inc.");
  EXPECT_EQ(context.config.package.description, "ORVANE for desktop");
  EXPECT_EQ(context.config.package.package_name, "orvane");
  EXPECT_EQ(context.config.identifier, "com.brevonco.orvane");
  // An exact count: adding or removing a grant means changing this number too.
  EXPECT_EQ(context.permissions.grants.size(), 100u);
  EXPECT_TRUE(context.permissions.denials.empty());
  EXPECT_EQ(context.permissions.scopes.count("opener"), 1u);
  ASSERT_TRUE(context.local_handler);
  // The handler is called directly with a full address, so the page is checked without any web
  // view.
  shell::LocalResponse offline = context.local_handler("orvane://localhost/offline.html");
  EXPECT_EQ(offline.status, 200);
  EXPECT_NE(offline.body.find("You are offline"), std::string::npos);
}

TEST(MainWindow, IsCreatedWithItsLabelTitleSizesUserAgentAndHooks) {
  testing::FakeApp app;
  auto window = create_main_window(app, start_address(true));
  ASSERT_TRUE(window);
  // The fake keeps its windows by label, so at("main") throws if the window was registered under
  // another one. `spec` refers into `app` and is valid only while that window exists.
  const shell::WindowSpec& spec = app.windows.at("main")->spec;
  EXPECT_EQ(spec.label, "main");
  ASSERT_TRUE(spec.start);
  EXPECT_EQ(spec.start->kind, shell::StartAddress::Kind::external);
  EXPECT_EQ(spec.start->value, APP_URL);
  EXPECT_EQ(spec.title, "ORVANE");
  EXPECT_EQ(spec.inner_width, 1440);
  EXPECT_EQ(spec.inner_height, 900);
  EXPECT_EQ(spec.min_width, 1000);
  EXPECT_EQ(spec.min_height, 680);
  EXPECT_EQ(spec.user_agent,
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like "
            "Gecko) Version/17.0 Safari/605.1.15 ORVANEDesktop/1.0.0");
  EXPECT_TRUE(spec.on_navigation && spec.on_new_window && spec.on_download);
}

TEST(MainWindow, OfflineStartIsTheLocalPageWithTheSameSettings) {
  testing::FakeApp app;
  ASSERT_TRUE(create_main_window(app, start_address(false)));
  const shell::WindowSpec& spec = app.windows.at("main")->spec;
  ASSERT_TRUE(spec.start);
  EXPECT_EQ(spec.start->kind, shell::StartAddress::Kind::local);
  EXPECT_EQ(spec.start->value, "offline.html");
  EXPECT_EQ(spec.inner_width, 1440);
  // The offline page stays in the window.
  shell::NavigationRequest request;
  // Calls the window's real navigation hook as though the page itself had asked, and expects it to
  // let its own address through.
  request.url = "orvane://localhost/offline.html";
  request.from = shell::Requester::page;
  EXPECT_EQ(spec.on_navigation(app, request), shell::NavigationVerdict::proceed);
}

TEST(MainWindow, CreationFailureIsReturnedUnchanged) {
  testing::FakeApp app;
  // Makes the fake refuse the window; its message has to come back with nothing added.
  app.create_window_fails = true;
  auto window = create_main_window(app, start_address(true));
  ASSERT_FALSE(window);
  EXPECT_EQ(window.error().message, "cannot create window");
}

struct StartCase {
  std::string name;
  bool online;
  std::string shown;  // what the window shows when the answer comes
  std::optional<shell::StartAddress> loaded;
};

class StartUp : public ::testing::TestWithParam<StartCase> {};

// The window and the menu exist before the check has answered, and the window's first page is the
// application's, not waiting for the answer. The answer only sends a window that shows no page
// yet to the offline page; a page that came, the service's or a stand-in for it, stays. The check
// asks for the service's host and port within 4 seconds.
TEST_P(StartUp, TheFirstPageGoesOutBeforeTheCheckWhoseAnswerOnlyActsOffline) {
  const StartCase& c = GetParam();
  testing::FakeApp app;
  ASSERT_TRUE(handle_setup(app));

  ASSERT_EQ(app.reachability_checks.size(), 1u);
  EXPECT_EQ(app.reachability_checks[0].host, APP_HOST);
  EXPECT_EQ(app.reachability_checks[0].port, 443);
  EXPECT_EQ(app.reachability_checks[0].timeout, std::chrono::seconds(4));
  ASSERT_EQ(app.windows.count("main"), 1u);
  testing::FakeWindow& window = *app.windows.at("main");
  ASSERT_TRUE(window.spec.start);
  EXPECT_EQ(window.spec.start->kind, shell::StartAddress::Kind::external);
  EXPECT_EQ(window.spec.start->value, APP_URL);
  EXPECT_TRUE(window.view.loads.empty());
  EXPECT_FALSE(app.menu_bar.empty());

  window.view.url = c.shown;
  app.answer_reachability_checks(c.online);
  if (c.loaded) {
    ASSERT_EQ(window.view.loads.size(), 1u);
    EXPECT_EQ(window.view.loads[0].kind, c.loaded->kind);
    EXPECT_EQ(window.view.loads[0].value, c.loaded->value);
  } else {
    EXPECT_TRUE(window.view.loads.empty());
  }
  EXPECT_TRUE(app.reachability_checks.empty());
}

const shell::StartAddress OFFLINE{shell::StartAddress::Kind::local, "offline.html"};

INSTANTIATE_TEST_SUITE_P(
    Answers, StartUp,
    ::testing::Values(
        StartCase{"OnlineBeforeTheCommit", true, "", std::nullopt},
        StartCase{"OnlineAfterIt", true, std::string(APP_URL), std::nullopt},
        StartCase{"OfflineBeforeTheCommit", false, "", OFFLINE},
        StartCase{"OfflineOnTheEmptyPage", false, "about:blank", OFFLINE},
        StartCase{"OfflineOnTheSplash", false, shell::splash_page_address(), OFFLINE},
        // The load won (a proxy, a check that lost its way): the page stays.
        StartCase{"OfflineAfterThePageCommitted", false, service_url("/app/matters"), std::nullopt},
        // The load failed first: its stand-in already waits for the address that failed.
        StartCase{"OfflineAfterAStandIn", false, std::string(APP_URL), std::nullopt}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

// The answer outlives the window it was meant for, so whatever handles it has to cope with "main"
// being gone, and must not create it again.
TEST(StartUpAnswer, ArrivingAfterTheWindowClosedLoadsNothing) {
  testing::FakeApp app;
  ASSERT_TRUE(handle_setup(app));
  app.remove_window("main");
  app.answer_reachability_checks(true);
  EXPECT_TRUE(app.windows.empty());
}

TEST(StartUpAnswer, AWindowThatCannotBeCreatedEndsSetupWithItsError) {
  testing::FakeApp app;
  app.create_window_fails = true;
  auto result = handle_setup(app);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "cannot create window");
  // The menu bar is still empty, so a failed window ends setup before any menu is installed.
  EXPECT_TRUE(app.menu_bar.empty());
}

}  // namespace
}  // namespace orvane
