#include "window/navigation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_shell.h"
#include "orvane/build_config.h"

namespace orvane {
namespace {

using testing::FakeApp;

const std::string HOST(APP_HOST);
using Texts = std::vector<std::string>;

std::string upper_case(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Every letter and digit in its full-width form, which host mapping folds back to ASCII.
std::string full_width(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum) {
      out += c;
      continue;
    }
    const unsigned code = 0xFF00u + static_cast<unsigned>(c) - 0x20u;
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

std::string percent_encoded(const std::string& text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    out += '%';
    out += digits[c >> 4];
    out += digits[c & 0xF];
  }
  return out;
}

bool verdict(const std::string& text) {
  auto url = shell::parse_url(text);
  EXPECT_TRUE(url) << text;
  return url && is_allowed_url(*url);
}

struct Case {
  std::string url;
  bool in_app;
};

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
      {std::string(LOCAL_ORIGIN) + "/offline.html", true},
      {std::string(LOCAL_ORIGIN) + "/", true},
      {"https://orvane.localhost/", true},
      {"http://orvane.localhost/offline.html", true},
      {"https://ORVANE.LOCALHOST/index.html", true},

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
  const std::vector<std::string> schemes = {"https",  "http",  "ws",   "wss",       "ftp",
                                            "file",   "about", "blob", "data",      "orvane",
                                            "mailto", "tel",   "foo",  "javascript"};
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
        if (!url) continue;
        const bool service = url->scheme == "https" && url->host == HOST;
        const bool local_host =
            (url->scheme == "http" || url->scheme == "https") && url->host == "orvane.localhost";
        const bool local_scheme = url->scheme == "about" || url->scheme == "blob" ||
                                  url->scheme == "data" || url->scheme == "orvane";
        const bool expected = service || local_host || local_scheme;
        EXPECT_EQ(is_allowed_url(*url), expected) << text;
        in_app_seen += expected;
      }
    }
  }
  EXPECT_GT(in_app_seen, 0);
}

TEST(HandleNavigation, LetsInAppAddressesProceedAndOpensNothing) {
  FakeApp app;
  for (const std::string& url : Texts{std::string(APP_URL), "https://" + upper_case(HOST) + "/app",
                                      "about:blank", std::string(LOCAL_ORIGIN) + "/offline.html"})
    EXPECT_TRUE(handle_navigation(app, url)) << url;
  EXPECT_TRUE(app.opened_urls.empty());
}

TEST(HandleNavigation, CancelsExternalAddressesAndHandsTheirSerializationToTheBrowser) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"HTTP://" + HOST + "/app?x=1#y", "http://" + HOST + "/app?x=1#y"},
      {"https://example.com/a b?q=\"x\"#f", "https://example.com/a%20b?q=%22x%22#f"},
      {"mailto:someone@example.com?subject=Hi there",
       "mailto:someone@example.com?subject=Hi%20there"},
      {"tel:+15550100", "tel:+15550100"},
      {"https://evil.test\\@" + HOST, "https://evil.test/@" + HOST},
      {"https://" + HOST + ":443@evil.test", "https://" + HOST + ":443@evil.test/"},
      {"https://" + HOST + "./app", "https://" + HOST + "./app"},
  };
  for (const auto& [url, opened] : cases) {
    FakeApp app;
    EXPECT_FALSE(handle_navigation(app, url)) << url;
    EXPECT_EQ(app.opened_urls, Texts{opened}) << url;
  }
}

TEST(HandleNavigation, StaysCancelledWhenTheBrowserCannotBeStarted) {
  FakeApp app;
  app.opener_fails = true;
  EXPECT_FALSE(handle_navigation(app, "https://example.com/"));
  EXPECT_EQ(app.opened_urls, Texts{"https://example.com/"});
}

TEST(HandleNavigation, RefusesTextThatIsNoUrlWithoutHandingItAnywhere) {
  FakeApp app;
  for (const std::string& url : Texts{std::string(), "not a url", "https://" + HOST + ":99999/",
                                      "/app/tasks", "https://" + HOST + "/\xff"})
    EXPECT_FALSE(handle_navigation(app, url)) << url;
  EXPECT_TRUE(app.opened_urls.empty());
}

std::string navigation_script(const std::string& path) {
  return "window.location.href = \"https://" + HOST + path + "\"";
}

TEST(HandleNewWindow, ShowsTheServicePathInTheMainWindowWithoutQueryOrFragment) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://" + HOST + "/app/tasks?filter=mine#top", "/app/tasks"},
      {"https://" + upper_case(HOST) + ":8443/app/files", "/app/files"},
      {"https://" + HOST, "/"},
      // Quotes and backslashes cannot leave the script's string: the parser encodes the one and
      // reads the other as a slash.
      {"https://" + HOST + "/a\"b\\c", "/a%22b/c"},
  };
  for (const auto& [url, path] : cases) {
    FakeApp app;
    auto& main = app.add_window("main");
    EXPECT_FALSE(handle_new_window(app, url)) << url;
    EXPECT_EQ(main.view.scripts, Texts{navigation_script(path)}) << url;
    EXPECT_TRUE(app.opened_urls.empty()) << url;
  }
}

TEST(HandleNewWindow, SendsOtherSitesToTheBrowser) {
  for (const std::string& url :
       std::vector<std::string>{"https://example.com/x?y=1#z", "https://" + HOST + "@evil.test/app",
                                "http://" + HOST + "/app", "mailto:a@example.com"}) {
    FakeApp app;
    auto& main = app.add_window("main");
    EXPECT_FALSE(handle_new_window(app, url)) << url;
    EXPECT_EQ(app.opened_urls, Texts{shell::parse_url(url)->serialize()}) << url;
    EXPECT_TRUE(main.view.scripts.empty()) << url;
  }
}

TEST(HandleNewWindow, IgnoresInAppAddressesThatAreNotOnTheService) {
  for (const std::string& url :
       Texts{"about:blank", "data:text/html,<p>x</p>", "blob:https://" + HOST + "/6f1c",
             std::string(LOCAL_ORIGIN) + "/offline.html", "https://orvane.localhost/offline.html",
             "about://x/app"}) {
    FakeApp app;
    auto& main = app.add_window("main");
    EXPECT_FALSE(handle_new_window(app, url)) << url;
    EXPECT_TRUE(main.view.scripts.empty()) << url;
    EXPECT_TRUE(app.opened_urls.empty()) << url;
  }
}

TEST(HandleNewWindow, DeniesQuietlyWhenNothingCanBeShown) {
  FakeApp no_window;
  EXPECT_FALSE(handle_new_window(no_window, "https://" + HOST + "/app/tasks"));
  EXPECT_TRUE(no_window.opened_urls.empty());

  FakeApp no_browser;
  auto& main = no_browser.add_window("main");
  no_browser.opener_fails = true;
  EXPECT_FALSE(handle_new_window(no_browser, "https://example.com/"));
  EXPECT_EQ(no_browser.opened_urls, Texts{"https://example.com/"});
  EXPECT_TRUE(main.view.scripts.empty());

  FakeApp garbage;
  auto& garbage_main = garbage.add_window("main");
  EXPECT_FALSE(handle_new_window(garbage, "https://" + HOST + ":70000/app"));
  EXPECT_TRUE(garbage.opened_urls.empty());
  EXPECT_TRUE(garbage_main.view.scripts.empty());
}

}  // namespace
}  // namespace orvane
