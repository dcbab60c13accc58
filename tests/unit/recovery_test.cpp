/*
 * Pins down what follows when a page cannot be loaded or stops: when to try again, which embedded
 * page stands in for it, and where that page's button leads. The address of the failed page is
 * written into a script inside an HTML attribute, so the helpers here undo both layers of escaping
 * as a browser would, and the tests compare the address that comes out with the one that went in.
 * Expected pages come from the built-in table, while the refusals use small tables made on the
 * spot. Links meant for the browser and addresses of the offline page are checked on their own.
 */
#include "window/recovery.h"

#include <gtest/gtest.h>

#include <climits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "brotli_test_support.h"
#include "config/service.h"
#include "shell/recovery.h"
#include "shell/url.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using shell::PageFailure;
using shell::PageTrouble;

// Both come from the program's own constants, so the tables follow along if the service's address
// changes.
const std::string HOST(APP_HOST);
const std::string HOME(APP_URL);

// The rest is appended unescaped, which lets tests build hostile addresses. It must begin with a
// slash or another character that ends the host, or it would become part of the host name.
std::string on_service(const std::string& rest) {
  return "https://" + HOST + rest;
}

// From the second attempt on the delay is 30 s times a power of two: attempt 4 gives 240 s,
// attempt 5 would give 480 s and is held at 300 s. The huge counts make sure that the doubling is
// capped before it can overflow, UINT_MAX being where even adding one would wrap to zero.
TEST(RetryDelay, SoonAtFirstThenEvery30SecondsDoublingUpToFiveMinutes) {
  const std::vector<std::pair<unsigned, std::chrono::seconds>> cases = {
      {0, 5s},   {1, 30s},  {2, 60s},   {3, 120s},    {4, 240s},
      {5, 300s}, {6, 300s}, {40, 300s}, {1000, 300s}, {UINT_MAX, 300s},
  };
  for (const auto& [attempt, delay] : cases)
    EXPECT_EQ(shell::retry_delay(attempt), delay) << attempt;
}

TEST(RetryRule, OutagesRetryOnBothCertificatesOnANewNetworkStoppedPagesNever) {
  const auto unreachable = shell::retry_rule(PageTrouble::unreachable);
  EXPECT_TRUE(unreachable.on_timer);
  EXPECT_TRUE(unreachable.on_network_change);
  // The one trouble where the two switches differ: waiting alone starts no new attempt, a change
  // of network does.
  const auto certificate = shell::retry_rule(PageTrouble::certificate);
  EXPECT_FALSE(certificate.on_timer);
  EXPECT_TRUE(certificate.on_network_change);
  const auto unavailable = shell::retry_rule(PageTrouble::unavailable);
  EXPECT_TRUE(unavailable.on_timer);
  EXPECT_TRUE(unavailable.on_network_change);
  const auto stopped = shell::retry_rule(PageTrouble::stopped);
  EXPECT_FALSE(stopped.on_timer);
  EXPECT_FALSE(stopped.on_network_change);
}

// The limit itself counts as long enough: 59999 ms after the last reload is refused, 60 s is
// allowed. Without an earlier reload there is nothing to wait for.
TEST(ReloadsByItself, OnceAMinuteAtMost) {
  // A fixed moment keeps the test independent of the real clock, and the 24 hours leave room to
  // subtract from it without going below the clock's zero.
  const auto now = std::chrono::steady_clock::time_point() + 24h;
  const std::vector<std::pair<std::optional<std::chrono::steady_clock::time_point>, bool>> cases = {
      {std::nullopt, true},   {now, false},      {now - 1s, false},
      {now - 59999ms, false}, {now - 60s, true}, {now - 10min, true},
  };
  // On failure this prints the age of the last reload in clock ticks, or -1 when there was none.
  for (const auto& [last, reloads] : cases)
    EXPECT_EQ(shell::reloads_by_itself(last, now), reloads) << (last ? (now - *last).count() : -1);
}

