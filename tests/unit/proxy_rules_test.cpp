/*
 * Checks how a proxy setting becomes a connection: texts are parsed into ordered ProxyRoute lists,
 * bypass lists decide which hosts go without a proxy, routes_to combines both with an automatic
 * answer, and the CONNECT and SOCKS messages are built and their answers read. Most of it is
 * tables of input and expected result, walked by a loop. The answer readers get whatever bytes
 * have arrived so far and must tell an answer that is still short from one that is already wrong,
 * so their tables hold cut-off inputs beside whole ones.
 */
#include "shell/proxy_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orvane::shell {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// ProxyRoute and not in the unnamed one below; otherwise a failed comparison would print raw
// bytes.
void PrintTo(const ProxyRoute& r, std::ostream* os) {
  // Indexed by the number of the kind, so the order must follow the enumerators of
  // ProxyRoute::Kind, and a new kind needs its word here or the lookup runs past the end.
  static const char* const kinds[] = {"direct", "http", "https", "socks4", "socks5"};
  *os << kinds[static_cast<int>(r.kind)] << " " << r.host << ":" << r.port;
}

namespace {

using Kind = ProxyRoute::Kind;
using Routes = std::vector<ProxyRoute>;

// The default-constructed route must equal what the parsers return for a connection without a
// proxy, host and port included.
const ProxyRoute DIRECT{};

ProxyRoute http(std::string host, std::uint16_t port) {
  return {Kind::http, std::move(host), port};
}

// An empty list of expected routes means the text names no usable proxy, which is not the same as
// a list holding DIRECT.
struct RoutesCase {
  const char* setting;
  Routes expected;
};

// Without a port, a plain proxy gets 80 and a SOCKS one 1080; a bare "socks" means SOCKS4. Ports
// must lie in 1 to 65535, so of "a:0;b:65536;c:x;d:-1;e:2" only e is left. Spaces separate entries
// just as semicolons do: "a b:c:d" is a on port 80 plus an unreadable "b:c:d", which is dropped.
TEST(HttpsProxyRoutes, ManualSettingsAsWindowsWritesThem) {
  const RoutesCase cases[] = {
      {"", {}},
      {"   ", {}},
      {"proxy.firm.example:8080", {http("proxy.firm.example", 8080)}},
      {"proxy.firm.example", {http("proxy.firm.example", 80)}},
      {"http://proxy.firm.example:3128", {http("proxy.firm.example", 3128)}},
      {"http://proxy.firm.example:3128/", {http("proxy.firm.example", 3128)}},
      {"a:1;b:2", {http("a", 1), http("b", 2)}},
      {"a:1 b:2", {http("a", 1), http("b", 2)}},
      {"10.0.0.1:8080", {http("10.0.0.1", 8080)}},
      {"[fd00::1]:8080", {http("fd00::1", 8080)}},
      {"https://secure.proxy:8443", {{Kind::https, "secure.proxy", 8443}}},
      {"socks5://s:1081", {{Kind::socks5, "s", 1081}}},
      {"socks4://s:1081", {{Kind::socks4, "s", 1081}}},
      {"socks://s", {{Kind::socks4, "s", 1080}}},
      // One per scheme: only the https one serves an https address.
      {"http=a:1;https=b:2;ftp=c:3", {http("b", 2)}},
      {"HTTPS=b:2", {http("b", 2)}},
      {"http=a:1;ftp=c:3", {}},
      // socks stands in for a scheme that has none.
      {"http=a:1;socks=s:1080", {{Kind::socks4, "s", 1080}}},
      {"socks=s", {{Kind::socks4, "s", 1080}}},
      {"socks=socks5://s", {{Kind::socks5, "s", 1080}}},
      {"https=b:2;socks=s:1080", {http("b", 2)}},
      // A first entry without a scheme makes it one list for every address.
      {"a:1;https=b:2", {http("a", 1)}},
      // What does not read as a proxy is left out, the rest kept.
      {"a:0;b:65536;c:x;d:-1;e:2", {http("e", 2)}},
      {"ftp://a:1;b:2", {http("b", 2)}},
      {"a b:c:d", {http("a", 80)}},
      {"[fd00::1:8080", {}},
      {"[]:80", {}},
      {"bad host:1", {http("bad", 80), http("host", 1)}},
      {"h\xc3\xa9:1", {}},
      {"a:1:2", {}},
      {"=b:2", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(https_proxy_routes(c.setting), c.expected) << c.setting;
}

// Unlike the manual setting, this list may name DIRECT, in either letter case, and keeps it at its
// place among the proxies. Commas separate entries too, and an entry of the form "x=y" is dropped
// without spoiling the ones after it.
TEST(ResolvedProxyRoutes, EveryEntryInOrderDirectAmongThem) {
  const RoutesCase cases[] = {
      {"", {}},
      {"127.0.0.1:3130", {http("127.0.0.1", 3130)}},
      {"a:1; b:2", {http("a", 1), http("b", 2)}},
      {"a:1;DIRECT", {http("a", 1), DIRECT}},
      {"direct", {DIRECT}},
      {"a:1,b:2", {http("a", 1), http("b", 2)}},
      {"x=y;a:1", {http("a", 1)}},
  };
  for (const auto& c : cases) EXPECT_EQ(resolved_proxy_routes(c.setting), c.expected) << c.setting;
}

// The host is given bare, an IPv6 address without its brackets, while the list writes such an
// address inside them.
struct BypassCase {
  const char* list;
  const char* host;
  bool bypassed;
};

TEST(BypassesProxy, PatternsAsWindowsReadsThem) {
  const BypassCase cases[] = {
      {"", "orvane.example", false},
      {"<local>", "intranet", true},
      {"<local>", "orvane.example", false},
      {"<LOCAL>", "intranet", true},
      {"<local>", "fd00::1", false},
      {"orvane.example", "orvane.example", true},
      {"ORVANE.Example", "orvane.example", true},
      {"orvane.example", "app.orvane.example", false},
      {"*.orvane.example", "app.orvane.example", true},
      {"*.orvane.example", "orvane.example", false},
      {"*orvane.example", "orvane.example", true},
      {".orvane.example", "app.orvane.example", true},
      {"*.example", "orvane.example", true},
      {"*", "orvane.example", true},
      {"10.*", "10.1.2.3", true},
      {"10.*", "110.1.2.3", false},
      {"other.example; *.corp ;orvane.example", "orvane.example", true},
      {"other.example,orvane.example", "orvane.example", true},
      {"other.example orvane.example", "orvane.example", true},
      // A scheme or a port limits the rule to https addresses on 443.
      {"https://orvane.example", "orvane.example", true},
      {"http://orvane.example", "orvane.example", false},
      {"orvane.example:443", "orvane.example", true},
      {"orvane.example:8443", "orvane.example", false},
      {"orvane.example:*", "orvane.example", true},
      {"[fd00::1]", "fd00::1", true},
      {"[fd00::1]:443", "fd00::1", true},
      {"[fd00::1]:80", "fd00::1", false},
      {"[fd00::1", "fd00::1", false},
      {"orvane.exam", "orvane.example", false},
      {":443", "orvane.example", false},
  };
  // The port is 443 throughout, which is why a rule for 8443 or 80 never applies here.
  for (const auto& c : cases)
    EXPECT_EQ(bypasses_proxy(c.list, c.host, 443), c.bypassed) << c.list << " / " << c.host;
}

// No automatic answer at all lets the manual setting speak; an answer whose first field is false
// means a direct connection, even with a manual proxy set.
struct ChoiceCase {
  const char* what;
  std::optional<AutomaticProxyAnswer> automatic;
  const char* manual;
  const char* bypass;
  Routes expected;
};

// The result is never empty in these cases: where a setting yields no proxy, as "p:0" does, DIRECT
// takes its place. An automatic answer brings its own bypass list, and the manual one is then
// ignored, so a host it names still goes through a:1.
TEST(RoutesTo, AutomaticAnswerFirstThenTheManualSettingThenDirect) {
  const ChoiceCase cases[] = {
      {"nothing set", std::nullopt, "", "", {DIRECT}},
      {"manual", std::nullopt, "p:8080", "", {http("p", 8080)}},
      {"manual, bypassed", std::nullopt, "p:8080", "<local>;orvane.example", {DIRECT}},
      {"manual, no https proxy", std::nullopt, "http=p:8080", "", {DIRECT}},
      {"manual, unreadable", std::nullopt, "p:0", "", {DIRECT}},
      {"automatic, named",
       AutomaticProxyAnswer{true, "a:1;DIRECT", ""},
       "p:8080",
       "",
       {http("a", 1), DIRECT}},
      {"automatic, straight", AutomaticProxyAnswer{false, "", ""}, "p:8080", "", {DIRECT}},
      {"automatic, its bypass", AutomaticProxyAnswer{true, "a:1", "*.example"}, "", "", {DIRECT}},
      {"automatic, the manual bypass does not apply",
       AutomaticProxyAnswer{true, "a:1", ""},
       "",
       "orvane.example",
       {http("a", 1)}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(routes_to("orvane.example", 443, c.automatic, c.manual, c.bypass), c.expected)
        << c.what;
}

TEST(ConnectRequest, NamesTheHostAndPortTwice) {
  EXPECT_EQ(connect_request("orvane.example", 443),
            "CONNECT orvane.example:443 HTTP/1.1\r\nHost: orvane.example:443\r\n"
            "Proxy-Connection: keep-alive\r\n\r\n");
  // The colons of an IPv6 address would run into the port, hence the brackets. The first 31
  // characters are the request line up to its carriage return.
  EXPECT_EQ(connect_request("fd00::1", 443).substr(0, 31), "CONNECT [fd00::1]:443 HTTP/1.1\r");
}

struct AnswerCase {
  std::string received;
  ConnectAnswer answer;
};

// An answer counts as open only once the blank line has arrived, but a wrong start is refused at
// once: "HT" may still become HTTP/1.x, while "SSH-2.0" cannot. The status must be exactly three
// digits, so 2000 and 20x are refused although they begin like a success. The last case never ends
// its status line and is refused for passing CONNECT_ANSWER_LIMIT, so that a proxy cannot keep the
// reader waiting and storing forever.
TEST(ReadConnectAnswer, OpenOrSignInGoesThroughEverythingElseIsRefused) {
  const AnswerCase cases[] = {
      {"", ConnectAnswer::incomplete},
      {"HT", ConnectAnswer::incomplete},
      {"HTTP/1.1 200 Connection established\r\n", ConnectAnswer::incomplete},
      {"HTTP/1.1 200 Connection established\r\n\r\n", ConnectAnswer::through},
      {"HTTP/1.0 200 OK\r\nVia: p\r\n\r\n", ConnectAnswer::through},
      {"HTTP/1.1 204 No Content\r\n\r\n", ConnectAnswer::through},
      {"HTTP/1.1 200\r\n\r\n", ConnectAnswer::through},
      {"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: NTLM\r\n\r\n",
       ConnectAnswer::through},
      {"HTTP/1.1 403 Forbidden\r\n\r\n", ConnectAnswer::refused},
      {"HTTP/1.1 502 Bad Gateway\r\n\r\n", ConnectAnswer::refused},
      {"HTTP/1.1 301 Moved\r\nLocation: x\r\n\r\n", ConnectAnswer::refused},
      {"HTTP/1.1 2000 Odd\r\n\r\n", ConnectAnswer::refused},
      {"HTTP/1.1 20x\r\n\r\n", ConnectAnswer::refused},
      {"HTTP/2 200\r\n\r\n", ConnectAnswer::refused},
      {"SSH-2.0-OpenSSH\r\n", ConnectAnswer::refused},
      {"\x16\x03\x01", ConnectAnswer::refused},
      {"HTTP/1.1 200 " + std::string(CONNECT_ANSWER_LIMIT, 'x'), ConnectAnswer::refused},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_connect_answer(c.received), c.answer) << c.received.substr(0, 60);
}

TEST(Socks, RequestsAsTheProtocolsWriteThem) {
  // Lengths are passed to std::string because the messages contain zero bytes, at which a plain
  // literal would end.
  EXPECT_EQ(socks5_greeting(), std::string("\x05\x01\x00", 3));
  // The name follows its length in one byte, 0x0e for 14 letters, then the port with the high byte
  // first: 443 is 0x01bb.
  EXPECT_EQ(socks5_request("orvane.example", 443),
            std::string("\x05\x01\x00\x03\x0e", 5) + "orvane.example" + std::string("\x01\xbb", 2));
  EXPECT_EQ(socks5_request(std::string(255, 'a'), 1)->size(), 4u + 1u + 255u + 2u);
  // One length byte holds at most 255, so a longer name cannot be written, and an empty one is
  // refused as well.
  EXPECT_EQ(socks5_request(std::string(256, 'a'), 1), std::nullopt);
  EXPECT_EQ(socks5_request("", 1), std::nullopt);
  const unsigned char address[4] = {10, 0, 0, 1};
  // SOCKS4 puts the port before the four address bytes; the closing zero ends an empty user name.
  EXPECT_EQ(socks4_request(address, 443), std::string("\x04\x01\x01\xbb\x0a\x00\x00\x01\x00", 9));
}

TEST(Socks, OnlyTheAnswerOfSuccessGoesOn) {
  using A = SocksAnswer;
  // Only method 0 was offered in the greeting, so any other choice is a refusal. A lone version
  // byte is still incomplete, but a wrong version is refused.
  const std::pair<std::string, A> choices[] = {
      {"", A::incomplete},
      {"\x05", A::incomplete},
      {std::string("\x05\x00", 2), A::through},
      {"\x05\x02", A::refused},
      {"\x05\xff", A::refused},
      {std::string("\x04\x00", 2), A::refused},
      {"HTTP/1.1 400", A::refused},
  };
  for (const auto& [received, answer] : choices) EXPECT_EQ(read_socks5_choice(received), answer);
  // The first two bytes, version and status, settle the matter, whether or not the bound address
  // and port have arrived yet.
  const std::pair<std::string, A> replies[] = {
      {"", A::incomplete},
      {std::string("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x50", 10), A::through},
      {std::string("\x05\x00", 2), A::through},
      {"\x05\x04", A::refused},
      {"\x05\x05", A::refused},
      {std::string("\x04\x00", 2), A::refused},
  };
  for (const auto& [received, answer] : replies) EXPECT_EQ(read_socks5_reply(received), answer);
  // A SOCKS4 reply begins with 0, not with 4, and 0x5a is its code for a granted request.
  const std::pair<std::string, A> socks4[] = {
      {"", A::incomplete},
      {std::string("\x00", 1), A::incomplete},
      {std::string("\x00\x5a\x00\x00\x00\x00\x00\x00", 8), A::through},
      {std::string("\x00\x5b", 2), A::refused},
      {std::string("\x05\x00", 2), A::refused},
  };
  for (const auto& [received, answer] : socks4) EXPECT_EQ(read_socks4_reply(received), answer);
}

}  // namespace
}  // namespace orvane::shell
