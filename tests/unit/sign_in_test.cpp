#include "window/sign_in.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/service.h"
#include "fake_shell.h"
#include "shell/web_content.h"
#include "window/handoff.h"
#include "window/navigation.h"

namespace orvane {
namespace {

using shell::NavigationCause;
using shell::Requester;
using testing::FakeApp;
using Texts = std::vector<std::string>;

const std::string SERVICE_PAGE = std::string(APP_URL) + "/matters";
const std::string PROVIDER_PAGE = "https://login.idp.test/authorize?client=orvane";
const std::string FEDERATION_PAGE = "https://sts.firm.test/adfs/ls";
const std::string OWN_PAGE = std::string(shell::LOCAL_ORIGIN) + "/offline.html";
// A list of this test's own, so that the table does not depend on the build's defaults.
const std::vector<std::string> HOSTS = {"login.idp.test", ".okta.test"};

TEST(ListedHosts, MatchExactNamesAndDomainsWithTheirSubdomains) {
  const struct {
    std::string host;
    bool listed;
  } cases[] = {
      {"login.idp.test", true},    {"idp.test", false},
      {"x.login.idp.test", false}, {"login.idp.test.", false},
      {"okta.test", true},         {"firm.okta.test", true},
      {"a.b.okta.test", true},     {"evilokta.test", false},
      {"okta.test.evil", false},   {"", false},
      {"LOGIN.IDP.TEST", false},  // hosts reach here lower-cased
  };
  for (const auto& c : cases) EXPECT_EQ(shell::is_listed_host(c.host, HOSTS), c.listed) << c.host;
  EXPECT_FALSE(shell::is_listed_host("login.idp.test", {}));
}

struct SignInCase {
  std::string url;
  std::string current;
  NavigationCause cause;
  bool clicked;
  bool stays;
  Requester from = Requester::page;
  Requester started_by = Requester::page;
};

shell::NavigationRequest request_for(const SignInCase& c) {
  shell::NavigationRequest request;
  request.url = c.url;
  request.from = c.from;
  request.started_by = c.started_by;
  request.user_gesture = c.clicked;
  request.current_document = c.current;
  request.cause = c.cause;
  return request;
}

TEST(StaysForSignIn, FollowsTheServiceToItsProviderAndTheProviderOnItsWay) {
  const auto link = NavigationCause::link, form = NavigationCause::form,
             redirect = NavigationCause::redirect, script = NavigationCause::other;
  const std::string provider = "https://login.idp.test/oauth2/authorize?x=1";
  const std::string okta = "https://firm.okta.test/sso/saml";
  const std::string unlisted = "https://sts.firm.test/adfs/ls";
  const std::vector<SignInCase> cases = {
      // From the service, a listed host stays however the service sends the page there.
      {provider, SERVICE_PAGE, redirect, false, true},
      {provider, SERVICE_PAGE, form, false, true},
      {provider, SERVICE_PAGE, script, false, true},
      {provider, SERVICE_PAGE, link, true, true},
      {okta, SERVICE_PAGE, form, false, true},
      {provider, SERVICE_PAGE, redirect, false, true, Requester::page, Requester::unknown},
      // ...and nothing else does.
      {unlisted, SERVICE_PAGE, redirect, false, false},
      {unlisted, SERVICE_PAGE, link, true, false},
      {unlisted, SERVICE_PAGE, script, false, false},
      {"http://login.idp.test/authorize", SERVICE_PAGE, redirect, false, false},
      // A frame keeps its own rules, and a frame moving the page is not the service.
      {provider, SERVICE_PAGE, link, true, false, Requester::frame, Requester::frame},
      {provider, SERVICE_PAGE, link, true, false, Requester::page, Requester::frame},
      // On a sign-in page, the provider's own moves follow, even to unlisted hosts.
      {unlisted, PROVIDER_PAGE, redirect, false, true},
      {unlisted, PROVIDER_PAGE, form, false, true},
      {unlisted, PROVIDER_PAGE, form, true, true},
      {unlisted, PROVIDER_PAGE, script, false, true},
      {provider, FEDERATION_PAGE, form, false, true},
      {unlisted, FEDERATION_PAGE, redirect, false, true},
      // A link the user clicks there to an unlisted host is the user's way out.
      {unlisted, PROVIDER_PAGE, link, true, false},
      {provider, PROVIDER_PAGE, link, true, true},
      {"http://sts.firm.test/adfs/ls", PROVIDER_PAGE, form, false, false},
      {unlisted, PROVIDER_PAGE, form, false, false, Requester::page, Requester::frame},
      // Only the service and sign-in pages start a sign-in.
      {provider, OWN_PAGE, script, false, false},
      {provider, "", script, false, false},
      {provider, "http://" + std::string(APP_HOST) + "/app", script, false, false},
  };
  for (const auto& c : cases) {
    auto url = shell::parse_url(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(stays_for_sign_in(*url, request_for(c), HOSTS), c.stays)
        << c.url << " from " << c.current << " cause " << static_cast<int>(c.cause);
    // With no sign-in hosts, nothing stays that did not before.
    EXPECT_FALSE(stays_for_sign_in(*url, request_for(c), {})) << c.url;
  }
}

// The application with its hand-off allowance, as the program assembles it.
struct Program : FakeApp {
  Program() { state_objects.manage<HandoffBudget>(); }
};

shell::NavigationRequest page_request(const std::string& url, const std::string& current,
                                      NavigationCause cause, bool clicked) {
  static std::uint64_t serial = 0;
  shell::NavigationRequest request;
  request.url = url;
  request.from = Requester::page;
  request.started_by = Requester::page;
  request.user_gesture = clicked;
  request.current_document = current;
  request.cause = cause;
  if (clicked) request.activation = shell::UserActivation{++serial, HandoffClock::now()};
  return request;
}

TEST(HandleNavigation, KeepsSignInPagesAndHandsTheRestToTheBrowser) {
  if (sign_in_hosts().empty()) GTEST_SKIP() << "built without sign-in hosts";
  const std::string provider = "https://" + sign_in_hosts().front() + "/authorize";
  const std::string unlisted = "https://sts.firm.test/adfs/ls";
  const struct {
    std::string url;
    std::string current;
    NavigationCause cause;
    bool clicked;
    shell::NavigationVerdict verdict;
    Texts opened;
  } cases[] = {
      {provider,
       SERVICE_PAGE,
       NavigationCause::redirect,
       false,
       shell::NavigationVerdict::proceed,
       {}},
      {unlisted,
       SERVICE_PAGE,
       NavigationCause::redirect,
       false,
       shell::NavigationVerdict::stop,
       {unlisted}},
      {unlisted,
       SERVICE_PAGE,
       NavigationCause::link,
       true,
       shell::NavigationVerdict::stop,
       {unlisted}},
      {unlisted, provider, NavigationCause::form, false, shell::NavigationVerdict::proceed, {}},
      {unlisted, provider, NavigationCause::link, true, shell::NavigationVerdict::stop, {unlisted}},
      {std::string(APP_URL),
       unlisted,
       NavigationCause::form,
       false,
       shell::NavigationVerdict::proceed,
       {}},
  };
  for (const auto& c : cases) {
    Program app;
    EXPECT_EQ(handle_navigation(app, page_request(c.url, c.current, c.cause, c.clicked)), c.verdict)
        << c.url << " from " << c.current;
    EXPECT_EQ(app.opened_urls, c.opened) << c.url << " from " << c.current;
  }
}

TEST(SignInPopup, OpensOnceForTheServicesOwnRequestToAListedHost) {
  if (sign_in_hosts().empty()) GTEST_SKIP() << "built without sign-in hosts";
  const std::string provider = "https://" + sign_in_hosts().front() + "/authorize?popup=1";
  const struct {
    std::string url;
    Requester from;
    std::string current;
    bool opens;
  } cases[] = {
      {provider, Requester::page, SERVICE_PAGE, true},
      {provider, Requester::frame, SERVICE_PAGE, false},
      {provider, Requester::unknown, SERVICE_PAGE, false},
      {provider, Requester::page, OWN_PAGE, false},
      {"http://" + sign_in_hosts().front() + "/authorize", Requester::page, SERVICE_PAGE, false},
      {"https://sts.firm.test/adfs/ls", Requester::page, SERVICE_PAGE, false},
      {std::string(APP_URL), Requester::page, SERVICE_PAGE, false},
  };
  for (const auto& c : cases) {
    Program app;
    app.add_window(std::string(MAIN_WINDOW));
    shell::NavigationRequest request =
        page_request(c.url, c.current, NavigationCause::other, false);
    request.from = request.started_by = c.from;
    auto spec = sign_in_popup(app, request);
    ASSERT_EQ(spec.has_value(), c.opens) << c.url;
    if (!spec) continue;
    EXPECT_EQ(spec->label, SIGN_IN_WINDOW);
    EXPECT_EQ(spec->opener, MAIN_WINDOW);
    EXPECT_EQ(spec->inner_width, 500);
    EXPECT_EQ(spec->inner_height, 600);
    // Its first page counts as the service's request; what follows has the popup's own page.
    shell::NavigationRequest first = page_request(c.url, "", NavigationCause::other, false);
    EXPECT_EQ(spec->on_navigation(app, first), shell::NavigationVerdict::proceed);
    first.current_document = "about:blank";
    EXPECT_EQ(spec->on_navigation(app, first), shell::NavigationVerdict::proceed);
    const std::string elsewhere = "https://sts.firm.test/help";
    EXPECT_EQ(spec->on_navigation(app, page_request(elsewhere, c.url, NavigationCause::link, true)),
              shell::NavigationVerdict::stop);
    EXPECT_EQ(app.opened_urls, Texts{elsewhere});
  }
}

TEST(SignInPopup, AskingAgainBringsTheOpenOneForward) {
  if (sign_in_hosts().empty()) GTEST_SKIP() << "built without sign-in hosts";
  Program app;
  app.add_window(std::string(MAIN_WINDOW));
  testing::FakeWindow& popup = app.add_window(std::string(SIGN_IN_WINDOW));
  const shell::NavigationRequest again =
      page_request("https://" + sign_in_hosts().front() + "/authorize", SERVICE_PAGE,
                   NavigationCause::other, false);
  EXPECT_FALSE(sign_in_popup(app, again));
  EXPECT_FALSE(handle_new_window(app, again));
  EXPECT_EQ(popup.calls, Texts{"show_and_focus"});
  EXPECT_EQ(app.opened_urls, Texts{});
}

TEST(PassesForSignIn, LetsTheWebProcessSendOnlyWhatMayBeASignIn) {
  const std::string service(APP_HOST);
  const std::string provider = "https://login.idp.test/authorize";
  const std::string unlisted = "https://sts.firm.test/adfs/ls";
  const std::string service_page = "https://" + service + "/app";
  const struct {
    std::string url;
    // Owned by the table: a view would outlive a text made for its row.
    std::optional<std::string> redirected_from;
    std::optional<std::string> referrer;
    bool passes;
    std::string shown = "";  // the page's main document in the web process
  } cases[] = {
      {provider, std::nullopt, std::nullopt, true},
      {"https://a.okta.test/x", std::nullopt, service_page, true},
      {"http://login.idp.test/authorize", std::nullopt, std::nullopt, false},
      // A redirect is judged by the page shown: from a sign-in page it goes on anywhere https...
      {unlisted, "https://login.idp.test/federate", std::nullopt, true, provider},
      {unlisted, service_page, std::nullopt, true, unlisted},
      {"http://sts.firm.test/", "https://login.idp.test/federate", std::nullopt, false, provider},
      // ...from the service's page, the program's own or none, only to a sign-in host, however
      // many providers the chain went through: the unlisted host gets no request.
      {unlisted, "https://login.idp.test/federate", std::nullopt, false, service_page},
      {unlisted, "https://login.idp.test/federate", std::nullopt, false,
       std::string(shell::LOCAL_ORIGIN) + "/index.html"},
      {unlisted, "https://login.idp.test/federate", std::nullopt, false, ""},
      {provider, service_page, std::nullopt, true,
       std::string(shell::LOCAL_ORIGIN) + "/index.html"},
      {unlisted, service_page, std::nullopt, false, service_page},
      // Started by a sign-in host's page, by its Referer.
      {unlisted, std::nullopt, "https://login.idp.test/", true},
      {unlisted, std::nullopt, service_page, false},
      {unlisted, std::nullopt, "https://other-site.test/", false},
      {unlisted, std::nullopt, "", false},
      {"not a url", std::nullopt, "https://login.idp.test/", false},
      // Started by the other site's page that the window shows: a firm's server handing on.
      {"https://hop.firm.test/next", std::nullopt, "https://sts.firm.test/", true, unlisted},
      {"https://hop.firm.test/next", std::nullopt, "https://other-site.test/", false, unlisted},
      {"https://hop.firm.test/next", std::nullopt, "https://" + service + "/", false, service_page},
      {"https://hop.firm.test/next", std::nullopt, "https://sts.firm.test/", false, ""},
  };
  const auto view = [](const std::optional<std::string>& text) -> std::optional<std::string_view> {
    if (!text) return std::nullopt;
    return std::string_view(*text);
  };
  for (const auto& c : cases) {
    const auto from = view(c.redirected_from), referrer = view(c.referrer);
    EXPECT_EQ(shell::passes_for_sign_in(c.url, service, HOSTS, from, referrer, c.shown), c.passes)
        << c.url;
    EXPECT_FALSE(shell::passes_for_sign_in(c.url, service, {}, from, referrer, c.shown));
  }
}

// A stand-in for the shell's suffix list: the last two labels, and nothing for an address.
std::optional<std::string> two_labels(std::string_view host) {
  if (!host.empty() && host.back() >= '0' && host.back() <= '9') return std::nullopt;
  const std::size_t last = host.rfind('.');
  if (last == std::string_view::npos || last == 0) return std::nullopt;
  const std::size_t before = host.rfind('.', last - 1);
  return std::string(before == std::string_view::npos ? host : host.substr(before + 1));
}

TEST(HostBar, LeadsWithTheSiteAndNeverCallsAnotherSiteSecure) {
  const std::string dash = " \xe2\x80\x94 ";
  const struct {
    std::string address;
    std::optional<std::string> site;
    std::string text;
  } cases[] = {
      {SERVICE_PAGE, std::nullopt, ""},
      {"https://" + std::string(APP_HOST) + ":8443/app", std::nullopt, ""},
      {OWN_PAGE, std::nullopt, ""},
      {"about:blank", std::nullopt, ""},
      {"data:text/html,x", std::nullopt, ""},
      {"", std::nullopt, ""},
      {PROVIDER_PAGE, "idp.test", "login.idp.test" + dash + "encrypted connection"},
      // A host that begins with the service's own name is the page of the site at its end.
      {"https://" + std::string(APP_HOST) + ".secure-signin.test/", "secure-signin.test",
       std::string(APP_HOST) + ".secure-signin.test" + dash + "encrypted connection"},
      {"https://secure-signin.test/", "secure-signin.test", "encrypted connection"},
      {"http://" + std::string(APP_HOST) + "/app", *two_labels(APP_HOST),
       (std::string(APP_HOST) == *two_labels(APP_HOST) ? "" : std::string(APP_HOST) + dash) +
           "connection not encrypted"},
      // A Cyrillic "о" in place of a Latin one shows as what it is.
      {"https://login.micr\xd0\xbesoft.test/", "xn--micrsoft-qbh.test",
       "login.xn--micrsoft-qbh.test" + dash + "encrypted connection"},
      {"https://user:pw@sts.firm.test:444/x", "firm.test",
       "sts.firm.test" + dash + "encrypted connection"},
      // Without a registrable domain the host is the site.
      {"https://127.0.0.9/", "127.0.0.9", "encrypted connection"},
  };
  for (const auto& c : cases) {
    auto bar = host_bar(c.address, two_labels);
    EXPECT_EQ(bar.has_value(), c.site.has_value()) << c.address;
    if (bar && c.site) {
      EXPECT_EQ(bar->site, *c.site) << c.address;
      EXPECT_EQ(bar->text, c.text) << c.address;
      EXPECT_EQ(bar->button, "Return to ORVANE");
      EXPECT_EQ(bar->text.find("secure connection"), std::string::npos) << c.address;
    }
  }
}

TEST(HostBar, TakesNoSiteThatTheHostIsNotWithin) {
  // Whatever the shell answers, the bar only ever names the end of the host itself.
  const auto liar = [](std::string_view) -> std::optional<std::string> { return "idp.test"; };
  auto bar = host_bar("https://login.evilidp.test/", liar);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->site, "login.evilidp.test");
  bar = host_bar("https://login.idp.test/", nullptr);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->site, "login.idp.test");
}

TEST(HostBar, ComesWithASignInPageAndGoesWithIt) {
  FakeApp app;
  testing::FakeWindow& window = app.add_window(std::string(MAIN_WINDOW));
  auto plugin = make_sign_in_plugin();
  plugin->on_page_address(app, window, PROVIDER_PAGE);
  ASSERT_TRUE(window.host_bar);
  EXPECT_EQ(window.host_bar->site, "login.idp.test");
  // The button takes the window home as the user's own load.
  window.host_bar->on_button();
  ASSERT_EQ(window.view.loads.size(), 1u);
  EXPECT_EQ(window.view.loads[0].value, std::string(APP_URL));
  EXPECT_EQ(window.view.loads[0].kind, shell::StartAddress::Kind::external);
  plugin->on_page_address(app, window, std::string(APP_URL));
  EXPECT_FALSE(window.host_bar);
}

TEST(HostBar, InTheSignInPopupClosesThePopupAsItsCloseButtonDoes) {
  FakeApp app;
  testing::FakeWindow& popup = app.add_window(std::string(SIGN_IN_WINDOW));
  auto plugin = make_sign_in_plugin();
  plugin->on_page_address(app, popup, PROVIDER_PAGE);
  ASSERT_TRUE(popup.host_bar);
  popup.host_bar->on_button();
  // Not through the page's own script, which the page could replace.
  EXPECT_TRUE(popup.view.loads.empty());
  EXPECT_TRUE(popup.view.scripts.empty());
  EXPECT_EQ(std::count(popup.calls.begin(), popup.calls.end(), "close"), 1);
}

}  // namespace
}  // namespace orvane