TEST(LocationReplaceScript, CarriesAnyAddressAsOneAsciiStringLiteral) {
  EXPECT_EQ(shell::location_replace_script(on_service("/app/matters")),
            "window.location.replace(\"" + on_service("/app/matters") + "\")");
  const std::string prefix = "window.location.replace(";
  // Each address holds something that could break out of a string, a script element or a line;
  // U+2028 and U+2029 are there because older script engines treat them as line ends inside a
  // literal.
  for (const std::string& address :
       {on_service("/a\"b\\c"), on_service("/x</script><script>alert(1)</script>"),
        on_service("/line\nbreak\r\u2028\u2029end"), on_service("/caf\xC3\xA9")}) {
    const std::string script = shell::location_replace_script(address);
    ASSERT_TRUE(script.starts_with(prefix) && script.ends_with(")")) << script;
    // Cuts off the call and its closing parenthesis but keeps the quotes, which the JSON parser
    // below needs.
    const std::string literal = script.substr(prefix.size(), script.size() - prefix.size() - 1);
    // Where char is signed, bytes from 0x80 up are negative and fail the first comparison; where
    // it is unsigned they fail the second.
    for (const char c : literal)
      EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "not plain ASCII in " << literal;
    // A JSON string in plain ASCII means the same to a script engine, so parsing it shows which
    // address the script would really go to.
    EXPECT_EQ(nlohmann::json::parse(literal).get<std::string>(), address);
  }
}

// What comes back is the parsed address written out again, not the text given: the host in lower
// case, the default port dropped and the space as %20. Schemes other than http and https are
// refused, even a blob address that has one of the service inside it.
TEST(LinkForBrowser, OnlyWebPagesWithAHost) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {on_service("/app/matters?x=1#y"), on_service("/app/matters?x=1#y")},
      {"https://elsewhere.test/page", "https://elsewhere.test/page"},
      {"http://ELSEWHERE.test:80/a b", "http://elsewhere.test/a%20b"},
      {"HTTPS://" + HOST + "/x", on_service("/x")},
      {"javascript:alert(1)", std::nullopt},
      {"data:text/html,<b>x</b>", std::nullopt},
      {"blob:" + on_service("/0b1c"), std::nullopt},
      {"about:blank", std::nullopt},
      {"orvane://localhost/offline.html", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"mailto:someone@example.com", std::nullopt},
      {"https://", std::nullopt},
      {"not a link", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [link, expected] : cases)
    EXPECT_EQ(shell::link_for_browser(link), expected) << link;
}

// A stand-in page as served at its own address, its button going to the service.
std::string stored(std::string_view key) {
  // Either step may come back empty-handed; the result is then empty text, which fails the
  // comparisons instead of crashing the test.
  return with_retry_address(EmbeddedPageTable::built_in().page(key).value_or(""), APP_URL)
      .value_or("");
}

// The script of a page's one button, as the browser reads it: the attribute's character
// references resolved.
std::string button_script(const std::string& page) {
  const std::string start = "<button type=\"button\" onclick=\"";
  const auto at = page.find(start);
  // A page with no such button, or with two, gives an empty script, so a second button cannot go
  // unnoticed.
  if (at == std::string::npos || page.find(start, at + 1) != std::string::npos) return "";
  const auto from = at + start.size();
  // The value ends at the next double quote, as it does for a browser. A quote let through from
  // the address would cut the script short and fail the test.
  const std::string raw = page.substr(from, page.find('"', from) - from);
  std::string value;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    value += raw[i];
    // The ampersand has just been added, so skipping four more characters resolves the reference
    // exactly once: "&amp;quot;" becomes "&quot;" and not a quote. Other references are left as
    // they stand.
    if (raw.compare(i, 5, "&amp;") == 0) i += 4;
  }
  return value;
}

