/*
 * Checks the text a sign-in box shows when a server or proxy asks for a password, and the choice
 * of whether to show a box at all. Two helpers build challenges, and tables of cases run them
 * through sign_in_box with a fixed service host and product name, comparing the resulting strings
 * exactly. The cleaning of untrusted text and the reading of the realm from a challenge header are
 * also tested on their own, so a failure there can be told from one in the box's wording. The
 * cases share only constants, so they can run in any order.
 */
#include "shell/sign_in_box.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::shell {
namespace {

const std::string SERVICE = "orvane.example";
const std::string PRODUCT = "ORVANE";

// Leaves for_proxy, retry and can_save at the struct's defaults; a test that needs them sets them
// on the returned challenge.
SignInChallenge site(std::string_view host, std::uint16_t port, bool secure,
                     std::string_view realm = "") {
  SignInChallenge challenge;
  challenge.host = host;
  challenge.port = port;
  challenge.secure = secure;
  challenge.realm = realm;
  return challenge;
}

// Passes secure as false, so a proxy at orvane.example:443 differs from the service in that too,
// yet its row expects no other-site line.
SignInChallenge proxy(std::string_view host, std::uint16_t port) {
  SignInChallenge challenge = site(host, port, false);
  challenge.for_proxy = true;
  return challenge;
}

TEST(SignIn, OnlyPasswordSchemesGetTheBox) {
  struct Case {
    SignInScheme scheme;
    SignInAnswer answer;
  };
  // Three outcomes are kept apart: password schemes ask, negotiate, client certificates and
  // unknown schemes go on without a box, and the two server certificate checks cancel.
  const std::vector<Case> cases = {
      {SignInScheme::basic, SignInAnswer::ask},
      {SignInScheme::digest, SignInAnswer::ask},
      {SignInScheme::ntlm, SignInAnswer::ask},
      {SignInScheme::negotiate, SignInAnswer::go_on_without},
      {SignInScheme::client_certificate, SignInAnswer::go_on_without},
      {SignInScheme::other, SignInAnswer::go_on_without},
      {SignInScheme::certificate_pin, SignInAnswer::cancel},
      {SignInScheme::server_trust, SignInAnswer::cancel},
  };
  for (const auto& c : cases)
    EXPECT_EQ(answer_for(c.scheme), c.answer) << static_cast<int>(c.scheme);
}

TEST(SignIn, TheBoxNamesWhoAsks) {
  struct Case {
    const char* what;
    SignInChallenge challenge;
    std::string title, heading, other_site;
  };
  const std::string another = "This is another site, not ORVANE.";
  // The service is recognised by host, port and secure together, with the case of the host
  // ignored: 443 over a secure connection gives the product's title, while 8443 or plain http
  // gives the host's title and the other-site line. A site's port is shown only when it is not the
  // scheme's default, so 80 over http is left out and 8443 is not. A proxy's port is shown even
  // when it is 443, and an IPv6 address gets brackets so that its colons can't be confused with
  // the port's.
  const std::vector<Case> cases = {
      {"the service", site("orvane.example", 443, true), "Sign in to ORVANE",
       "orvane.example asks for a user name and password.", ""},
      {"the service, its host in capitals", site("ORVANE.example", 443, true), "Sign in to ORVANE",
       "ORVANE.example asks for a user name and password.", ""},
      {"the service's host over plain http", site("orvane.example", 80, false),
       "Sign in to orvane.example", "orvane.example asks for a user name and password.", another},
      {"the service's host on another port", site("orvane.example", 8443, true),
       "Sign in to orvane.example:8443", "orvane.example:8443 asks for a user name and password.",
       another},
      {"a host that ends like the service's", site("evil-orvane.example", 443, true),
       "Sign in to evil-orvane.example", "evil-orvane.example asks for a user name and password.",
       another},
      {"another site", site("other-site.test", 443, true), "Sign in to other-site.test",
       "other-site.test asks for a user name and password.", another},
      {"a site with no name", site("", 443, true), "Sign in to An unnamed server",
       "An unnamed server asks for a user name and password.", another},
      {"a proxy", proxy("proxy.office", 3128), "Sign in to the proxy",
       "The proxy proxy.office:3128 asks for a user name and password.", ""},
      {"a proxy on the service's host", proxy("orvane.example", 443), "Sign in to the proxy",
       "The proxy orvane.example:443 asks for a user name and password.", ""},
      {"a proxy at an IPv6 address", proxy("fd00::1", 8080), "Sign in to the proxy",
       "The proxy [fd00::1]:8080 asks for a user name and password.", ""},
      {"a host with a line break", site("a.test\nORVANE says", 443, true),
       "Sign in to a.test ORVANE says", "a.test ORVANE says asks for a user name and password.",
       another},
  };
  for (const auto& c : cases) {
    const SignInBox box = sign_in_box(c.challenge, SERVICE, PRODUCT);
    EXPECT_EQ(box.title, c.title) << c.what;
    EXPECT_EQ(box.heading, c.heading) << c.what;
    EXPECT_EQ(box.other_site, c.other_site) << c.what;
  }
}

TEST(SignIn, TheRealmIsQuotedTheRetrySaidAndRememberOfferedOnlyWhenTheEngineCanSave) {
  struct Case {
    const char* what;
    // A view is enough here because the rows point at string literals, which last as long as the
    // program.
    std::string_view realm;
    bool retry, can_save;
    std::string realm_line, retry_line;
  };
  const std::string refused = "That user name and password were not accepted. Try again.";
  const std::vector<Case> cases = {
      {"first ask", "Client files", false, true, "It says: \u201CClient files\u201D", ""},
      {"a retry", "Client files", true, false, "It says: \u201CClient files\u201D", refused},
      {"no realm", "", false, false, "", ""},
      {"a realm of spaces", " \t\n ", false, false, "", ""},
      {"markup stays text", "<b>Sign in</b> &amp;", false, false,
       "It says: \u201C<b>Sign in</b> &amp;\u201D", ""},
  };
  for (const auto& c : cases) {
    // The host, port and secure flag stay the service's in each row, so only the realm, retry and
    // can_save vary.
    SignInChallenge challenge = site(SERVICE, 443, true, c.realm);
    challenge.retry = c.retry;
    challenge.can_save = c.can_save;
    const SignInBox box = sign_in_box(challenge, SERVICE, PRODUCT);
    EXPECT_EQ(box.realm, c.realm_line) << c.what;
    EXPECT_EQ(box.retry, c.retry_line) << c.what;
    EXPECT_EQ(box.offer_remember, c.can_save) << c.what;
  }
}

TEST(SignIn, HostileTextBecomesOnePlainLine) {
  struct Case {
    const char* what;
    std::string_view text;
    std::size_t max;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"plain", "Client files", 20, "Client files"},
      {"line breaks and tabs", "Client\r\nfiles\tonly", 40, "Client files only"},
      {"runs of spaces and the ends", "  Client    files  ", 40, "Client files"},
      {"a line separator and a C1 control", "a\u2028b\u0085c", 40, "a b c"},
      {"direction overrides", "\u202Egnp.exe\u202C files\u2066x\u2069", 40, "gnp.exe filesx"},
      {"bytes that are not UTF-8", "caf\xE9 \xFF", 40, "caf\uFFFD \uFFFD"},
      {"exactly as long as allowed", "abcde", 5, "abcde"},
      {"longer", "abcdef", 5, "abcde\u2026"},
      {"cut by characters, not bytes", "\u00E9\u00E9\u00E9\u00E9", 2, "\u00E9\u00E9\u2026"},
      {"a space at the cut is not kept", "abcde fgh", 5, "abcde\u2026"},
      {"empty", "", 5, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_line(c.text, c.max), c.line) << c.what;
}

TEST(SignIn, TheRealmIsReadFromTheChallengeHeader) {
  // The parameter name matches in any case, a comma inside quotes does not end the value, and a
  // backslash escape yields the bare character. A missing closing quote takes the rest of the
  // header, and a missing realm gives an empty string.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Basic realm=\"Firm intranet\"", "Firm intranet"},
      {"Basic realm=\"a, b\", charset=\"UTF-8\"", "a, b"},
      {"Basic charset=\"UTF-8\", Realm=\"second\"", "second"},
      {"Basic realm=\"say \\\"hi\\\"\"", "say \"hi\""},
      {"Basic realm=bare", "bare"},
      {"Basic realm = \"spaced\"", "spaced"},
      {"Basic realm=\"unterminated", "unterminated"},
      {"Basic", ""},
      {"Basic charset=\"UTF-8\"", ""},
      {"", ""},
      {"Basic realm=", ""},
  };
  for (const auto& [header, realm] : cases) EXPECT_EQ(realm_of_challenge(header), realm) << header;
}

TEST(SignIn, ALongRealmIsCut) {
  // Must stay longer than REALM_SHOWN, or nothing is cut and the expected ellipsis is wrong.
  const std::string realm(1000, 'x');
  const SignInBox box = sign_in_box(site(SERVICE, 443, true, realm), SERVICE, PRODUCT);
  // The limit applies to the realm alone, not to the words around it, and the ellipsis falls
  // inside the closing quote.
  EXPECT_EQ(box.realm, "It says: \u201C" + std::string(REALM_SHOWN, 'x') + "\u2026\u201D");
}

}  // namespace
}  // namespace orvane::shell
