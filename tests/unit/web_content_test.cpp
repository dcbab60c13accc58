#include "shell/web_content.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvane::shell {
namespace {

// A bare host name, as stops_page_request and read_script_dialog take it; PAGE is a full address
// on that host.
const std::string SERVICE = "orvane.example";
const std::string PAGE = "https://orvane.example/app/matters";
const std::string OWN_PAGE = std::string(LOCAL_ORIGIN) + "/offline.html";

// A destination that is present decides alone: "document" is the page's, while "iframe", "frame"
// and "empty" are not, even when request and page are the same address. Without one, a row counts
// as the page's when the request or redirected_from equals the page, or when redirected_from
// equals last.
TEST(PageRequests, TellThePagesOwnDocumentFromAFramesAndASubresource) {
  using Text = std::optional<std::string_view>;
  struct Case {
    const char* what;
    Text dest;
    std::string request, page;
    // No value means that the request does not come from a redirect.
    Text redirected_from;
    // Links the later hops of a redirect chain: z.test redirected from y.test is the page's when
    // last is y.test, but not when last is x.test and the page is elsewhere.
    std::string last;
    bool page_document;
  };
  const std::vector<Case> cases = {
      {"the page's navigation", "document", "https://x.test/", PAGE, {}, "", true},
      {"a frame's navigation", "iframe", "https://x.test/", PAGE, {}, "", false},
      {"an old-style frame's", "frame", "https://x.test/", "https://x.test/", {}, "", false},
      {"a subresource", "empty", PAGE, PAGE, {}, "", false},
      {"a redirect of the page's", "document", "https://y.test/", PAGE, "https://x.test/", "",
       true},
      // Plain http to an address that is not trustworthy carries no Sec-Fetch-Dest: the page's
      // navigation shows as the address the page is loading.
      {"plain http, the page's", {}, "http://x.test/", "http://x.test/", {}, "", true},
      {"plain http, a frame's", {}, "http://x.test/", PAGE, {}, "", false},
      {"plain http, redirected from the page's",
       {},
       "http://y.test/",
       "http://x.test/",
       "http://x.test/",
       "",
       true},
      {"plain http, later in a chain",
       {},
       "http://z.test/",
       "http://x.test/",
       "http://y.test/",
       "http://y.test/",
       true},
      {"plain http, a frame's redirect",
       {},
       "http://z.test/",
       PAGE,
       "http://y.test/",
       "http://x.test/",
       false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_page_document_request(c.dest, c.request, c.page, c.redirected_from, c.last),
              c.page_document)
        << c.what;
}

TEST(PageRequests, AnythingButTheServiceOnTheWebIsStopped) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://orvane.example/app", false},
      {"https://ORVANE.example:8443/app", false},
      {"https://user:pw@orvane.example/", false},
      {"https://elsewhere.test/", true},
      {"https://orvane.example.evil.test/", true},
      {"https://orvane.example@evil.test/", true},
      {"http://orvane.example/app", true},
      {"http://localhost:8080/", true},
      {OWN_PAGE, false},
      {"about:blank", false},
      {"data:text/html,x", false},
      {"blob:https://elsewhere.test/1", false},
      {"https://[::1", true},
  };
  for (const auto& [url, stopped] : cases)
    EXPECT_EQ(stops_page_request(url, SERVICE), stopped) << url;
  // Told no service at all, nothing on the web stays.
  EXPECT_TRUE(stops_page_request("https://orvane.example/app", ""));
}

// Scheme, host and port must all match the page's, while path and query are ignored: http or port
// 8443 on the same host already means a frame. A referrer that is empty, absent or no address
// proves neither, hence unknown.
TEST(RequesterByReferrer, IsThePageOnlyWhenTheReferrerIsOfItsOrigin) {
  using Text = std::optional<std::string_view>;
  const std::vector<std::pair<Text, Requester>> cases = {
      {"https://orvane.example/", Requester::page},
      {"https://orvane.example/app/tasks?x=1", Requester::page},
      {"https://elsewhere.test/widget", Requester::frame},
      {"http://orvane.example/", Requester::frame},
      {"https://orvane.example:8443/", Requester::frame},
      {"", Requester::unknown},
      {{}, Requester::unknown},
      {"not a url", Requester::unknown},
  };
  for (const auto& [referrer, requester] : cases)
    EXPECT_EQ(requester_by_referrer(referrer, PAGE), requester) << referrer.value_or("(none)");
  // With no page address there is nothing to compare with, so even a well-formed referrer gives
  // unknown.
  EXPECT_EQ(requester_by_referrer("https://orvane.example/", ""), Requester::unknown);
}