// The address that a button's "location.replace('...')" goes to, with its \xHH escapes read
// as the script engine reads them; empty when the script is anything else.
std::string button_address(const std::string& script) {
  const std::string prefix = "location.replace('";
  const std::string suffix = "')";
  if (!script.starts_with(prefix) || !script.ends_with(suffix)) return "";
  const std::string literal =
      script.substr(prefix.size(), script.size() - prefix.size() - suffix.size());
  std::string address;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    if (literal[i] == '\'' || literal[i] == '"') return "";  // would end the string or attribute
    if (literal[i] == '\\') {
      // Only the \xHH form is accepted, and both digits must be there: in a literal of just "\x2"
      // the index 3 is already past the end.
      if (literal.compare(i, 2, "\\x") != 0 || i + 3 >= literal.size()) return "";
      address += static_cast<char>(std::stoi(literal.substr(i + 2, 2), nullptr, 16));
      // Three here and one from the loop pass the four characters of the escape, so \x26 adds a
      // single ampersand.
      i += 3;
    } else {
      address += literal[i];
    }
  }
  return address;
}

// Where the key is null no page is expected, and the address is not looked at.
struct StandInCase {
  PageTrouble trouble;
  std::string url;
  const char* key;      // the stored page it is made from; null: none
  std::string address;  // where its button goes
};

// The scheme and the whole host must match, so http, or the service's host followed by another
// domain, gets no page. A stopped page is the exception: it gets one whatever its address was, and
// its button falls back to the home address.
TEST(StandInPage, TheServicesFailuresGetAPageWhoseButtonGoesBackToTheSameAddress) {
  const std::vector<StandInCase> cases = {
      {PageTrouble::unreachable, on_service("/app/matters"), "/offline.html",
       on_service("/app/matters")},
      {PageTrouble::unreachable, on_service("/app/matters?open=1&sort=due#list"), "/offline.html",
       on_service("/app/matters?open=1&sort=due#list")},
      {PageTrouble::certificate, on_service("/app"), "/certificate.html", on_service("/app")},
      {PageTrouble::unavailable, on_service("/app/billing"), "/unavailable.html",
       on_service("/app/billing")},
      {PageTrouble::unavailable, "https://status.elsewhere.test/", nullptr, ""},
      {PageTrouble::stopped, on_service("/app/tasks"), "/stopped.html", on_service("/app/tasks")},
      // A stopped page that was not the service's goes home.
      {PageTrouble::stopped, "orvane://localhost/offline.html", "/stopped.html", HOME},
      {PageTrouble::stopped, "about:blank", "/stopped.html", HOME},
      {PageTrouble::stopped, "", "/stopped.html", HOME},
      // Only the service's failures are the program's to explain.
      {PageTrouble::unreachable, "https://elsewhere.test/app", nullptr, ""},
      {PageTrouble::unreachable, "http://" + HOST + "/app", nullptr, ""},
      {PageTrouble::unreachable, "https://" + HOST + ".elsewhere.test/app", nullptr, ""},
      {PageTrouble::certificate, "https://elsewhere.test/", nullptr, ""},
      {PageTrouble::unreachable, "orvane://localhost/offline.html", nullptr, ""},
      {PageTrouble::unreachable, "not an address", nullptr, ""},
      {PageTrouble::certificate, "", nullptr, ""},
  };
  for (const StandInCase& c : cases) {
    SCOPED_TRACE(c.url);
    const auto page = stand_in_page(PageFailure{c.trouble, c.url});
    if (!c.key) {
      EXPECT_FALSE(page);
      continue;
    }
    ASSERT_TRUE(page);
    const std::string original = stored(c.key);
    EXPECT_EQ(button_address(button_script(*page)), c.address);
    // Nothing else of the page changes.
    const std::string button = "location.replace('" + HOME + "')";
    // Both pages are compared up to the start of the button's script, and below from the end of
    // it, since the addresses between them differ in length.
    EXPECT_EQ(page->substr(0, page->find("location.replace(")),
              original.substr(0, original.find(button)));
    // Stepping back two characters keeps the closing "')" of the original, so that both remainders
    // begin at the same place.
    EXPECT_EQ(page->substr(page->find("')\">")),
              original.substr(original.find(button) + button.size() - 2));
  }
}

