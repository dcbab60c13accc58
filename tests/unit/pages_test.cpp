/*
 * Checks the pages built into the program and how a request address is turned into one of them.
 * The BuiltInPages tests read each page after decompression and look for exact fragments of its
 * HTML. The ServeLocalPage tests send addresses through serve_local_page, first against the
 * built-in table and then against small tables made from bytes compressed on the spot, so that a
 * missing, damaged or oversized entry can be set up at will. Expected bodies of built-in pages
 * come from the same table that serves them, so only the BuiltInPages tests pin their wording.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brotli_test_support.h"
#include "config/pages.h"
#include "config/service.h"

namespace orvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

using test::compress;

// Copies the compressed bytes of a built-in page into a vector the test owns, so that it can cut
// or extend them. An unknown key fails the test but still returns, with an empty vector.
Bytes stored_copy(std::string_view key) {
  auto bytes = EmbeddedPageTable::built_in().stored(key);
  EXPECT_TRUE(bytes) << key;
  return bytes ? Bytes(bytes->begin(), bytes->end()) : Bytes{};
}

// A built-in page as the program serves it: a stand-in page's button goes to the service.
std::string built_in_page(std::string_view key) {
  auto page = EmbeddedPageTable::built_in().page(key);
  EXPECT_TRUE(page) << key;
  if (page && page->find(RETRY_ADDRESS) != std::string::npos)
    page = with_retry_address(std::move(*page), APP_URL);
  // An empty string stands for a page that is missing or that with_retry_address refused, so a
  // caller looking for a fragment fails its own check instead of reading an empty optional.
  return page.value_or("");
}

using Headers = std::vector<std::pair<std::string, std::string>>;

// Tests compare the whole list in order, so an additional header or a swapped pair fails them as
// much as a wrong type does.
Headers headers_for(std::string type) {
  return {{"Content-Type", std::move(type)},
          {"Access-Control-Allow-Origin", std::string(LOCAL_ORIGIN)}};
}

// Adds no slash of its own: url("") is the bare origin, and url("//") keeps both slashes.
std::string url(std::string_view path) {
  return std::string(LOCAL_ORIGIN) + std::string(path);
}

// Keys carry the leading slash, as they do in the table. The loops over this list cover a new page
// only once its key is added here.
const char* const ALL_PAGES[] = {"/index.html",   "/offline.html",   "/certificate.html",
                                 "/stopped.html", "/sent_away.html", "/unavailable.html"};

// Fragments are matched byte for byte, so a change of quoting, attribute order or spacing in a
// page fails here even where a browser would show the same thing. A page that came back empty
// fails every one of these checks.
TEST(BuiltInPages, AllAreStoredAndDecompressToHtmlDocuments) {
  for (const char* key : ALL_PAGES) {
    const std::string page = built_in_page(key);
    EXPECT_TRUE(page.starts_with("<!doctype html>")) << key;
    EXPECT_NE(page.find("<html lang=\"en\">"), std::string::npos) << key;
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos) << key;
    EXPECT_NE(page.find("<title>ORVANE</title>"), std::string::npos) << key;
    EXPECT_NE(page.find(":root{color-scheme:light dark}"), std::string::npos) << key;
    EXPECT_NE(
        page.find("@media (prefers-color-scheme:dark){body{background:#0e1114;color:#eef0f2}}"),
        std::string::npos)
        << key;
    EXPECT_NE(page.find("<h1>ORVANE</h1>"), std::string::npos) << key;
  }
}

// The search runs over the plain text of the page, so style rules are covered as well as tags. The
// space before src= and href= ties the match to the start of an attribute name. The button's
// location.replace is not in the list because it navigates on a click and loads nothing along with
// the page.
TEST(BuiltInPages, LoadNothingFromOutside) {
  for (const char* key : ALL_PAGES) {
    const std::string page = built_in_page(key);
    for (const char* reference :
         {" src=", " href=", "<link", "<script", "<img", "<iframe", "<object", "url(", "@import"})
      EXPECT_EQ(page.find(reference), std::string::npos) << key << ": " << reference;
    // Every placeholder of the build has been filled in.
    EXPECT_EQ(page.find("@APP"), std::string::npos) << key;
  }
}

TEST(BuiltInPages, SplashShowsTheSpinnerTheNameAndTheGreeting) {
  const std::string page = built_in_page("/index.html");
  EXPECT_NE(page.find("<div class=\"c\" id=\"c\"><div class=\"d\"></div><h1>ORVANE</h1>"
                      "<p>Opening your practice</p></div>"),
            std::string::npos);
  EXPECT_NE(page.find("animation:r 1s linear infinite"), std::string::npos);
  // The splash has no button and therefore no retry address, which is why built_in_page returns it
  // unfilled.
  EXPECT_EQ(page.find("<button"), std::string::npos);
}

TEST(BuiltInPages, OfflinePageExplainsAndItsButtonOpensTheService) {
  const std::string page = built_in_page("/offline.html");
  EXPECT_NE(page.find("<h2>You are offline</h2>"), std::string::npos);
  EXPECT_NE(page.find("<p>ORVANE needs an internet connection to open your practice. Check your "
                      "connection and try again. Nothing you have already saved is lost.</p>"),
            std::string::npos);
  // Replacing the page, so that going back from the service does not land on a page that
  // goes forward again by itself.
  EXPECT_NE(
      page.find("onclick=\"location.replace('" + std::string(APP_URL) + "')\">Try again</button>"),
      std::string::npos);
  EXPECT_NE(page.find("background:#005032"), std::string::npos);
}

// The pages that stand in for one the window could not show look exactly like the offline page:
// the same head and style, one heading, one paragraph and one button in the same box.
TEST(BuiltInPages, StandInPagesHaveTheOfflinePagesLook) {
  const std::string offline = built_in_page("/offline.html");
  // Everything before the body, style included, is compared as one string, so a change to the
  // offline page's head must be made in each page listed below as well.
  const std::string head = offline.substr(0, offline.find("<body>"));
  const std::vector<std::pair<const char*, std::string>> boxes = {
      {"/certificate.html",
       "<div class=\"c\"><h1>ORVANE</h1><h2>The secure connection could not be verified</h2><p>"},
      {"/stopped.html", "<div class=\"c\"><h1>ORVANE</h1><h2>ORVANE stopped unexpectedly</h2><p>"},
      {"/unavailable.html",
       "<div class=\"c\"><h1>ORVANE</h1><h2>Your practice is not available right now</h2><p>"},
  };
  for (const auto& [key, box] : boxes) {
    SCOPED_TRACE(key);
    const std::string page = built_in_page(key);
    EXPECT_EQ(page.substr(0, page.find("<body>")), head);
    EXPECT_NE(page.find("<body>\n" + box), std::string::npos);
    const auto button = page.find("<button type=\"button\" onclick=\"location.replace('" +
                                  std::string(APP_URL) + "')\">");
    EXPECT_NE(button, std::string::npos);
    // The search goes on one character past the button just found, so a second one after it is
    // caught. Had none been found, npos + 1 wraps to 0 and the whole page is searched.
    EXPECT_EQ(page.find("<button", button + 1), std::string::npos);
    EXPECT_TRUE(page.ends_with("</button></div>\n</body>\n</html>\n"));
  }
  // No way past a certificate that could not be verified: the one button tries again.
  EXPECT_NE(built_in_page("/certificate.html").find(">Try again</button>"), std::string::npos);
  EXPECT_NE(built_in_page("/stopped.html").find(">Reload</button>"), std::string::npos);
  EXPECT_NE(built_in_page("/unavailable.html").find(">Try again</button>"), std::string::npos);
}

// Reads the pages straight from the table, since built_in_page would already have replaced the
// address that is looked for here.
TEST(BuiltInPages, OnlyTheStandInPagesCarryTheRetryAddressAndEachOnce) {
  const auto& pages = EmbeddedPageTable::built_in();
  for (const char* key : {"/offline.html", "/certificate.html", "/stopped.html", "/sent_away.html",
                          "/unavailable.html"}) {
    const std::string page = pages.page(key).value_or("");
    // A filled result means that the placeholder occurred exactly once, because with_retry_address
    // gives nothing for two or for none, as the end of this test shows.
    EXPECT_TRUE(with_retry_address(page, APP_URL)) << key;
    EXPECT_NE(page.find("location.replace('" + std::string(RETRY_ADDRESS) + "')"),
              std::string::npos)
        << key;
  }
  EXPECT_EQ(pages.page("/index.html").value_or("").find(RETRY_ADDRESS), std::string::npos);
  // A page that carries the placeholder twice, or not at all, is not filled.
  const std::string twice = "<a>" + std::string(RETRY_ADDRESS) + std::string(RETRY_ADDRESS);
  EXPECT_FALSE(with_retry_address(twice, APP_URL));
  EXPECT_FALSE(with_retry_address("<p>no button</p>", APP_URL));
}

// The other tests build their expectation from APP_URL and hold for whatever host was configured.
// This one pins the literal address, so it can only hold when the default host is built in, and is
// skipped otherwise.
TEST(BuiltInPages, DefaultBuildPointsTheButtonAtTheDefaultService) {
  if (APP_HOST != "orvane.example") GTEST_SKIP() << "built for " << APP_HOST;
  EXPECT_NE(built_in_page("/offline.html").find("'https://orvane.example/app'"), std::string::npos);
}

struct PageCase {
  std::string request;
  const char* key;  // the built-in page expected in the answer
};

// The query or fragment is cut at whichever mark comes first, one trailing slash is dropped, and
// only then are escapes decoded: "/%6Fffline.html" becomes "offline.html" and is found, while
// "/offline.html%2F" becomes "offline.html/" and is not. Keys are case-sensitive. The origin must
// match as a whole, so "localhostile" does not pass for "localhost". Whatever finds no page is
// answered with the splash and status 200, not with an error.
TEST(ServeLocalPage, AnswersEveryRequestWithTheMatchingPageOrTheSplash) {
  const std::vector<PageCase> cases = {
      {url("/offline.html"), "/offline.html"},
      {url("/offline"), "/offline.html"},
      {url("/offline.html/"), "/offline.html"},
      {url("/offline.html?retry=1#top"), "/offline.html"},
      {url("/offline#top?x"), "/offline.html"},
      {url("/certificate.html"), "/certificate.html"},
      {url("/stopped"), "/stopped.html"},
      {url("/%6Fffline.html"), "/offline.html"},
      {url("/%6fffline"), "/offline.html"},
      {"/offline.html", "/offline.html"},  // a bare path, as some shells pass it
      {url(""), "/index.html"},
      {url("/"), "/index.html"},
      {url("?x=1"), "/index.html"},
      {url("/index.html"), "/index.html"},
      {url("/index"), "/index.html"},
      {url("/Offline.html"), "/index.html"},
      {url("/OFFLINE"), "/index.html"},
      {url("/nothing-here"), "/index.html"},
      {url("/logo.png"), "/index.html"},
      {url("//offline.html"), "/index.html"},
      {url("/offline.html%2F"), "/index.html"},
      {url("/%zz"), "/index.html"},
      {url("/%6"), "/index.html"},
      {url("/%"), "/index.html"},
      {url("/%ff"), "/index.html"},
      {url("/%00offline.html"), "/index.html"},
      {url("/../../etc/passwd"), "/index.html"},
      {url("/%2e%2e/%2e%2e/etc/passwd"), "/index.html"},
      {url("/..%2F..%2Fetc%2Fpasswd"), "/index.html"},
      {"orvane://localhostile/offline.html", "/index.html"},
      {"https://orvane.example/offline.html", "/index.html"},
      {"", "/index.html"},
  };
  for (const PageCase& c : cases) {
    const auto response = serve_local_page(c.request);
    EXPECT_EQ(response.status, 200) << c.request;
    EXPECT_EQ(response.headers, headers_for("text/html")) << c.request;
    EXPECT_EQ(response.body, built_in_page(c.key)) << c.request;
  }
}

// The extension is read from the decoded path without its query, so "/logo%2Esvg" and
// "/img/logo.svg?v=2" both count as SVG.
TEST(ServeLocalPage, SvgPathTakesItsTypeFromTheExtensionAndNotFromTheBody) {
  for (const char* path : {"/logo.svg", "/logo%2Esvg", "/img/logo.svg?v=2"}) {
    const auto response = serve_local_page(url(path));
    EXPECT_EQ(response.status, 200) << path;
    EXPECT_EQ(response.headers, headers_for("image/svg+xml")) << path;
    // None of these paths has an entry of its own, so the body is the splash, yet the header still
    // says SVG: the type follows the path asked for, not the page that answered.
    EXPECT_EQ(response.body, built_in_page("/index.html")) << path;
  }
  const Bytes svg = compress("<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
  const Bytes splash = stored_copy("/index.html");
  const EmbeddedPageTable pages({{"/logo.svg", svg}, {"/index.html", splash}});
  const auto response = serve_local_page(url("/logo.svg"), pages);
  EXPECT_EQ(response.headers, headers_for("image/svg+xml"));
  EXPECT_EQ(response.body, "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
}

// Leading white space and letter case are ignored, but a tag counts only when its name is complete
// and followed by a space or ">". So "<p>hello" is HTML, while "<pre>" is not taken for "<p",
// "<article>" not for "<a", and "<html" without its end is plain text. Markup further into the
// text does not count.
TEST(ServeLocalPage, TypeComesFromTheBodyOtherwise) {
  const std::vector<std::pair<std::string, const char*>> cases = {
      {"<!doctype html><p>x", "text/html"},
      {"\n\t <!DOCTYPE HTML PUBLIC \"x\">", "text/html"},
      {"<HTML>", "text/html"},
      {"<head>", "text/html"},
      {"<body class=x>", "text/html"},
      {"<script>", "text/html"},
      {"<p>hello", "text/html"},
      {"<a href=x>", "text/html"},
      {"<br>", "text/html"},
      {"<pre>x</pre>", "text/plain"},
      {"<article>", "text/plain"},
      {"<!doctype htmlx>", "text/plain"},
      {"<html", "text/plain"},
      {"plain text <html>", "text/plain"},
      {"", "text/plain"},
  };
  const Bytes splash = stored_copy("/index.html");
  for (const auto& [body, type] : cases) {
    const Bytes stored = compress(body);
    const EmbeddedPageTable pages({{"/page.txt", stored}, {"/index.html", splash}});
    const auto response = serve_local_page(url("/page.txt"), pages);
    EXPECT_EQ(response.status, 200) << body;
    EXPECT_EQ(response.headers, headers_for(type)) << body;
    // An empty page is still a page: its body comes back as "" and the splash does not take its
    // place.
    EXPECT_EQ(response.body, body);
  }
}

// The order is the exact key, then the key with ".html", then its "/index.html", then the splash.
// The first table lists its entries in the opposite order, so a match cannot come from their
// position. Each later table leaves out the previous winner to uncover the next candidate.
TEST(ServeLocalPage, TriesTheKeysInOrder) {
  const Bytes exact = compress("<p>exact");
  const Bytes with_extension = compress("<p>with extension");
  const Bytes directory = compress("<p>directory index");
  const Bytes splash = compress("<p>splash");
  const EmbeddedPageTable all({{"/docs/index.html", directory},
                               {"/docs.html", with_extension},
                               {"/docs", exact},
                               {"/index.html", splash}});
  EXPECT_EQ(serve_local_page(url("/docs"), all).body, "<p>exact");
  const EmbeddedPageTable no_exact(
      {{"/docs/index.html", directory}, {"/docs.html", with_extension}, {"/index.html", splash}});
  EXPECT_EQ(serve_local_page(url("/docs/"), no_exact).body, "<p>with extension");
  const EmbeddedPageTable only_directory(
      {{"/docs/index.html", directory}, {"/index.html", splash}});
  EXPECT_EQ(serve_local_page(url("/docs"), only_directory).body, "<p>directory index");
  EXPECT_EQ(serve_local_page(url("/other"), only_directory).body, "<p>splash");
}

// An entry counts only if its bytes are exactly one complete compressed stream. Half a stream, a
// whole one with a byte after it, no bytes at all and bytes that are no stream are each treated as
// if the page were not there.
TEST(ServeLocalPage, DamagedOfflinePageFallsBackToTheSplash) {
  const Bytes splash = stored_copy("/index.html");
  Bytes truncated = stored_copy("/offline.html");
  truncated.resize(truncated.size() / 2);
  Bytes trailing = stored_copy("/offline.html");
  trailing.push_back(0);
  for (const Bytes& damaged : {truncated, trailing, Bytes{}, Bytes{0xFF, 0xFF, 0xFF}}) {
    const EmbeddedPageTable pages({{"/offline.html", damaged}, {"/index.html", splash}});
    const auto response = serve_local_page(url("/offline.html"), pages);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.headers, headers_for("text/html"));
    EXPECT_EQ(response.body, built_in_page("/index.html"));
  }
}

// The three tables have a damaged splash, no splash, and no entries at all. With nothing left to
// fall back on, the answer is a short message without any markup.
TEST(ServeLocalPage, NoSplashToFallBackOnGivesStatus500) {
  const Bytes offline = stored_copy("/offline.html");
  Bytes damaged = stored_copy("/index.html");
  damaged.resize(damaged.size() - 3);
  for (const EmbeddedPageTable& pages :
       {EmbeddedPageTable({{"/offline.html", offline}, {"/index.html", damaged}}),
        EmbeddedPageTable({{"/offline.html", offline}}), EmbeddedPageTable()}) {
    const auto response = serve_local_page(url("/nothing-here"), pages);
    EXPECT_EQ(response.status, 500);
    EXPECT_FALSE(response.body.empty());
    EXPECT_EQ(response.body.find("<"), std::string::npos);
    for (const auto& header : response.headers) EXPECT_NE(header.first, "Content-Security-Policy");
  }
  // The offline page itself is still served from the same table.
  const EmbeddedPageTable pages({{"/offline.html", offline}, {"/index.html", damaged}});
  // The splash is needed only when the lookup fails, so its damage does not affect a page that is
  // found.
  EXPECT_EQ(serve_local_page(url("/offline"), pages).status, 200);
}

// The limit applies to the decompressed size and is inclusive: a page of exactly MAX_PAGE_SIZE
// bytes is served whole, and one byte more makes it damaged.
TEST(ServeLocalPage, PageThatExpandsPastTheLimitCountsAsDamaged) {
  const Bytes splash = compress("<p>splash");
  const Bytes bomb = compress(std::string(EmbeddedPageTable::MAX_PAGE_SIZE + 1, ' '));
  const Bytes at_limit = compress(std::string(EmbeddedPageTable::MAX_PAGE_SIZE, 'x'));
  // A run of equal characters compresses to almost nothing. This makes sure that the stored size
  // gives no hint of the expanded one, so the limit has to act during or after decompression.
  ASSERT_LT(bomb.size(), 1024u);
  const EmbeddedPageTable pages(
      {{"/big.html", bomb}, {"/limit.html", at_limit}, {"/index.html", splash}});
  EXPECT_EQ(serve_local_page(url("/big"), pages).body, "<p>splash");
  EXPECT_EQ(serve_local_page(url("/limit"), pages).body.size(), EmbeddedPageTable::MAX_PAGE_SIZE);
  // The splash is held to the same limit, and when it is the page that is too large there is
  // nothing behind it.
  const EmbeddedPageTable only_bomb({{"/index.html", bomb}});
  EXPECT_EQ(serve_local_page(url("/"), only_bomb).status, 500);
}

// One leading and one trailing slash are dropped before decoding, so "/%2F" still yields "/". Only
// an empty path or a single slash becomes "index.html"; "//" yields "". Decoding is a single pass:
// "%2541" gives "%41", not "A". A "%" without two hex digits stays as it is. Bytes that are not
// valid UTF-8 become U+FFFD: one for a sequence cut short such as E2 82, but one for each byte
// where the sequence could never be valid, so F4 90 80 80 gives four.
TEST(LocalPagePath, DecodesAsTheTableIsSearched) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {url(""), "index.html"},
      {url("/"), "index.html"},
      {url("//"), ""},
      {url("/a/b/"), "a/b"},
      {url("/a//"), "a/"},
      {url("/%6Fffline"), "offline"},
      {url("/%zz"), "%zz"},
      {url("/%6"), "%6"},
      {url("/100%"), "100%"},
      {url("/%2541"), "%41"},
      {url("/a%20b"), "a b"},
      {url("/%2F"), "/"},
      {url("/caf%C3%A9"), "caf\xC3\xA9"},
      {url("/%ff"), "\xEF\xBF\xBD"},
      {url("/%C3"), "\xEF\xBF\xBD"},
      {url("/%C3x"), "\xEF\xBF\xBDx"},
      {url("/%C0%AF"), "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // overlong "/"
      {url("/%ED%A0%80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {url("/%F4%90%80%80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {url("/%E2%82"), "\xEF\xBF\xBD"},  // one replacement for the cut-off sequence
      {url("/%F0%9F%98%80"), "\xF0\x9F\x98\x80"},
      {url("/x?y/#z"), "x"},
      {"orvane://localhostile/x", "orvane://localhostile/x"},
      {"/x/", "x"},
  };
  for (const auto& [request, path] : cases) EXPECT_EQ(local_page_path(request), path) << request;
}

}  // namespace
}  // namespace orvane
