// What keeps the sign-in path from being walked by other sites: the program's own loads decided
// as the service's, the no-click allowance kept for the service, the way back that no page can
// hold up, the bar's site name, and what no page may take over.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/service.h"
#include "fake_shell.h"
#include "shell/leave_question.h"
#include "shell/site_name.h"
#include "shell/suffix_list.h"
#include "shell/web_content.h"
#include "window/handoff.h"
#include "window/navigation.h"
#include "window/program_load.h"
#include "window/sign_in.h"

namespace orvane {
namespace {

using shell::NavigationCause;
using shell::NavigationVerdict;
using shell::Requester;
using Texts = std::vector<std::string>;

struct Program : testing::FakeApp {
  Program() { state_objects.manage<HandoffBudget>(); }
};

const std::string SPLASH = shell::splash_page_address();
const std::string OFFLINE = std::string(shell::LOCAL_ORIGIN) + "/offline.html";
const std::string UNLISTED = "https://sts.firm.test/adfs/ls?wa=signin1.0&ctx=abc";

std::string provider_page() {
  return "https://" + sign_in_hosts().front() + "/oauth2/authorize?client_id=orvane";
}

// The page's own document in a load, redirected by the server, as the shell reports it.
shell::NavigationRequest redirected(const std::string& url, const std::string& shown,
                                    const std::string& program_load) {
  shell::NavigationRequest request;
  request.url = url;
  request.from = Requester::page;
  request.started_by = Requester::unknown;
  request.current_document = shown;
  request.cause = NavigationCause::redirect;
  request.program_load = program_load;
  return request;
}

TEST(ProgramLoad, RedirectsOfTheProgramsLoadOfTheServiceFollowTheServicesRules) {
  if (sign_in_hosts().empty()) GTEST_SKIP() << "built without sign-in hosts";
  const std::string home(APP_URL);
  const struct {
    std::string url;
    std::string shown;
    std::string program_load;
    NavigationVerdict verdict;
    Texts opened;
  } cases[] = {
      // Start-up on the splash, the offline page's button, the host bar's way back from another
      // site's page: a provider stays, anything else goes to the browser, once.
      {provider_page(), SPLASH, home, NavigationVerdict::proceed, {}},
      {provider_page(), OFFLINE, home, NavigationVerdict::proceed, {}},
      {provider_page(), "https://other-site.test/", home, NavigationVerdict::proceed, {}},
      {UNLISTED, SPLASH, home, NavigationVerdict::stop, {UNLISTED}},
      {UNLISTED, "", home + "/matters", NavigationVerdict::stop, {UNLISTED}},
      // Without the program's load, the splash's redirect is nobody's: it neither stays nor
      // goes anywhere.
      {provider_page(), SPLASH, "", NavigationVerdict::stop, {}},
      {UNLISTED, SPLASH, "", NavigationVerdict::stop, {}},
      // Only a load of the service's own address counts.
      {UNLISTED, SPLASH, "https://other-site.test/", NavigationVerdict::stop, {}},
      {UNLISTED, SPLASH, "http://" + std::string(APP_HOST) + "/app", NavigationVerdict::stop, {}},
  };
  for (const auto& c : cases) {
    Program app;
    EXPECT_EQ(handle_navigation(app, redirected(c.url, c.shown, c.program_load)), c.verdict)
        << c.url << " on " << c.shown << " loading " << c.program_load;
    EXPECT_EQ(app.opened_urls, c.opened) << c.url << " on " << c.shown;
  }
}

TEST(ProgramLoad, SpeaksOnlyForThePagesOwnDocument) {
  // A frame's navigation during the load stays the frame's.
  shell::NavigationRequest frame = redirected(UNLISTED, SPLASH, std::string(APP_URL));
  frame.from = Requester::frame;
  EXPECT_EQ(as_decided(frame).current_document, SPLASH);
  EXPECT_EQ(as_decided(frame).started_by, Requester::unknown);
  const shell::NavigationRequest page = redirected(UNLISTED, SPLASH, std::string(APP_URL));
  EXPECT_EQ(as_decided(page).current_document, std::string(APP_URL));
  EXPECT_EQ(as_decided(page).started_by, Requester::page);
}

TEST(ProgramLoad, IsTheShellsOrStartsFromNobodysPageOrTheProgramsOwn) {
  const struct {
    bool asked_by_shell;
    std::string shown;
    bool program;
  } cases[] = {
      {true, "https://" + std::string(APP_HOST) + "/app", true},
      {true, "https://other-site.test/", true},
      {false, "", true},
      {false, "about:blank", true},
      {false, SPLASH, true},
      {false, OFFLINE, true},
      {false, "https://" + std::string(APP_HOST) + "/app", false},
      {false, "https://other-site.test/", false},
      {false, "orvane://localhostile/offline.html", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shell::is_program_load(c.asked_by_shell, c.shown), c.program) << c.shown;
  EXPECT_TRUE(shell::shows_no_page(SPLASH));
  EXPECT_FALSE(shell::shows_no_page(OFFLINE));
}

TEST(NoClickAllowance, BelongsToTheServicesOwnPages) {
  if (sign_in_hosts().empty()) GTEST_SKIP() << "built without sign-in hosts";
  const std::string service_page = std::string(APP_URL) + "/matters";
  const struct {
    std::string shown;
    std::size_t opened;
  } cases[] = {
      // Five window.open calls without a click: the service's page gets its allowance...
      {service_page, static_cast<std::size_t>(UNCLICKED_LIMIT.burst)},
      // ...a page on the sign-in path, listed or not, gets a frame's: nothing.
      {provider_page(), 0},
      {"https://sts.firm.test/adfs/ls", 0},
  };
  for (const auto& c : cases) {
    Program app;
    for (int i = 0; i < 5; ++i) {
      shell::NavigationRequest request;
      request.url = "https://other-site.test/" + std::to_string(i);
      request.from = Requester::page;
      request.started_by = Requester::page;
      request.current_document = c.shown;
      EXPECT_FALSE(handle_new_window(app, request));
    }
    EXPECT_EQ(app.opened_urls.size(), c.opened) << c.shown;
  }
}

TEST(NoClickAllowance, AClickStillCountsOnASignInPage) {
  if (sign_in_hosts().empty()) GTEST_SKIP() << "built without sign-in hosts";
  Program app;
  shell::NavigationRequest request;
  request.url = "https://other-site.test/help";
  request.from = Requester::page;
  request.started_by = Requester::page;
  request.current_document = provider_page();
  request.user_gesture = true;
  request.activation = shell::UserActivation{1, HandoffClock::now()};
  EXPECT_FALSE(handle_new_window(app, request));
  EXPECT_EQ(app.opened_urls, Texts{"https://other-site.test/help"});
}

TEST(LeaveQuestion, TheProgramAsksOnlyForTheServiceAndItsOwnPages) {
  const std::string host(APP_HOST);
  const struct {
    std::string page;
    bool way_back;
    shell::LeaveAsk ask;
    std::string site;
  } cases[] = {
      {"https://" + host + "/app/matters/7", false, shell::LeaveAsk::as_program, ""},
      {"https://" + host + "/app/matters/7", true, shell::LeaveAsk::as_program, ""},
      {OFFLINE, true, shell::LeaveAsk::as_program, ""},
      {"https://login.idp.test/authorize", true, shell::LeaveAsk::leave_at_once, ""},
      {"https://sts.firm.test/adfs/ls", true, shell::LeaveAsk::leave_at_once, ""},
      {"https://login.idp.test/authorize", false, shell::LeaveAsk::naming_site, "login.idp.test"},
      {"http://" + host + "/app", false, shell::LeaveAsk::naming_site, host},
      {"https://" + host + ".secure-signin.test/", false, shell::LeaveAsk::naming_site,
       host + ".secure-signin.test"},
      {"about:blank", false, shell::LeaveAsk::naming_site, "An embedded page"},
      {"", true, shell::LeaveAsk::leave_at_once, ""},
  };
  for (const auto& c : cases) {
    const shell::LeaveQuestion q = shell::leave_question(c.page, host, c.way_back);
    EXPECT_EQ(q.ask, c.ask) << c.page;
    EXPECT_EQ(q.site, c.site) << c.page;
  }
}

TEST(SiteName, FollowsTheSuffixListAndItsDefaultRule) {
  using shell::SuffixListAnswer;
  const struct {
    std::string host;
    SuffixListAnswer answer;
    std::string found;
    std::optional<std::string> domain;
  } cases[] = {
      {"login.microsoftonline.com", SuffixListAnswer::found, "microsoftonline.com",
       "microsoftonline.com"},
      {"a.b.co.uk", SuffixListAnswer::found, "b.co.uk", "b.co.uk"},
      {"co.uk", SuffixListAnswer::no_domain, "", std::nullopt},
      {"127.0.0.1", SuffixListAnswer::no_domain, "", std::nullopt},
      // A top-level domain the list does not know is a public suffix of one label.
      {"orvane.example.secure-signin.test", SuffixListAnswer::unknown_tld, "",
       "secure-signin.test"},
      {"secure-signin.test", SuffixListAnswer::unknown_tld, "", "secure-signin.test"},
      {"sts.firm.test.", SuffixListAnswer::unknown_tld, "", "firm.test"},
      {"localhost", SuffixListAnswer::unknown_tld, "", std::nullopt},
      {"test.", SuffixListAnswer::unknown_tld, "", std::nullopt},
      {".test", SuffixListAnswer::unknown_tld, "", std::nullopt},
      {"a..test", SuffixListAnswer::unknown_tld, "", std::nullopt},
      {"", SuffixListAnswer::unknown_tld, "", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shell::registrable_domain(c.host, c.answer, c.found), c.domain) << c.host;
}

// The list a backend without one of the system's carries, read from the list's own format.
TEST(SiteName, TheCarriedListFindsTheRegistrableDomainByThePrevailingRule) {
  using shell::SuffixListAnswer;
  const auto list = shell::SuffixList::parse(
      "// ===BEGIN ICANN DOMAINS===\n"
      "com\n"
      "uk\n"
      "co.uk\n"
      "\n"
      "// wildcards and their exceptions\n"
      "*.ck\n"
      "!www.ck\n"
      "*.kawasaki.jp\n"
      "!city.kawasaki.jp\n"
      "jp\n"
      "\xe5\x85\xac\xe5\x8f\xb8.cn\n"  // written in Unicode
      "cn\n"
      "// ===BEGIN PRIVATE DOMAINS===\n"
      "github.io  what follows a space is no part of the rule\r\n"
      "!\n");
  EXPECT_EQ(list.size(), 11u);
  const struct {
    std::string host;
    SuffixListAnswer answer;
    std::string domain;
  } cases[] = {
      {"login.microsoftonline.com", SuffixListAnswer::found, "microsoftonline.com"},
      {"adfs.firm.co.uk", SuffixListAnswer::found, "firm.co.uk"},
      {"ADFS.Firm.CO.UK.", SuffixListAnswer::found, "firm.co.uk"},
      {"firm.uk", SuffixListAnswer::found, "firm.uk"},
      {"co.uk", SuffixListAnswer::no_domain, ""},
      {"uk", SuffixListAnswer::no_domain, ""},
      // Each owner of a private suffix's name holds its own.
      {"tenant.github.io", SuffixListAnswer::found, "tenant.github.io"},
      {"a.tenant.github.io", SuffixListAnswer::found, "tenant.github.io"},
      {"github.io", SuffixListAnswer::no_domain, ""},
      // A wildcard makes every name under it a suffix, but its exceptions.
      {"a.b.ck", SuffixListAnswer::found, "a.b.ck"},
      {"b.ck", SuffixListAnswer::no_domain, ""},
      {"www.ck", SuffixListAnswer::found, "www.ck"},
      {"sub.www.ck", SuffixListAnswer::found, "www.ck"},
      {"x.city.kawasaki.jp", SuffixListAnswer::found, "city.kawasaki.jp"},
      {"x.town.kawasaki.jp", SuffixListAnswer::found, "x.town.kawasaki.jp"},
      // A rule in Unicode matches the A-labels hosts come in.
      {"shop.xn--55qx5d.cn", SuffixListAnswer::found, "shop.xn--55qx5d.cn"},
      {"xn--55qx5d.cn", SuffixListAnswer::no_domain, ""},
      // The list's default rule is the caller's: a top-level domain it does not know.
      {"sts.firm.test", SuffixListAnswer::unknown_tld, ""},
      {"localhost", SuffixListAnswer::unknown_tld, ""},
      // Addresses and names that are no host's.
      {"10.0.0.1", SuffixListAnswer::no_domain, ""},
      {"[::1]", SuffixListAnswer::no_domain, ""},
      {"a..co.uk", SuffixListAnswer::no_domain, ""},
      {".co.uk", SuffixListAnswer::no_domain, ""},
      {"", SuffixListAnswer::no_domain, ""},
  };
  for (const auto& c : cases) {
    const auto found = list.lookup(c.host);
    EXPECT_EQ(found.answer, c.answer) << c.host;
    EXPECT_EQ(found.domain, c.domain) << c.host;
  }
}

}  // namespace
}  // namespace orvane