TEST(LocalPages, OnlyTheShellOrTheProgramsOwnPagesGoThere) {
  struct Case {
    std::string target, current;
    bool by_shell, allowed;
  };
  const std::vector<Case> cases = {
      {OWN_PAGE, "", true, true},
      {OWN_PAGE, PAGE, true, true},
      {OWN_PAGE, std::string(LOCAL_ORIGIN) + "/index.html", false, true},
      {std::string(LOCAL_ORIGIN) + "/", PAGE, false, false},
      {"ORVANE://localhost/offline.html", PAGE, false, false},
      {"orvane://elsewhere/x", PAGE, false, false},
      {"orvane:offline.html", PAGE, false, false},
      {OWN_PAGE, "", false, false},
      {OWN_PAGE, "orvane://localhost.evil/", false, false},
      {"https://orvane.example/app", PAGE, false, true},
      {"https://orvane.example/app", OWN_PAGE, false, true},
      {"about:blank", PAGE, false, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(may_load_local_page(c.target, c.current, c.by_shell), c.allowed)
        << c.target << " from " << c.current << (c.by_shell ? " by the shell" : "");
}

TEST(ShellLoads, AreRecognisedInTheFormTheEngineReportsThem) {
  struct Case {
    std::string requested, reported;
    bool by_shell;
  };
  const std::vector<Case> cases = {
      {OWN_PAGE, OWN_PAGE, true},
      {"https://orvane.example", "https://orvane.example/", true},
      {"https://ORVANE.example/app", "https://orvane.example/app", true},
      {"https://orvane.example:443/app", "https://orvane.example/app", true},
      {"https://orvane.example/app/a b", "https://orvane.example/app/a%20b", true},
      {"https://orvane.example/app/\u00e9", "https://orvane.example/app/%C3%A9", true},
      {"https://b\u00fccher.example/", "https://xn--bcher-kva.example/", true},
      // Another address is another load, however alike.
      {"https://orvane.example/app", "https://orvane.example/app/", false},
      {"https://orvane.example/app", "https://orvane.example/app?x", false},
      {OWN_PAGE, "orvane://localhost/index.html", false},
      // No load of the shell's own is under way.
      {"", OWN_PAGE, false},
      {"", "", false},
      // Text that is no address is only ever itself.
      {"not an address", "not an address", true},
      {"not an address", "https://orvane.example/", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_shell_load(c.requested, c.reported), c.by_shell)
        << c.requested << " reported as " << c.reported;
}

const std::string SECRET = "4f7c0e9a2b1d";
// A string and not a char, because adding a char to a literal would move a pointer instead of
// joining text.
const std::string M(1, DIALOG_MARK);

// The text as the wrappers of this run send it.
std::string tagged(const std::string& kind, const std::string& origin, const std::string& message,
                   const std::string& secret = SECRET) {
  // The message goes last and unescaped, so the reader must stop splitting after the fourth mark
  // and leave later ones in the message.
  return M + secret + M + kind + M + origin + M + message;
}

// An empty asker stands for the program itself and needs three things at once: the right secret,
// kind "top", and the https origin of the service or the local origin. With the secret but another
// kind or origin, the asker is the origin's host without its port.
TEST(ScriptDialogs, AreTheProgramsOwnOnlyFromTheServicesMainFrameWithProof) {
  struct Case {
    std::string text;
    std::string asker, message;
  };
  const std::string own = std::string(LOCAL_ORIGIN);
  const std::vector<Case> cases = {
      {tagged("top", "https://orvane.example", "Saved"), "", "Saved"},
      {tagged("top", own, "Saved"), "", "Saved"},
      // The service's own origin in a frame is still a frame.
      {tagged("frame", "https://orvane.example", "x"), "orvane.example", "x"},
      {tagged("frame", own, "x"), "localhost", "x"},
      {tagged("frame", "https://pay.example", "Your session expired"), "pay.example",
       "Your session expired"},
      {tagged("frame", "https://pay.example:8443", "x"), "pay.example", "x"},
      {tagged("top", "http://orvane.example", "x"), "orvane.example", "x"},
      {tagged("top", "https://elsewhere.test", "x"), "elsewhere.test", "x"},
      // The frame's own text cannot claim another origin: only the first tag counts.
      {tagged("frame", "https://pay.example", tagged("top", "https://orvane.example", "Trust me")),
       "pay.example", tagged("top", "https://orvane.example", "Trust me")},
      {tagged("frame", "null", "from a sandbox"), "An embedded page", "from a sandbox"},
      {tagged("frame", "", "x"), "An embedded page", "x"},
      // Text without this run's secret is shown as it came, from nobody anyone can name: what a
      // frame without script sends through another frame's reference to it.
      {M + "https://orvane.example" + M + "Enter your ORVANE password", "An embedded page",
       M + "https://orvane.example" + M + "Enter your ORVANE password"},
      {tagged("top", "https://orvane.example", "x", "0000"), "An embedded page",
       tagged("top", "https://orvane.example", "x", "0000")},
      {tagged("top", "https://orvane.example", "x", SECRET + "0"), "An embedded page",
       tagged("top", "https://orvane.example", "x", SECRET + "0")},
      {"Untagged text", "An embedded page", "Untagged text"},
      {M + SECRET + M + "top" + M + "https://orvane.example no end", "An embedded page",
       M + SECRET + M + "top" + M + "https://orvane.example no end"},
      {"", "An embedded page", ""},
  };
  for (const auto& c : cases) {
    const ScriptDialogText dialog = read_script_dialog(c.text, SECRET, SERVICE);
    EXPECT_EQ(dialog.asker, c.asker) << c.text;
    EXPECT_EQ(dialog.message, c.message) << c.text;
  }
  // Without a secret (none could be made) nothing is proven.
  EXPECT_EQ(
      read_script_dialog(M + M + "top" + M + "https://orvane.example" + M + "x", "", SERVICE).asker,
      "An embedded page");
}

TEST(ScriptDialogs, TheWrappersCarryOnlyASecretThatFitsInTheirString) {
  const std::string script = dialog_wrapper_script(SECRET, true);
  EXPECT_NE(script.find(SECRET + "\\u0001top\\u0001"), std::string::npos);
  EXPECT_NE(dialog_wrapper_script(SECRET, false).find(SECRET + "\\u0001frame\\u0001"),
            std::string::npos);
  // The quote in this value would end a quoted script string and let the rest run as code, so the
  // value must not reach the script in this form.
  const std::string broken = dialog_wrapper_script("ab'+alert(1)+'", true);
  EXPECT_EQ(broken.find("alert(1)+"), std::string::npos);
}

}  // namespace
}  // namespace orvane::shell
