/*
 * Pins down which addresses may be shown in the application's window and what becomes of the rest.
 * The first tests parse a text and ask is_allowed_url for a plain yes or no. The later ones pass
 * whole requests to handle_navigation and handle_new_window and read the outcome from the fake
 * application: the answer returned, the addresses handed to the browser and the scripts run in the
 * main window. Those requests come from one helper, which gives each click its own serial and the
 * current time. The tables of requests use a new application per row, so that nothing recorded
 * carries over.
 */
#include "window/navigation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/service.h"
#include "fake_shell.h"
#include "window/handoff.h"

namespace orvane {
namespace {

using testing::FakeApp;

// Built from the configured host, so the cases follow a change of service; being a std::string, it
// can be joined with literals.
const std::string HOST(APP_HOST);
using Texts = std::vector<std::string>;

// Touches ASCII letters only; digits and dots stay, so the result still names the same host.
std::string upper_case(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Every letter and digit in its full-width form, which host mapping folds back to ASCII.
std::string full_width(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Upper-case letters, dots and hyphens pass through unchanged.
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum) {
      out += c;
      continue;
    }
    // Full-width forms follow the order of ASCII from "!" on, at a fixed distance. For "a", 0xFF00
    // + 0x61 - 0x20 gives 0xFF41, which the next lines write as the three UTF-8 bytes EF BD 81.
    const unsigned code = 0xFF00u + static_cast<unsigned>(c) - 0x20u;
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

// Encodes all bytes, even those that need no escape, so a dot becomes %2E and the host can only be
// recognised after decoding.
std::string percent_encoded(const std::string& text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a negative char would give a negative index into the digits after
  // the shift.
  for (unsigned char c : text) {
    out += '%';
    out += digits[c >> 4];
    out += digits[c & 0xF];
  }
  return out;
}

// A text that does not parse fails the test instead of merely counting as not allowed, so a row
// that expects false cannot pass because of a typing error.
bool verdict(const std::string& text) {
  auto url = shell::parse_url(text);
  EXPECT_TRUE(url) << text;
  return url && is_allowed_url(*url);
}

struct Case {
  std::string url;
  // True if the address may be shown in the application's own window.
  bool in_app;
};

// Rows that expect true change the spelling, port, user info or path around the right scheme and
// host. Rows that expect false put the service's name where it is not the host, or pair the host
// with another scheme.
TEST(IsAllowedUrl, KeepsTheServiceAndTheProgramsOwnPagesInTheWindow) {
  const std::vector<Case> cases = {
      {"https://" + HOST + "/app/matters?tab=open#top", true},
      {std::string(APP_URL), true},
      {"https://" + HOST, true},
      {"https://" + HOST + ":8443/app", true},
      {"https://" + HOST + ":443/app", true},
      {"https://user:pass@" + HOST + "/app", true},
      {"https://evil.test%2F@" + HOST + "/app", true},  // the host really is the service
      {"https://" + upper_case(HOST) + "/app", true},
      {"https://" + full_width(HOST) + "/app", true},
      {"https://" + percent_encoded(HOST) + "/app", true},
      {" https://" + HOST + "/a\tpp\n ", true},
      {"about:blank", true},
      {"about:srcdoc", true},
      {"data:text/html,<p>hello</p>", true},
      {"blob:https://" + HOST + "/6f1c", true},
      {"blob:" + std::string(LOCAL_ORIGIN) + "/6f1c", true},
      {std::string(LOCAL_ORIGIN) + "/offline.html", true},
      {std::string(LOCAL_ORIGIN) + "/", true},

      // A blob is another site's when it was made there.
      {"blob:https://evil.test/6f1c", false},
      {"blob:http://" + HOST + "/6f1c", false},
      {"blob:https://files." + HOST + "/6f1c", false},
      {"blob:null/6f1c", false},
      // Nothing serves the program's pages under a host name: any local program could answer.
      {"https://orvane.localhost/", false},
      {"http://orvane.localhost/offline.html", false},
      {"https://ORVANE.LOCALHOST/index.html", false},

      {"http://" + HOST + "/app", false},
      {"https://files." + HOST + "/", false},
      {"https://" + HOST + "./app", false},
      {"https://" + HOST + ".evil.test/", false},
      {"https://" + HOST + "@evil.test/", false},
      {"https://evil.test\\@" + HOST, false},
      {"https://" + HOST + ":443@evil.test", false},
      {"https://evil.test/" + HOST, false},
      {"https://evil.test?" + HOST, false},
      {"https://evil.test#@" + HOST, false},
      {"https://" + percent_encoded(HOST + ".evil.test") + "/", false},
      {"https://sub.orvane.localhost/", false},
      {"ws://orvane.localhost/", false},
      {"ftp://" + HOST + "/", false},
      {"ws://" + HOST + "/", false},
      {"wss://" + HOST + "/", false},
      {"file:///etc/passwd", false},
      {"file://" + HOST + "/app", false},
      {"mailto:someone@example.com", false},
      {"tel:+15550100", false},
      {"javascript:alert(1)", false},
      {"https://0x7f.1/", false},
      {"https://[0:0::1]/", false},
      {"https://b\xc3\xbc"
       "cher.example/",
       false},
      {"https://localhost/", false},
      {"foo://" + HOST + "/", false},
  };
  for (const auto& [url, in_app] : cases) EXPECT_EQ(verdict(url), in_app) << url;
}

// Only the scheme and the host decide: however the rest of the address is dressed, the verdict
// is the one the pair (scheme, host) earns.
TEST(IsAllowedUrl, DependsOnSchemeAndHostAlone) {
  // Thirteen schemes, eight hosts and eight dressings are combined in full, which makes 832 texts.
  const std::vector<std::string> schemes = {"https", "http",  "ws",        "wss",    "ftp",
                                            "file",  "about", "data",      "orvane", "mailto",
                                            "tel",   "foo",   "javascript"};
  const std::vector<std::string> hosts = {HOST,          upper_case(HOST), HOST + ".",
                                          "www." + HOST, "evil.test",      "orvane.localhost",
                                          "127.0.0.1",   "[::1]"};
  const std::vector<std::pair<std::string, std::string>> dressings = {
      {"", ""},       {"", ":8443"}, {"user:pw@", ""}, {"u@", ":1"},
      {"", "/app/x"}, {"", "/?q=1"}, {"", "/#frag"},   {"a:b@", ":99/p?q#f"}};
  int in_app_seen = 0;
  for (const auto& scheme : schemes) {
    for (const auto& host : hosts) {
      for (const auto& [before, after] : dressings) {
        const std::string text = scheme + "://" + before + host + after;
        auto url = shell::parse_url(text);
        // A combination that does not parse has no scheme or host to judge and is left out.
        if (!url) continue;
        // The expectation uses what the parser reports, not the pieces put in, because the parser
        // may change them: the upper-case host under https counts as the service.
        const bool service = url->scheme == "https" && url->host == HOST;
        const bool local_scheme =
            url->scheme == "about" || url->scheme == "data" || url->scheme == "orvane";
        const bool expected = service || local_scheme;
        EXPECT_EQ(is_allowed_url(*url), expected) << text;
        // Adds one for an expected true and nothing for false.
        in_app_seen += expected;
      }
    }
  }
  // Fails if the loop skipped or refused everything, in which case the comparisons above would
  // have shown little.
  EXPECT_GT(in_app_seen, 0);
}

using shell::NavigationVerdict;
using shell::Requester;

// The application with its hand-off allowance, as the program assembles it.
struct Program : FakeApp {
  // Done on construction, so the budget is in place before a test sends its first request. Each
  // Program has a budget of its own, and hand-offs in one do not count against another.
  Program() { state_objects.manage<HandoffBudget>(); }
};

// The usual document on show when a request arrives; OWN_PAGE stands in for it where the rule
// depends on one of the program's own pages being shown.
const std::string SERVICE_PAGE = std::string(APP_URL) + "/matters";
const std::string OWN_PAGE = std::string(LOCAL_ORIGIN) + "/offline.html";

// A request as the shell makes it: the one whose document moves started it, and a click is the
// user's latest, a moment ago.
shell::NavigationRequest asked(const std::string& url, Requester from, bool clicked,
                               const std::string& current) {
  // Static, so the serial keeps growing across all tests in this program and no two clicked
  // requests pass for the same click.
  static std::uint64_t serial = 0;
  shell::NavigationRequest request;
  request.url = url;
  request.from = from;
  request.user_gesture = clicked;
  request.current_document = current;
  // Requester and starter agree by default; a test about a frame that moves the page overwrites
  // this field afterwards.
  request.started_by = from;
  // Without a click the activation keeps its initial value. The time comes from HandoffClock, so
  // it is on the same clock as the hand-off code's own type.
  if (clicked) request.activation = shell::UserActivation{++serial, HandoffClock::now()};
  return request;
}

struct NavigationCase {
  std::string url;
  Requester from;
  bool clicked;
  NavigationVerdict verdict;
  // Holds addresses as the parser writes them, not as the request spelled them, and is empty if
  // nothing may leave.
  Texts opened;  // what reaches the default browser
  // Comes last with a default, so that only rows which depend on the current document have to name
  // it.
  std::string current = SERVICE_PAGE;
};

// The verdict and the hand-off are separate results. A page that asks for another site gets stop
// while the address goes to the browser, and an unknown requester gets decide_later with nothing
// opened, even after a click.
TEST(HandleNavigation, DecidesEachRequestByAddressRequesterAndClick) {
  const auto page = Requester::page, frame = Requester::frame, unknown = Requester::unknown;
  const auto proceed = NavigationVerdict::proceed, stop = NavigationVerdict::stop,
             later = NavigationVerdict::decide_later;
  const std::string elsewhere = "https://elsewhere.test/a?b=1#c";
  // Some rows differ in a single input. The data: document proceeds over OWN_PAGE but stops over
  // another site's page, and mailto: leaves with a click but not without one. The opened text
  // shows the parser's work: the space becomes %20, the quotes become %22 and HTTP becomes http.
  const std::vector<NavigationCase> cases = {
      // The service and the program's own pages stay, whoever asks.
      {std::string(APP_URL), unknown, false, proceed, {}},
      {"https://" + upper_case(HOST) + "/app", page, false, proceed, {}},
      {"about:blank", frame, false, proceed, {}},
      {OWN_PAGE, unknown, false, proceed, {}},
      {"blob:https://" + HOST + "/6f1c", page, false, proceed, {}},
      {"data:text/html,<p>x</p>", unknown, false, proceed, {}},
      {"data:text/html,<p>x</p>", page, false, proceed, {}, OWN_PAGE},
      // Who asks for another site decides: a frame loads it in place, the page hands it over.
      {elsewhere, unknown, true, later, {}},
      {elsewhere, frame, false, proceed, {}},
      {elsewhere, page, false, stop, {elsewhere}},
      {elsewhere, page, true, stop, {elsewhere}},
      {"http://" + HOST + "/app", unknown, false, later, {}},
      {"http://" + HOST + "/app", page, false, stop, {"http://" + HOST + "/app"}},
      {"HTTP://" + HOST + "/app?x=1#y", page, false, stop, {"http://" + HOST + "/app?x=1#y"}},
      {"https://example.com/a b?q=\"x\"#f",
       page,
       false,
       stop,
       {"https://example.com/a%20b?q=%22x%22#f"}},
      {"https://evil.test\\@" + HOST, page, false, stop, {"https://evil.test/@" + HOST}},
      // A blob of another site may be a frame's document, never the page's, and never leaves.
      {"blob:https://evil.test/6f1c", unknown, false, later, {}},
      {"blob:https://evil.test/6f1c", frame, true, proceed, {}},
      {"blob:https://evil.test/6f1c", page, true, stop, {}},
      // A data: document as the page only in place of one of the program's own.
      {"data:text/html,<p>x</p>", page, true, stop, {}, "https://elsewhere.test/"},
      // Other programs' schemes need a click, from the page or a frame alike.
      {"mailto:someone@example.com?subject=Hi there",
       unknown,
       true,
       stop,
       {"mailto:someone@example.com?subject=Hi%20there"}},
      {"tel:+15550100", unknown, true, stop, {"tel:+15550100"}},
      {"lawtool://matter/42?open=1", unknown, true, stop, {"lawtool://matter/42?open=1"}},
      {"mailto:someone@example.com", unknown, false, stop, {}},
      {"mailto:someone@example.com", page, false, stop, {}},
      {"ssh://files.example/", unknown, false, stop, {}},
      // Some never leave, click or not.
      {"file:///etc/passwd", page, true, stop, {}},
      {"javascript:alert(1)", page, true, stop, {}},
      {"about:blank", page, true, proceed, {}},
  };
  for (const auto& c : cases) {
    // A new application for the row starts with no opened addresses and an unused budget.
    Program app;
    const shell::NavigationRequest request = asked(c.url, c.from, c.clicked, c.current);
    EXPECT_EQ(handle_navigation(app, request), c.verdict) << c.url;
    // Needed beside the verdict, since stop alone does not tell whether the address was handed
    // over or dropped.
    EXPECT_EQ(app.opened_urls, c.opened) << c.url;
  }
}

// A failed start must not turn into loading the site in the window. The fake records the address
// even when it fails, which proves that the attempt was made.
TEST(HandleNavigation, StaysStoppedWhenTheBrowserCannotBeStarted) {
  Program app;
  app.opener_fails = true;
  EXPECT_EQ(
      handle_navigation(app, asked("https://example.com/", Requester::page, false, SERVICE_PAGE)),
      NavigationVerdict::stop);
  EXPECT_EQ(app.opened_urls, Texts{"https://example.com/"});
}

// The requests come from the page and carry a click, so only the text can be the reason for the
// refusal. Port 99999 is above the limit of 65535, "/app/tasks" is relative with nothing to
// resolve it against, and the byte FF cannot occur in UTF-8.
TEST(HandleNavigation, RefusesTextThatIsNoUrlWithoutHandingItAnywhere) {
  Program app;
  for (const std::string& url : Texts{std::string(), "not a url", "https://" + HOST + ":99999/",
                                      "/app/tasks", "https://" + HOST + "/\xff"})
    EXPECT_EQ(handle_navigation(app, asked(url, Requester::page, true, SERVICE_PAGE)),
              NavigationVerdict::stop)
        << url;
  // One application serves all the texts, so this single check covers them together.
  EXPECT_TRUE(app.opened_urls.empty());
}

// The page's own document, moved by one of its frames or by someone the shell cannot name: the
// rules of a frame, so nothing leaves without a fresh click.
TEST(HandleNavigation, AMoveOfThePageThatAFrameStartedNeedsAClick) {
  Program app;
  auto moved = [&](Requester started_by, bool clicked, const std::string& url) {
    // The document that moves is the page's, but the starter is replaced, which separates this
    // case from a page that moves itself and needs no click.
    shell::NavigationRequest request = asked(url, Requester::page, clicked, SERVICE_PAGE);
    request.started_by = started_by;
    return handle_navigation(app, request);
  };
  // Two starters and three addresses make six moves without a click. The first two addresses are
  // close to the service but differ from it in host or scheme.
  for (const Requester started_by : {Requester::frame, Requester::unknown})
    for (const std::string& url :
         Texts{"https://www." + HOST + "/x", "http://" + HOST + "/x", "https://evil.example/1"})
      EXPECT_EQ(moved(started_by, false, url), NavigationVerdict::stop) << url;
  // Must come before the clicked move below, which adds an address to the same list.
  EXPECT_TRUE(app.opened_urls.empty());
  // The click lets the address out to the browser, yet the window itself still does not move,
  // hence stop.
  EXPECT_EQ(moved(Requester::frame, true, "https://evil.example/clicked"), NavigationVerdict::stop);
  EXPECT_EQ(app.opened_urls, Texts{"https://evil.example/clicked"});
}

// The exact script expected in the main window. It always names the plain host, so a port or a
// different spelling in the request must not survive: a request for port 8443 still ends at
// "/app/files" on the host alone.
std::string navigation_script(const std::string& path) {
  return "window.location.href = \"https://" + HOST + path + "\"";
}

// No row carries a click, since the page itself may ask without one.
TEST(HandleNewWindow, ShowsTheServicePathInTheMainWindowWithoutQueryOrFragment) {
  // Only the path is kept, and an address without one yields "/".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://" + HOST + "/app/tasks?filter=mine#top", "/app/tasks"},
      {"https://" + upper_case(HOST) + ":8443/app/files", "/app/files"},
      {"https://" + HOST, "/"},
      // Quotes and backslashes cannot leave the script's string: the parser encodes the one and
      // reads the other as a slash.
      {"https://" + HOST + "/a\"b\\c", "/a%22b/c"},
  };
  for (const auto& [url, path] : cases) {
    Program app;
    auto& main = app.add_window("main");
    // False denies the new window in all these tests; what happens instead shows in the scripts
    // and the opened addresses.
    EXPECT_FALSE(handle_new_window(app, asked(url, Requester::page, false, SERVICE_PAGE))) << url;
    EXPECT_EQ(main.view.scripts, Texts{navigation_script(path)}) << url;
    EXPECT_TRUE(app.opened_urls.empty()) << url;
  }
}

// A frame nobody clicked moves nothing and opens nothing; a click in it does.
TEST(HandleNewWindow, AFrameNeedsAClick) {
  const std::string service = "https://" + HOST + "/app/tasks";
  // A requester that the shell cannot name is held to the same rule as a frame.
  for (const Requester from : {Requester::frame, Requester::unknown}) {
    Program app;
    auto& main = app.add_window("main");
    // One address for the main window, one for the browser and one for another program: without a
    // click, none of them has any effect.
    for (const std::string& url : Texts{service, "https://elsewhere.test/", "mailto:a@b.example"})
      EXPECT_FALSE(handle_new_window(app, asked(url, from, false, SERVICE_PAGE))) << url;
    EXPECT_TRUE(main.view.scripts.empty());
    EXPECT_TRUE(app.opened_urls.empty());

    // Runs in the same application as the requests above, so the exact lists below also show that
    // those left nothing behind.
    EXPECT_FALSE(handle_new_window(app, asked(service, from, true, SERVICE_PAGE)));
    EXPECT_FALSE(
        handle_new_window(app, asked("https://elsewhere.test/", from, true, SERVICE_PAGE)));
    EXPECT_EQ(main.view.scripts, Texts{navigation_script("/app/tasks")});
    EXPECT_EQ(app.opened_urls, Texts{"https://elsewhere.test/"});
  }
}

// The second address carries the service's name only as user info and belongs to evil.test; the
// third has the right host under http. Neither may reach the main window.
TEST(HandleNewWindow, SendsOtherSitesToTheBrowser) {
  for (const std::string& url :
       std::vector<std::string>{"https://example.com/x?y=1#z", "https://" + HOST + "@evil.test/app",
                                "http://" + HOST + "/app", "mailto:a@example.com"}) {
    Program app;
    auto& main = app.add_window("main");
    EXPECT_FALSE(handle_new_window(app, asked(url, Requester::page, true, SERVICE_PAGE))) << url;
    // The browser must receive the parser's serialised form. Parsing here is dereferenced
    // unchecked, so addresses added to this list have to be valid.
    EXPECT_EQ(app.opened_urls, Texts{shell::parse_url(url)->serialize()}) << url;
    EXPECT_TRUE(main.view.scripts.empty()) << url;
  }
}

TEST(HandleNewWindow, IgnoresInAppAddressesThatAreNotOnTheService) {
  for (const std::string& url :
       Texts{"about:blank", "data:text/html,<p>x</p>", "blob:https://" + HOST + "/6f1c",
             std::string(LOCAL_ORIGIN) + "/offline.html", "about://x/app",
             "blob:https://evil.test/6f1c", "file:///etc/passwd"}) {
    Program app;
    auto& main = app.add_window("main");
    EXPECT_FALSE(handle_new_window(app, asked(url, Requester::page, true, SERVICE_PAGE))) << url;
    EXPECT_TRUE(main.view.scripts.empty()) << url;
    EXPECT_TRUE(app.opened_urls.empty()) << url;
  }
}

TEST(HandleNewWindow, DeniesQuietlyWhenNothingCanBeShown) {
  // With no window to show it in, a service address is dropped and not sent to the browser
  // instead.
  Program no_window;
  EXPECT_FALSE(handle_new_window(
      no_window, asked("https://" + HOST + "/app/tasks", Requester::page, true, "")));
  EXPECT_TRUE(no_window.opened_urls.empty());

  // The opener fails here, but the attempt is still recorded, and the main window must not take
  // over the address.
  Program no_browser;
  auto& main = no_browser.add_window("main");
  no_browser.opener_fails = true;
  EXPECT_FALSE(
      handle_new_window(no_browser, asked("https://example.com/", Requester::page, true, "")));
  EXPECT_EQ(no_browser.opened_urls, Texts{"https://example.com/"});
  EXPECT_TRUE(main.view.scripts.empty());

  // Port 70000 is out of range, so the text does not parse and neither the browser nor the window
  // may see it, although its host is the service's.
  Program garbage;
  auto& garbage_main = garbage.add_window("main");
  EXPECT_FALSE(handle_new_window(
      garbage, asked("https://" + HOST + ":70000/app", Requester::page, true, "")));
  EXPECT_TRUE(garbage.opened_urls.empty());
  EXPECT_TRUE(garbage_main.view.scripts.empty());
}

}  // namespace
}  // namespace orvane
