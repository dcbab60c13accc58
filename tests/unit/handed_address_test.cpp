#include "window/handed_address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/setup.h"
#include "config/pages.h"
#include "config/service.h"
#include "fake_shell.h"
#include "shell/encoding.h"
#include "window/handoff.h"
#include "window/main_window.h"
#include "window/recovery.h"

namespace orvane {
namespace {

using Kind = HandedAddress::Kind;
using Texts = std::vector<std::string>;

const std::string LINK = std::string(LINK_SCHEME) + ":";
const std::string HOST(APP_HOST);

struct HandedCase {
  std::string text;
  Kind kind;
  std::string url;  // service and elsewhere
};

TEST(ReadHandedAddress, ServiceAddressesAndLinksGoToTheWindowOtherSitesToTheBrowser) {
  const std::vector<HandedCase> cases = {
      // The service's own addresses, as the parser writes them.
      {service_url("/app/matters/42"), Kind::service, service_url("/app/matters/42")},
      {"HTTPS://" + HOST + ":443/app/matters/42?tab=notes#n1", Kind::service,
       service_url("/app/matters/42?tab=notes#n1")},
      {"https://" + HOST, Kind::service, service_url("/")},
      {service_url("/app/a b/caf\xC3\xA9"), Kind::service, service_url("/app/a%20b/caf%C3%A9")},
      {service_url("/app/../settings"), Kind::service, service_url("/settings")},
      // The link scheme: a path on the service, with its query and fragment.
      {LINK + "/app/matters/42", Kind::service, service_url("/app/matters/42")},
      {LINK + "/app/matters/42?tab=notes#n1", Kind::service,
       service_url("/app/matters/42?tab=notes#n1")},
      {"ORVANE-DESKTOP:/app", Kind::service, service_url("/app")},
      {LINK + "/app/%2e%2e/billing", Kind::service, service_url("/billing")},
      // A backslash starts a segment in a web address: still a path on the service's host.
      {LINK + "/\\evil.test/x", Kind::service, service_url("//evil.test/x")},
      {LINK + "/@evil.test", Kind::service, service_url("/@evil.test")},
      // Other hosts' web addresses, for the browser.
      {"https://other-site.test/page?q=1", Kind::elsewhere, "https://other-site.test/page?q=1"},
      {"http://other-site.test", Kind::elsewhere, "http://other-site.test/"},
      {"https://" + HOST + ".evil.test/app", Kind::elsewhere, "https://" + HOST + ".evil.test/app"},
      {"https://evil.test/" + HOST, Kind::elsewhere, "https://evil.test/" + HOST},
      {"https://" + HOST + "@evil.test/app", Kind::elsewhere, "https://" + HOST + "@evil.test/app"},
  };
  for (const HandedCase& c : cases) {
    const HandedAddress handed = read_handed_address(c.text);
    EXPECT_EQ(handed.kind, c.kind) << c.text << ": " << handed.reason;
    EXPECT_EQ(handed.url, c.url) << c.text;
  }
}

TEST(ReadHandedAddress, EverythingElseIsIgnoredWithAReason) {
  const std::string long_path(MAX_HANDED_ADDRESS, 'a');
  const Texts cases = {
      // The built-in pages, local files, script, documents made of the address itself.
      "orvane://localhost/offline.html",
      "orvane://localhost/",
      "file:///etc/passwd",
      "javascript:alert(1)",
      "JavaScript:alert(document.cookie)",
      "data:text/html,<script>alert(1)</script>",
      "blob:https://" + HOST + "/1234",
      "about:blank",
      "mailto:someone@example.com",
      "ftp://other-site.test/file",
      // The service's host in forms the program never makes.
      "http://" + HOST + "/app",
      "https://" + HOST + ":8443/app",
      "https://user:secret@" + HOST + "/app",
      // The link scheme in any form but the one.
      LINK + "//" + HOST + "/app",
      LINK + "//evil.test/app",
      LINK + "///app",
      LINK + "app/matters",
      LINK,
      // Not addresses at all.
      "",
      "/app/matters/42",
      "app/matters/42",
      HOST + "/app",
      "--help",
      "https://",
      "https://exa mple.test/",
      "https://[::1/",
      "https://" + HOST + "/app\xFF",
      // Too long, as written or once encoded.
      service_url("/" + long_path),
      LINK + "/" + long_path,
      service_url("/a" + std::string(MAX_HANDED_ADDRESS / 2, ' ') + "b"),
  };
  for (const std::string& text : cases) {
    const HandedAddress handed = read_handed_address(text);
    EXPECT_EQ(handed.kind, Kind::ignored) << text;
    EXPECT_TRUE(handed.url.empty()) << text;
    EXPECT_FALSE(handed.reason.empty()) << text;
  }
}

TEST(IgnoredLine, ShowsTheStartOfTheTextWithNothingATerminalWouldAct) {
  EXPECT_EQ(ignored_line("javascript:alert(1)", "only addresses of the service open here"),
            "ORVANE: ignored \"javascript:alert(1)\": only addresses of the service open here");
  EXPECT_EQ(ignored_line("a\x1b[2Jb\\\n\xFF", "r"),
            "ORVANE: ignored \"a\\x1b[2Jb\\x5c\\x0a\\xff\": r");
  const std::string shown = ignored_line(std::string(100, 'x'), "r");
  EXPECT_EQ(shown, "ORVANE: ignored \"" + std::string(80, 'x') + "...\": r");
}

// The application as the program assembles it, with its main window.
struct Program : testing::FakeApp {
  Program() {
    state_objects.manage<HandoffBudget>();
    state_objects.manage<StartRequest>();
  }
  testing::FakeWindow& started(bool online = true) {
    EXPECT_TRUE(handle_setup(*this));
    answer_reachability_checks(online);
    return *windows.at(std::string(MAIN_WINDOW));
  }
};

TEST(HandleOpen, AnAddressOfTheServiceLoadsInTheRunningWindowWhichComesToTheFront) {
  Program app;
  testing::FakeWindow& window = app.started();
  for (const std::string& text :
       {service_url("/app/matters/42"), LINK + "/app/matters/42?tab=notes"}) {
    window.calls.clear();
    EXPECT_TRUE(handle_open(app, {text}).empty()) << text;
    EXPECT_EQ(window.view.loads.back().kind, shell::StartAddress::Kind::external);
    EXPECT_EQ(window.view.loads.back().value, read_handed_address(text).url);
    EXPECT_EQ(window.calls, Texts{"show_and_focus"}) << text;
  }
  EXPECT_EQ(app.windows.size(), 1u);
  EXPECT_TRUE(app.opened_urls.empty());
}

TEST(HandleOpen, OtherSitesGoToTheBrowserAndTheRestIsReportedLeavingTheWindowAsItWas) {
  Program app;
  testing::FakeWindow& window = app.started();
  const auto loads = window.view.loads.size();
  window.calls.clear();
  const Texts lines = handle_open(
      app, {"javascript:alert(1)", "https://other-site.test/a", "orvane://localhost/offline.html",
            "mailto:x@y.test", "http://other-site.test/b"});
  const std::string not_here = read_handed_address("mailto:x@y.test").reason;
  EXPECT_EQ(lines, (Texts{ignored_line("javascript:alert(1)", not_here),
                          ignored_line("orvane://localhost/offline.html", not_here),
                          ignored_line("mailto:x@y.test", not_here)}));
  EXPECT_EQ(app.opened_urls, (Texts{"https://other-site.test/a", "http://other-site.test/b"}));
  EXPECT_EQ(window.view.loads.size(), loads);
  EXPECT_TRUE(window.calls.empty());
}

TEST(HandleOpen, AProgramHandingOverOtherSitesInALoopOpensOnlyAFewBrowserWindows) {
  Program app;
  app.started();
  for (int i = 0; i < 20; ++i) handle_open(app, {"https://other-site.test/" + std::to_string(i)});
  EXPECT_EQ(app.opened_urls.size(), static_cast<std::size_t>(UNCLICKED_LIMIT.burst));
}

struct AskedCase {
  bool online;
  shell::StartAddress::Kind kind;
  std::string address;
};

// Asked for before the start-up check has answered (at start, or by a launch right after), the
// address is loaded at once, the last one winning; should the service not answer, the offline
// page waits for it.
TEST(HandleOpen, BeforeTheCheckHasAnsweredTheAddressAskedForIsLoadedAndWaitedForOffline) {
  const std::string asked = service_url("/app/matters/42?tab=notes");
  for (const AskedCase& c :
       {AskedCase{true, shell::StartAddress::Kind::external, asked},
        AskedCase{false, shell::StartAddress::Kind::local, offline_page_waiting_for(asked)}}) {
    Program app;
    ASSERT_TRUE(handle_setup(app));
    testing::FakeWindow& window = *app.windows.at(std::string(MAIN_WINDOW));
    EXPECT_TRUE(handle_open(app, {service_url("/app/elsewhere"), asked}).empty());
    ASSERT_EQ(window.view.loads.size(), 2u);
    EXPECT_EQ(window.view.loads.back().value, asked);
    // The answer comes before the page has committed.
    window.view.url.clear();
    app.answer_reachability_checks(c.online);
    EXPECT_EQ(window.view.loads.back().kind, c.kind) << c.online;
    EXPECT_EQ(window.view.loads.back().value, c.address);
    EXPECT_EQ(window.view.loads.size(), c.online ? 2u : 3u);
    // Later addresses go to the window that now shows a page.
    handle_open(app, {service_url("/app/later")});
    EXPECT_EQ(window.view.loads.back().value, service_url("/app/later"));
  }
}

// The offline page of such a start waits for the address asked for: its button, and the window
// by itself once the service answers, go there. An address written into the page's own address
// by anyone else sends it nowhere but home.
TEST(OfflinePageWaitingFor, GoesBackToTheAddressAskedForAndOnlyToTheService) {
  const std::string asked = service_url("/app/matters/42?tab=a&b=c#n1");
  const std::string page = std::string(LOCAL_ORIGIN) + "/" + offline_page_waiting_for(asked);
  EXPECT_EQ(retry_address_of(page), asked);
  EXPECT_EQ(stands_in_for(page), asked);
  const auto served = serve_local_page(page);
  EXPECT_NE(served.body.find(shell::attribute_script_text(asked)), std::string::npos);

  const std::string offline = std::string(LOCAL_ORIGIN) + "/offline.html?to=";
  const Texts foreign = {
      offline + "https%3A%2F%2Fother-site.test%2Fapp",
      offline + "javascript%3Aalert(1)",
      offline + "http%3A%2F%2F" + HOST + "%2Fapp",
      offline + "https%3A%2F%2F" + HOST + "%3A8443%2Fapp",
      offline + "https%3A%2F%2Fu%40" + HOST + "%2Fapp",
      offline + "orvane%3A%2F%2Flocalhost%2F",
      offline,
      offline + "%zz",
      std::string(LOCAL_ORIGIN) + "/offline.html?x=1#to=" + asked,
  };
  for (const std::string& url : foreign) {
    EXPECT_EQ(retry_address_of(url), APP_URL) << url;
    EXPECT_EQ(stands_in_for(url), std::string(APP_URL)) << url;
    EXPECT_EQ(serve_local_page(url).body, serve_local_page("orvane://localhost/offline.html").body)
        << url;
  }
}

}  // namespace
}  // namespace orvane