TEST(StandInPage, AHostileAddressEndsNeitherTheScriptNorTheAttribute) {
  // Quotes, brackets, ampersands and escapes in every part of an address of the service; the web
  // view reports whatever address a page sent the window to.
  const std::vector<std::string> urls = {
      on_service("/app/'onmouseover='alert(1)"),
      on_service("/app/\"><script>alert(1)</script>"),
      on_service("/app?q=');alert(1);('&amp;x=&quot;"),
      on_service("/app#'\\x27\\');alert(1)//"),
      on_service("/app/%27%22%3C"),
      on_service("/app\\..\\..\\x"),
      on_service("/app/\xE2\x80\xA8/caf\xC3\xA9"),
  };
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    const auto page = stand_in_page(PageFailure{PageTrouble::unreachable, url});
    ASSERT_TRUE(page);
    const auto parsed = shell::parse_url(url);
    ASSERT_TRUE(parsed);
    // The expected value is the parsed address, not the raw text, because parsing may encode or
    // rewrite parts of what the web view reported.
    EXPECT_EQ(button_address(button_script(*page)), parsed->serialize());
    // The embedded page has no script element of its own, so one found here could only have come
    // from the address.
    EXPECT_EQ(page->find("<script"), std::string::npos);
  }
}

using test::compress;

// The retry address must occur exactly once as a button's target. One altered page has a second
// such button, the other has none, and both are refused rather than shown with a button that leads
// elsewhere.
TEST(StandInPage, APageNotAsBuiltIsNotShown) {
  const std::string offline = EmbeddedPageTable::built_in().page("/offline.html").value_or("");
  const std::string button = "location.replace('" + std::string(RETRY_ADDRESS) + "')";
  std::string twice = offline;
  twice.insert(twice.find("</div>"), "<button onclick=\"" + button + "\">x</button>");
  std::string none = offline;
  none.replace(none.find(button), button.size(), "location.reload()");
  const PageFailure failure{PageTrouble::unreachable, on_service("/app")};
  for (const std::string& page : {twice, none}) {
    const auto bytes = compress(page);
    EXPECT_FALSE(stand_in_page(failure, EmbeddedPageTable({{"/offline.html", bytes}})));
  }
  const auto bytes = compress(offline);
  // The counterpart to the refusals: the unaltered page passes through the same compression and is
  // accepted, so it was the alterations that counted above.
  EXPECT_TRUE(stand_in_page(failure, EmbeddedPageTable({{"/offline.html", bytes}})));
  // Missing or damaged pages leave the failure to the web view.
  EXPECT_FALSE(stand_in_page(failure, EmbeddedPageTable()));
  // The first nine bytes are only the beginning of a compressed page and cannot be unpacked to the
  // whole.
  EXPECT_FALSE(stand_in_page(PageFailure{PageTrouble::stopped, on_service("/app")},
                             EmbeddedPageTable({{"/stopped.html", {bytes.data(), 9}}})));
}

// Other spellings of the same page count too: without the extension, with a trailing slash, a
// query or a fragment, or with %6F for the letter o. The path is case-sensitive, and the host must
// match as a whole, which "localhostile" checks. Other embedded pages wait for nothing, nor does a
// page of that name on the service.
TEST(StandsInFor, TheOfflinePageOfTheStartWaitsForTheHome) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"orvane://localhost/offline.html", HOME},
      {"orvane://localhost/offline", HOME},
      {"orvane://localhost/offline.html/", HOME},
      {"orvane://localhost/offline.html?x=1#top", HOME},
      {"orvane://localhost/%6Fffline.html", HOME},
      {"orvane://localhost/", std::nullopt},
      {"orvane://localhost", std::nullopt},
      {"orvane://localhost/index.html", std::nullopt},
      {"orvane://localhost/certificate.html", std::nullopt},
      {"orvane://localhost/stopped.html", std::nullopt},
      {"orvane://localhost/Offline.html", std::nullopt},
      {"orvane://localhostile/offline.html", std::nullopt},
      {"orvane://localhost.elsewhere.test/offline.html", std::nullopt},
      {on_service("/offline.html"), std::nullopt},
      {on_service("/app"), std::nullopt},
      {"about:blank", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(stands_in_for(url), expected) << url;
}

}  // namespace
}  // namespace orvane
